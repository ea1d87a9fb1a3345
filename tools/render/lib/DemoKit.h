#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The demo kit on disk: the sixteen synthesised drums as WAV files, a drum-kit file
// that names them by full path (resolved when it is written) and a demo groove.
// Message thread (it reads the parameter defaults from a processor).
class DemoKit final
{
public:
    static constexpr int bitsPerSample = 24;
    static constexpr int ticksPerQuarterNote = 960;
    static constexpr int drumChannel = 10;
    static inline const juce::String kitFileName { "demo-kit.bxkt" };
    static inline const juce::String grooveFileName { "demo-groove.mid" };
    static inline const juce::String samplesFolderName { "samples" };

    struct Files
    {
        juce::File kit, groove;
        juce::Array<juce::File> samples; // pad order
    };

    // Writes everything into the folder (created if needed); false and a one-line error on failure.
    static bool write (const juce::File& folder, Files& written, juce::String& error);

    // The drum-kit document for samples at these paths (pad order), named as given,
    // with the parameters as setParameters leaves them (defaults before), each sample
    // also by its path from kitFolder, as a saved kit names them.
    using ParameterSetter = std::function<void (juce::AudioProcessorValueTreeState&)>;
    static std::unique_ptr<juce::XmlElement> makeKitXml (const juce::Array<juce::File>& samples,
                                                         const juce::StringArray& padNames,
                                                         const ParameterSetter& setParameters,
                                                         const juce::File& kitFolder);

    // A 24-bit WAV file; false and a one-line error on failure.
    static bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                              juce::String& error);

    // Writes a kit document the way the plug-in writes kit files; false on failure.
    static bool writeKitFile (const juce::XmlElement& kit, const juce::File& file);

    // Eight bars of a rock groove that uses all sixteen pads and slows down at the
    // end: a type 1 file with a tempo track and a drum track on channel 10.
    static juce::MidiFile makeGroove();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoKit)
};
