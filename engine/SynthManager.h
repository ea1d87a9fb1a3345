#pragma once

#include "DrumSynth.h"

// Owns the 16 pad synthesisers. Message thread unless said otherwise.
class SynthManager final : public juce::AudioProcessorValueTreeState::Listener
{
public:
    SynthManager (Settings& settings, juce::AudioProcessorValueTreeState& parameters,
                  juce::AudioFormatManager& formatManager, juce::AudioThumbnailCache& thumbnailCache);
    ~SynthManager() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Loads the file onto the pad; false (and nothing changed) when it cannot be read.
    bool loadSample (const juce::File& file, int padIndex);

    // Tells every pad synthesiser whether any pad is soloed.
    void updateSoloState();

    DrumSynth& operator[] (int padIndex) const { return *synths.getUnchecked (padIndex); }

    juce::OwnedArray<DrumSynth> synths;
    Settings& settings;
    juce::AudioProcessorValueTreeState& parameters;
    juce::AudioFormatManager& formatManager;
    juce::AudioThumbnailCache& thumbnailCache;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthManager)
};
