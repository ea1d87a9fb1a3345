#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

class Settings;

// One pad's synthesiser. Audio thread: renderNextBlock; message thread: the rest.
class DrumSynth final : public juce::Synthesiser
{
public:
    DrumSynth (Settings& settings, juce::AudioProcessorValueTreeState& parameters,
               juce::AudioFormatManager& formatManager, juce::AudioThumbnailCache& thumbnailCache, int padIndex);
    ~DrumSynth() override;

    // Removes the pad's sound (if any) under the synthesiser's lock.
    void removeSound (int padIndex);

    Settings& settings;
    juce::AudioFormatManager& formatManager;
    juce::AudioThumbnailCache& thumbnailCache;
    juce::AudioProcessorValueTreeState& parameters;

    juce::AudioParameterBool* muteParam = nullptr;
    juce::AudioParameterBool* soloParam = nullptr;
    juce::AudioParameterChoice* outChannelParam = nullptr;
    const int padIndex;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumSynth)
};
