#include <gtest/gtest.h>

#include "support/BusyPattern.h"

#include <cstdlib>

// Counts heap allocations made by the test thread while counting is on.
namespace
{
    thread_local bool countAllocations = false;
    thread_local long numAllocations = 0;

    void noteAllocation() noexcept
    {
        if (countAllocations)
            ++numAllocations;
    }

    struct ScopedAllocationCounter
    {
        ScopedAllocationCounter() noexcept { countAllocations = true; }
        ~ScopedAllocationCounter() noexcept { countAllocations = false; }
    };
}

// GCC names a sanitized build by macros; clang (before 15) only answers __has_feature.
#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define BATTERIX_SANITIZED_MALLOC 1
 #endif
#endif
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define BATTERIX_SANITIZED_MALLOC 1
#endif

#if BATTERIX_SANITIZED_MALLOC
 // A sanitizer owns malloc: count through its hooks, and leave its checks in place.
 // (Declared here: GCC's packages do not install the sanitizer headers.)
 extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                           void (*) (const volatile void*));

 namespace
 {
     void onSanitizerMalloc (const volatile void*, size_t) { noteAllocation(); }
     void onSanitizerFree (const volatile void*) {}

     const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree);
 }
#else
 // glibc lets a program supply its own malloc family; these only count and pass on to glibc's.
 extern "C"
 {
     void* __libc_malloc (size_t);
     void* __libc_calloc (size_t, size_t);
     void* __libc_realloc (void*, size_t);
     void* __libc_memalign (size_t, size_t);

     void* malloc (size_t size) noexcept
     {
         noteAllocation();
         return __libc_malloc (size);
     }

     void* calloc (size_t count, size_t size) noexcept
     {
         noteAllocation();
         return __libc_calloc (count, size);
     }

     void* realloc (void* pointer, size_t size) noexcept
     {
         noteAllocation();
         return __libc_realloc (pointer, size);
     }

     void* memalign (size_t alignment, size_t size) noexcept
     {
         noteAllocation();
         return __libc_memalign (alignment, size);
     }

     void* aligned_alloc (size_t alignment, size_t size) noexcept
     {
         noteAllocation();
         return __libc_memalign (alignment, size);
     }

     int posix_memalign (void** result, size_t alignment, size_t size) noexcept
     {
         noteAllocation();
         *result = __libc_memalign (alignment, size);
         return *result != nullptr ? 0 : ENOMEM;
     }
 }
#endif

using namespace testing_support;

TEST (RealTime, TheCounterSeesAllocations)
{
    long counted = 0;
    {
        ScopedAllocationCounter counter;
        std::unique_ptr<juce::AudioBuffer<float>> buffer (new juce::AudioBuffer<float> (2, 1000));
        counted = numAllocations;
    }
    EXPECT_GE (counted, 2);
    numAllocations = 0;
}

TEST (RealTime, ProcessBlockAllocatesNothingOncePrepared)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int numBlocks = 800;

    RenderFixture fixture (rate, blockSize);
    auto& processor = fixture.processor;
    const BusyPattern pattern (4);
    pattern.setUp (fixture);
    const auto events = pattern.events (numBlocks * blockSize);

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (16384); // the host's buffer, big enough for the pad grid's notes too
    size_t nextEvent = 0;
    float loudest = 0.0f;
    numAllocations = 0;

    for (int block = 0; block < numBlocks; ++block)
    {
        const auto start = block * blockSize;
        pattern.automate (fixture, start);

        // Now and then a click on the editor's pad grid.
        if (block % 7 == 0)
            processor.keyboardState.noteOn (1, 36 + block % 16, 0.8f);
        if (block % 7 == 3)
            processor.keyboardState.noteOff (1, 36 + (block - 3) % 16, 0.0f);

        midi.clear();
        for (; nextEvent < events.size() && events[nextEvent].sample < start + blockSize; ++nextEvent)
            midi.addEvent (events[nextEvent].message, events[nextEvent].sample - start);

        {
            ScopedAllocationCounter counter;
            processor.processBlock (buffer, midi);
        }

        loudest = juce::jmax (loudest, peak (buffer));
    }

    EXPECT_EQ (numAllocations, 0);
    EXPECT_GT (loudest, 0.1f);
}
