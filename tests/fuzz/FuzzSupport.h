#pragma once

#include "plugin/BatterixAudioProcessor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Shared by the libFuzzer targets. Each target defines the three hooks below; the
// support file defines libFuzzer's entry points around them. With the environment
// variable BATTERIX_FUZZ_SEEDS set to a folder, a target writes its seed corpus
// there (made by our own code) and exits instead of fuzzing.
namespace fuzzing
{
    // Hooks: once per process, the seeds, one input.
    void setUp();
    void writeSeeds (const juce::File& folder);
    void runOne (const std::uint8_t* data, std::size_t size);

    // One processor for the whole process, prepared at 48 kHz with blocks of 256
    // samples; the dialogs it opens are swallowed.
    BatterixAudioProcessor& processor();

    // A folder of this process for the files the targets write inputs to.
    juce::File workFolder();

    // Short sample files made by our code, at the same paths in every process, so
    // that state and kit seeds can name them.
    juce::File sampleFolder();
    void makeSampleFiles();

    // Puts the processor into one of a few instruments for the state and kit seeds:
    // 0 empty, 1 some pads loaded with changed parameters, names, mute and solo,
    // 2 every pad loaded. Returns false past the last variant.
    bool setUpSeedInstrument (BatterixAudioProcessor& processor, int variant);

    // Every voice stopped, "New DrumKit", then the parameter tree the processor started
    // with. A restore puts the kit's own tree in the processor, and a replaced sound
    // waits for the sweep while a voice plays it; both would stay until a later input:
    // memory an input leaves behind makes libFuzzer run that input again looking for a
    // leak. Each input now also starts from the same instrument, whatever came before.
    void returnToEmptyKit (BatterixAudioProcessor& processor);

    // Plays every pad for a few blocks and stops the process on output that is not
    // finite, is denormal or is far beyond what 16 pads can sum to.
    void renderAndCheck (BatterixAudioProcessor& processor, int numBlocks = 3);

    // The work of the thumbnail cache's thread, done on this one until none is left
    // (that thread is stopped in fuzzing): the pads' waveform summaries.
    void runBackgroundWork (BatterixAudioProcessor& processor);

    // Delivers pending asynchronous messages, so that they cannot pile up.
    void deliverMessages();

    // The sample formats the instrument reads, by extension, in one fixed order.
    const juce::StringArray& sampleExtensions();

    // A sample file's bytes in the format of sampleExtensions()[formatIndex]; MP3
    // frames are put together by hand (JUCE has no MP3 writer): silent frames, so
    // only the headers and the frame structure carry meaning.
    juce::MemoryBlock encodeSample (int formatIndex, const juce::AudioBuffer<float>& audio, double sampleRate,
                                    int bitsPerSample);
    juce::MemoryBlock makeMp3 (int numFrames, bool stereo, bool withId3Tag);

    void writeSeed (const juce::File& folder, const juce::String& name, const void* data, std::size_t size);
    void writeSeed (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& block);

    [[noreturn]] void fail (const juce::String& what);

    // A file's bytes kept in memory, for the loaders that take a source instead of a file.
    class MemoryInputSource final : public juce::InputSource
    {
    public:
        MemoryInputSource (const void* data, std::size_t size);

        juce::InputStream* createInputStream() override;
        juce::InputStream* createInputStreamFor (const juce::String&) override { return nullptr; }
        juce::int64 hashCode() const override { return hash; }

    private:
        const juce::MemoryBlock bytes;
        juce::int64 hash = 0;
    };

    // FNV-1a of a block of bytes.
    std::uint64_t hashOf (const void* data, std::size_t size) noexcept;

    // The hash of all a saved kit is made of: every parameter's value, the parameter
    // tree (which keeps what a restore brought beside the values) and the pad tree;
    // with the settings a host state adds, all a state block is made of. Equal
    // instruments save to equal bytes, and this costs a fraction of saving them.
    std::uint64_t instrumentFingerprint (BatterixAudioProcessor& processor, bool withSettings);

    // The fingerprints of the instruments whose round trip has been checked. An input
    // that restores to an instrument seen before would repeat the very same check.
    // Fixed capacity, taken once: memory an input keeps makes libFuzzer run it again
    // looking for a leak. When it is full nothing more is remembered.
    class CheckedInstruments
    {
    public:
        // True the first time a fingerprint is offered (it must be checked), false after.
        bool isNew (std::uint64_t fingerprint);

    private:
        static constexpr std::size_t capacity = 1 << 20;
        std::vector<std::uint64_t> slots = std::vector<std::uint64_t> (capacity, 0);
        std::size_t used = 0;
    };

    // Stops the process when the two texts differ, showing where.
    void expectSameText (const juce::String& what, const juce::String& expected, const juce::String& actual);
}
