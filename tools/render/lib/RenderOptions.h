#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// What one run of the renderer is asked to do, as parsed from its command line.
struct RenderOptions
{
    static constexpr double defaultSampleRate = 48000.0;
    static constexpr int defaultBlockSize = 512;

    juce::File kitFile;       // a .bxkt kit, or
    juce::File stateFile;     // a host state block
    juce::File midiFile;
    juce::File outputFile;    // the mix (or all channels with multichannel); may be unset with stems
    juce::File stemsFolder;   // one file per bus that carries sound; unset for none
    juce::File pluginFile;    // render through this built plug-in; unset for the linked engine
    juce::File demoFolder;    // set: write the demo kit there and do nothing else
    juce::File benchFolder;   // set: write the benchmark workload there and do nothing else

    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;
    std::optional<double> tailSeconds;

    bool multichannel = false;
    bool floatSamples = false;
    bool allowMissing = false;
    bool quiet = false;
    bool bench = false;
    bool help = false;

    bool usesFlac() const { return outputFile.hasFileExtension (".flac"); }
    juce::String stemExtension() const { return usesFlac() ? ".flac" : ".wav"; }
};
