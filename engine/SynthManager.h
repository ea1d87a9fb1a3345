#pragma once

// Layer engine/: the sound. Includes nothing of the project above it.

#include "DrumSynth.h"

// Owns the 16 pad synthesisers, loads samples into them, keeps their knowledge of
// whether any pad is soloed current and flags mute and solo changes for the editor.
// Message thread unless said otherwise.
class SynthManager final : public juce::AudioProcessorValueTreeState::Listener,
                           private juce::Timer
{
public:
    // How often replaced sounds that finished playing are freed.
    static constexpr int retiredSoundSweepMs = 1000;

    SynthManager (EngineSettings& settings, juce::AudioProcessorValueTreeState& parameters,
                  juce::AudioFormatManager& formatManager, juce::AudioThumbnailCache& thumbnailCache);
    ~SynthManager() override;

    // Any thread: the one that changed the parameter.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Loads the file onto the pad; false (and nothing changed) when it cannot be read.
    bool loadSample (const juce::File& file, int padIndex);
    // The same for a source holding a file's bytes; the file's name picks the format.
    bool loadSample (std::unique_ptr<juce::InputSource> source, const juce::File& file, int padIndex);

    // Message thread. The pad's samples and pick, as DrumSynth::setLayers, listening to
    // the pad's mute and solo from its first sound on.
    void setPadLayers (int padIndex, const juce::Array<ASamplerSound::Ptr>& sounds, const PadLayers::Range* ranges,
                       PadLayers::Pick pick);

    // Any thread. Tells every pad synthesiser whether any pad is soloed.
    void updateSoloState();

    // Any thread. Puts the pad in a choke group (1 to 16); anything else means none.
    void setChokeGroup (int padIndex, int group) noexcept;
    int getChokeGroup (int padIndex) const noexcept;

    // The first sound with this exact name ("pad3"), or null.
    ASamplerSound* findSound (const juce::String& name) const;

    DrumSynth& operator[] (int padIndex) const { return *synths.getUnchecked (padIndex); }

    juce::OwnedArray<DrumSynth> synths;
    EngineSettings& settings;
    juce::AudioProcessorValueTreeState& parameters;
    juce::AudioFormatManager& formatManager;
    juce::AudioThumbnailCache& thumbnailCache;

private:
    void timerCallback() override;
    void listenTo (int padIndex);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthManager)
};
