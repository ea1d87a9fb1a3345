#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <new>
#include <memory>

// AddressSanitizer watches the heap, not mappings: its builds keep samples on the heap,
// where a read past a sample's end is caught.
#if defined (__SANITIZE_ADDRESS__)
 #define BATTERIX_MAP_SAMPLES 0
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
  #define BATTERIX_MAP_SAMPLES 0
 #endif
#endif
#if ! defined (BATTERIX_MAP_SAMPLES)
 #define BATTERIX_MAP_SAMPLES JUCE_LINUX
#endif

#if BATTERIX_MAP_SAMPLES
 #include <sys/mman.h>
#endif

// The memory a decoded sample lives in, one block for all its channels. On Linux it is
// mapped with its pages already in place: memory fresh from the system is otherwise
// handed over a page at a time, one fault per page on first touch, and a kit of 16 short
// stereo samples touched 700 pages that way; in a virtual machine each fault costs tens
// of microseconds, which made the faults a tenth of a short offline render. One request
// maps them all. Message thread (allocation and release); the audio thread only reads.
class SampleMemory final
{
public:
    SampleMemory() = default;
    SampleMemory (const SampleMemory&) = delete;
    SampleMemory& operator= (const SampleMemory&) = delete;
    ~SampleMemory() { release(); }

    // numChannels (at most maxChannels) channels of numSamples floats each, contents
    // undefined; false when the memory cannot be had.
    bool allocate (int numChannels, int numSamples)
    {
        release();
        jassert (numChannels > 0 && numChannels <= maxChannels);
        numChannels = juce::jlimit (1, maxChannels, numChannels);
        const auto channelFloats = (size_t) numSamples;
        [[maybe_unused]] const auto bytes = (size_t) numChannels * channelFloats * sizeof (float);

       #if BATTERIX_MAP_SAMPLES
        if (bytes >= mappedFromBytes)
        {
            auto* mapped = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);

            if (mapped != MAP_FAILED)
            {
                block = static_cast<float*> (mapped);
                mappedBytes = bytes;
            }
        }
       #endif

        if (block == nullptr)
        {
            heapBlock.reset (new (std::nothrow) float[(size_t) numChannels * channelFloats]);
            block = heapBlock.get();
        }

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch] = block != nullptr ? block + (size_t) ch * channelFloats : nullptr;

        return block != nullptr;
    }

    float* const* getChannels() noexcept { return channels; }

    static constexpr int maxChannels = 2;

private:
    // Below this, memory from the heap comes with most pages already touched.
    static constexpr size_t mappedFromBytes = 64 * 1024;

    void release() noexcept
    {
       #if BATTERIX_MAP_SAMPLES
        if (mappedBytes > 0)
            munmap (block, mappedBytes);
       #endif

        heapBlock.reset();
        block = nullptr;
        mappedBytes = 0;
    }

    std::unique_ptr<float[]> heapBlock;
    float* block = nullptr;
    size_t mappedBytes = 0;
    float* channels[maxChannels] {};
};
