#pragma once

// Layer tools/: the hosting layer and command-line programs, above everything they use.

#include <juce_audio_processors/juce_audio_processors.h>

// Loads built plug-ins (VST3 bundle, VST2 .so, LV2 bundle) through JUCE's hosting
// formats, the way a DAW does, and drives them offline. Used by the test host,
// the host-level tests and the renderer. Message thread.
class PluginHost final
{
public:
    enum class Format { vst3, vst2, lv2, unknown };

    PluginHost();
    ~PluginHost();

    static Format formatOf (const juce::File& pluginFile);
    static juce::String formatName (Format format);

    // The URI of the first plug-in that an LV2 bundle's manifest declares.
    static juce::String lv2PluginUri (const juce::File& bundle);

    // Finds and instantiates the plug-in in the file; nullptr and an error text on failure.
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& pluginFile, double sampleRate, int blockSize,
                                                      juce::String& error);

    juce::AudioPluginFormatManager& getFormatManager() { return formatManager; }

    // Ignores X errors process-wide, as DAWs do: without it the first harmless error
    // under a bare X server ends the process.
    static void ignoreXErrors();

private:
    juce::AudioPluginFormatManager formatManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHost)
};

// Renders an instance offline, block by block, with a host MIDI sequence.
class OfflineRenderer final
{
public:
    // Events are placed by their sample position (timestamps in samples).
    static juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const juce::MidiBuffer& midi,
                                            int totalSamples, int blockSize, juce::MidiBuffer* midiOut = nullptr);
};
