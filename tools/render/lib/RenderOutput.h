#pragma once

#include "Wav24Writer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

// The renderer's output files: the stereo mix or all channels in one file, and
// one stereo file per output bus ("stems"). Everything is written to hidden
// temporary files next to the targets and moved into place by commit(), so a
// failed or interrupted render leaves no partial file behind. Message thread.
class RenderOutput final
{
public:
    struct Format
    {
        double sampleRate = 48000.0;
        bool floatSamples = false; // 32-bit float WAV; otherwise 24-bit integer
    };

    static constexpr int integerBitDepth = 24;
    static constexpr int floatBitDepth = 32;

    explicit RenderOutput (Format format);
    ~RenderOutput();

    // The file takes the stereo mix of all buses, or every channel when multichannel.
    // Checks at once that the file can be written; false and a one-line error otherwise.
    bool openMix (const juce::File& target, bool multichannel, int numSourceChannels, juce::String& error);

    // One file per stereo bus, named output-01 ... in the folder (created if needed).
    bool openStems (const juce::File& folder, const juce::String& extension, int numSourceChannels, juce::String& error);

    // Takes the next samples of all the processor's output channels; on failure
    // getWriteError() says why.
    // Channels whose bit in soundingChannels is clear (bit c: channel c; channels past 63
    // always count) are known to be all zero: the mix skips them.
    bool write (const juce::AudioBuffer<float>& audio, juce::uint64 soundingChannels = ~(juce::uint64) 0);
    const juce::String& getWriteError() const noexcept { return writeError; }

    // Finishes the files and moves them into place; stems of silent buses are dropped.
    bool commit (juce::String& error);

    // Largest absolute sample written to the mix file so far.
    float getMixPeak() const noexcept { return mixPeak; }

    // Files written by commit(), mix first.
    const juce::Array<juce::File>& getWrittenFiles() const noexcept { return writtenFiles; }

    static juce::String stemFileName (int busIndex, const juce::String& extension);

    // Whether the file name selects FLAC (otherwise WAV).
    static bool isFlac (const juce::File& file);

private:
    struct Target
    {
        juce::File file;
        std::unique_ptr<juce::TemporaryFile> temp;
        std::unique_ptr<juce::AudioFormatWriter> writer; // or, for 24-bit WAV files:
        std::unique_ptr<Wav24Writer> wav24;
        juce::FileOutputStream* stream = nullptr; // owned by the writer

        void closeFile() { writer.reset(); wav24.reset(); }
        int firstSourceChannel = 0; // stems: the bus's left channel
        bool carriesSound = false;
    };

    // Writes the channels through the target's writer; false (and the error noted) on failure.
    bool writeTo (Target& target, const float* const* channels, int numChannels, int numSamples);
    std::unique_ptr<Target> openTarget (const juce::File& file, int numChannels, juce::String& error);
    static juce::Result finish (Target& target);
    bool failedWriting (const Target& target);
    void discardAll();

    Format format;
    juce::WavAudioFormat wavFormat;
    juce::FlacAudioFormat flacFormat;

    std::unique_ptr<Target> mix;
    bool mixAllChannels = false;
    std::vector<std::unique_ptr<Target>> stems;

    static constexpr int maxChannels = 64;
    juce::AudioBuffer<float> mixBuffer;
    std::vector<int> intSamples; // the integer samples handed to a writer, channel after channel
    float mixPeak = 0.0f;
    juce::Array<juce::File> writtenFiles;
    juce::String writeError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderOutput)
};
