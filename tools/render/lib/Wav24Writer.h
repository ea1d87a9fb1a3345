#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// A 24-bit integer WAV file, byte for byte what juce::WavAudioFormatWriter writes for the
// same samples (its header with the padding chunk, RF64 past 4 GB, its rounding and
// clipping), at a fraction of the cost: JUCE converts every sample twice and stores its
// three bytes one at a time, which was most of what writing a render cost. Here each
// sample is converted once and stored whole, and the data reaches the stream in large
// pieces. For 1, 2 or more than 8 channels: JUCE describes 3 to 8 channels with a speaker
// layout this writer does not write.
class Wav24Writer final
{
public:
    // Writes the header; the stream must be able to go back to it (a file).
    Wav24Writer (std::unique_ptr<juce::OutputStream> stream, double sampleRate, int numChannels);
    ~Wav24Writer();

    static bool canWrite (int numChannels) noexcept { return numChannels == 1 || numChannels == 2 || numChannels > 8; }

    // Samples from -1 to 1 (beyond: clipped), numChannels pointers; false once writing failed.
    bool write (const float* const* channels, int numSamples);

    // Writes what is pending and the final header; false when the stream failed.
    bool finish();

    juce::OutputStream& getStream() noexcept { return *stream; }

    // The header for this many bytes of samples, as JUCE writes it.
    static juce::MemoryBlock header (double sampleRate, int numChannels, juce::uint64 dataBytes);

    static constexpr int bitsPerSample = 24;
    static constexpr int bytesPerSample = bitsPerSample / 8;

private:
    bool flushPending();

    std::unique_ptr<juce::OutputStream> stream;
    const double sampleRate;
    const int numChannels;
    const juce::int64 headerPosition;
    juce::uint64 dataBytes = 0;
    bool failed = false;

    std::vector<int> converted;           // one channel's samples as 32-bit integers
    std::vector<unsigned char> pending;   // packed frames not yet handed to the stream
    size_t pendingBytes = 0;

    JUCE_DECLARE_NON_COPYABLE (Wav24Writer)
};
