#include <gtest/gtest.h>

#include "support/BusyPattern.h"
#include "state/UserDialogs.h"
#include "tools/bench/lib/RealtimeScenarios.h"
#include "tools/host/PluginHost.h"

#include <atomic>
#include <cstdlib>
#include <thread>

// Counts heap allocations and frees made by the test thread while counting is on.
namespace
{
    thread_local bool countAllocations = false;
    thread_local long numAllocations = 0, numFrees = 0;

    void noteAllocation() noexcept
    {
        if (countAllocations)
            ++numAllocations;
    }

    void noteFree() noexcept
    {
        if (countAllocations)
            ++numFrees;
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
     void onSanitizerFree (const volatile void*) { noteFree(); }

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
     void __libc_free (void*);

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

     void free (void* pointer) noexcept
     {
         if (pointer != nullptr)
             noteFree();
         __libc_free (pointer);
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

TEST (RealTime, TheCounterSeesAllocationsAndFrees)
{
    long allocated = 0, freed = 0;
    {
        ScopedAllocationCounter counter;
        {
            std::unique_ptr<juce::AudioBuffer<float>> buffer (new juce::AudioBuffer<float> (2, 1000));
            allocated = numAllocations;
        }
        freed = numFrees;
    }
    EXPECT_GE (allocated, 2);
    EXPECT_GE (freed, 2);
    numAllocations = numFrees = 0;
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
    numAllocations = numFrees = 0;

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
    EXPECT_EQ (numFrees, 0);
    EXPECT_GT (loudest, 0.1f);
}

namespace
{
    // The editor's scenario needs a display; a bare X server sends errors a desktop's
    // window manager would not.
    bool hasDisplay()
    {
        const auto has = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
        if (has)
            PluginHost::ignoreXErrors();
        return has;
    }
}

// What the user and the host do while a song plays (the scenarios rt-bench times), each
// followed by blocks of the dense groove: no block allocates or frees, whatever the
// action left for the audio thread to take over.
TEST (RealTime, NoBlockAllocatesOrFreesWhileTheUserActs)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 64;

    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scope (dialogs);
    TempFolder folder;
    BatterixAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    RealtimeScenarios material;
    juce::String error;
    ASSERT_TRUE (material.prepare (processor, folder.folder, error)) << error;

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random velocities (5);
    juce::int64 position = 0;

    for (auto& scenario : material.make (processor))
    {
        if (scenario.needsDisplay && ! hasDisplay())
            continue;

        if (scenario.setUp)
            scenario.setUp();

        numAllocations = numFrees = 0;
        float loudest = 0.0f;

        for (int action = 0; action < 4; ++action)
        {
            scenario.act();

            // Long enough for the groove to hit every pad, and for hits to end.
            for (int block = 0; block < 200; ++block)
            {
                midi.clear();
                RealtimeScenarios::addGroove (processor, midi, position, blockSize, rate, velocities);
                position += blockSize;
                {
                    ScopedAllocationCounter counter;
                    processor.processBlock (buffer, midi);
                }
                loudest = juce::jmax (loudest, buffer.getMagnitude (0, blockSize));
            }
        }

        EXPECT_EQ (numAllocations, 0) << scenario.name;
        EXPECT_EQ (numFrees, 0) << scenario.name;
        EXPECT_GT (loudest, 0.01f) << scenario.name;

        if (scenario.restore)
            scenario.restore();
    }

    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

// The same actions on this (the message) thread while another thread runs the audio
// blocks as a host's audio thread does: ThreadSanitizer sees every handover.
TEST (RealTime, TheUsersActionsRunBesideTheAudioThread)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 64;

    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scope (dialogs);
    TempFolder folder;
    BatterixAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    RealtimeScenarios material;
    juce::String error;
    ASSERT_TRUE (material.prepare (processor, folder.folder, error)) << error;

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<float> loudest { 0.0f };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        juce::Random velocities (9);
        for (juce::int64 position = 0; ! stop.load(); position += blockSize)
        {
            midi.clear();
            RealtimeScenarios::addGroove (processor, midi, position, blockSize, rate, velocities);
            processor.processBlock (buffer, midi);
            loudest = juce::jmax (loudest.load(), buffer.getMagnitude (0, blockSize));
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (auto& scenario : material.make (processor))
    {
        if (scenario.needsDisplay && ! hasDisplay())
            continue;

        if (scenario.setUp)
            scenario.setUp();

        const auto before = blocks.load();
        for (int action = 0; action < 3; ++action)
        {
            scenario.act();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        // The audio thread went on while the message thread acted.
        while (blocks.load() < before + 20)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        if (scenario.restore)
            scenario.restore();
    }

    stop = true;
    audio.join();
    EXPECT_GT (loudest.load(), 0.01f);
    EXPECT_TRUE (dialogs.warnings.isEmpty());
}
