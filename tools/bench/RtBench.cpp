// Prints how long the audio thread's blocks take while the user acts: the processor runs
// as a host's audio thread runs it (blocks of 64 samples at 48 kHz, each due 1.33 ms
// after the one before, paced by the clock like a sound card, on a real-time thread as
// hosts run theirs), a dense groove playing (every pad on every 32nd note, random
// velocities), while the message thread does one thing after another
// (RealtimeScenarios). For each: the block times' median, 99th and 99.9th percentile and
// maximum, the blocks that missed their deadline, and the blocks that waited on a pad's
// lock. Not a test: the figures depend on the machine.
//
//   rt-bench [--seconds S] [--normal-priority]   (S per scenario, 5 by default)

#include "plugin/BatterixAudioProcessor.h"
#include "tools/bench/lib/RealtimeScenarios.h"
#include "tools/host/PluginHost.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 64;
    constexpr auto blockPeriod = std::chrono::nanoseconds ((long long) (1.0e9 * blockSize / sampleRate));
    constexpr double blockPeriodMicros = 1.0e6 * blockSize / sampleRate;

    using Clock = std::chrono::steady_clock;

    double microsBetween (Clock::time_point a, Clock::time_point b)
    {
        return std::chrono::duration<double, std::micro> (b - a).count();
    }

    // The host's audio thread: renders a block when it is due, records how long each took.
    class AudioThread final : public juce::Thread
    {
    public:
        explicit AudioThread (BatterixAudioProcessor& p) : juce::Thread ("rt-bench audio"), processor (p)
        {
            // Room for a scenario's blocks, taken here: the audio thread never allocates.
            times.reserve (maxBlocks);
            buffer.setSize (processor.getTotalNumOutputChannels(), blockSize);
            midi.ensureSize (4096);
        }

        // Message thread, between scenarios (the audio thread keeps running).
        void startRecording()
        {
            recording = false;
            waitForBlocks (2);
            times.clear();
            missed = 0;
            missedByBlock = 0;
            longBlocks = longSwitchedOut = longFaulted = 0;
            latestWake = 0.0f;
            recording = true;
        }

        std::vector<float> stopRecording()
        {
            recording = false;
            waitForBlocks (2);
            return times;
        }

        int getMissed() const { return missed; }
        // Of those, the blocks that took longer than a period themselves; the others
        // started late: the thread woke late (the scheduler, or the virtual machine).
        int getMissedByBlock() const { return missedByBlock; }
        float getLatestWake() const { return latestWake; }
        // Blocks longer than a quarter period, and of those the ones during which the
        // thread was switched out, or took a page fault.
        int getLongBlocks() const { return longBlocks; }
        int getLongSwitchedOut() const { return longSwitchedOut; }
        int getLongFaulted() const { return longFaulted; }

        void waitForBlocks (int count)
        {
            const auto target = blocksDone.load() + count;
            while (blocksDone.load() < target)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

    private:
        void run() override
        {
            juce::Random velocities (7);
            auto due = Clock::now();
            juce::int64 position = 0;

            while (! threadShouldExit())
            {
                due += blockPeriod;

                midi.clear();
                RealtimeScenarios::addGroove (processor, midi, position, blockSize, sampleRate, velocities);

                buffer.clear();
                rusage before {}, after {};
                getrusage (RUSAGE_THREAD, &before);
                const auto start = Clock::now();
                processor.processBlock (buffer, midi);
                const auto end = Clock::now();
                getrusage (RUSAGE_THREAD, &after);
                position += blockSize;

                if (recording.load() && times.size() < maxBlocks)
                {
                    const auto took = (float) microsBetween (start, end);
                    times.push_back (took);

                    // Why a block ran long: the thread was switched out, or touched memory
                    // that was not mapped yet.
                    if (took > blockPeriodMicros / 4.0)
                    {
                        ++longBlocks;
                        if (after.ru_nivcsw > before.ru_nivcsw || after.ru_nvcsw > before.ru_nvcsw)
                            ++longSwitchedOut;
                        if (after.ru_minflt > before.ru_minflt || after.ru_majflt > before.ru_majflt)
                            ++longFaulted;
                    }
                    latestWake = std::max (latestWake.load(), (float) microsBetween (due - blockPeriod, start));
                    if (end > due)
                    {
                        ++missed;
                        if (took > blockPeriodMicros)
                            ++missedByBlock;
                    }
                }

                ++blocksDone;

                // A late block is not made up for: the next one is due a period after this one ends.
                if (Clock::now() > due)
                    due = Clock::now();
                else
                    std::this_thread::sleep_until (due);
            }
        }

        static constexpr size_t maxBlocks = 2'000'000;

        BatterixAudioProcessor& processor;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        std::vector<float> times;
        std::atomic<bool> recording { false };
        std::atomic<int> missed { 0 }, missedByBlock { 0 }, longBlocks { 0 }, longSwitchedOut { 0 }, longFaulted { 0 };
        std::atomic<float> latestWake { 0.0f };
        std::atomic<juce::int64> blocksDone { 0 };
    };

    // The machine itself: a real-time thread that only reads the clock, in stretches of a
    // quarter period once a period (spinning all the time, the kernel would throttle it).
    // A gap between two readings is time the thread did not run: the kernel or, in a
    // virtual machine, the host took the processor. A block can take that long whatever
    // it does.
    class StallMeter final : public juce::Thread
    {
    public:
        explicit StallMeter (double secondsToRun) : juce::Thread ("rt-bench stalls"), seconds (secondsToRun) {}

        double longest = 0.0;
        int overQuarterPeriod = 0;

    private:
        void run() override
        {
            const auto stretch = blockPeriod / 4;
            const auto end = Clock::now() + std::chrono::duration<double> (seconds);
            for (auto due = Clock::now(); due < end; due += blockPeriod)
            {
                std::this_thread::sleep_until (due);
                const auto stretchEnd = Clock::now() + stretch;
                for (auto last = Clock::now(); last < stretchEnd;)
                {
                    const auto now = Clock::now();
                    const auto gap = microsBetween (last, now);
                    longest = std::max (longest, gap);
                    overQuarterPeriod += gap > blockPeriodMicros / 4.0 ? 1 : 0;
                    last = now;
                }
            }
        }

        const double seconds;
    };

    struct Figures
    {
        double median = 0, p99 = 0, p999 = 0, max = 0;
        int missed = 0, missedByBlock = 0, lockWaits = 0, longBlocks = 0, longSwitchedOut = 0, longFaulted = 0;
        double longestLockWait = 0, latestWake = 0;
    };

    double percentile (const std::vector<float>& sorted, double p)
    {
        if (sorted.empty())
            return 0.0;
        return sorted[(size_t) std::min ((double) sorted.size() - 1, p * (double) (sorted.size() - 1))];
    }

    // Runs the action again and again on this (the message) thread for the given time,
    // the message loop turning between runs.
    template <typename Action>
    Figures measure (AudioThread& audio, BatterixAudioProcessor& processor, double seconds, Action&& action)
    {
        processor.resetLockWaits();
        audio.startRecording();

        const auto end = Clock::now() + std::chrono::duration<double> (seconds);
        while (Clock::now() < end)
        {
            action();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        auto times = audio.stopRecording();
        std::sort (times.begin(), times.end());

        Figures f;
        f.median = percentile (times, 0.5);
        f.p99 = percentile (times, 0.99);
        f.p999 = percentile (times, 0.999);
        f.max = times.empty() ? 0.0 : times.back();
        f.missed = audio.getMissed();
        f.missedByBlock = audio.getMissedByBlock();
        f.latestWake = audio.getLatestWake();
        f.longBlocks = audio.getLongBlocks();
        f.longSwitchedOut = audio.getLongSwitchedOut();
        f.longFaulted = audio.getLongFaulted();
        f.lockWaits = processor.getLockWaits();
        f.longestLockWait = processor.getLongestLockWaitMicros();
        return f;
    }

    void print (const char* name, const Figures& f)
    {
        std::printf ("%-36s median %6.1f us, p99 %6.1f us, p99.9 %6.1f us, max %7.1f us, missed %d (%d by the block's own time,"
                     " latest wake %.0f us), lock waits %d (longest %.1f us)\n",
                     name, f.median, f.p99, f.p999, f.max, f.missed, f.missedByBlock, f.latestWake, f.lockWaits, f.longestLockWait);
        if (f.longBlocks > 0)
            std::printf ("%-36s %d blocks over a quarter period: %d switched out, %d with page faults\n", "",
                         f.longBlocks, f.longSwitchedOut, f.longFaulted);
        std::fflush (stdout);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    double seconds = 5.0;
    bool realtime = true;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::jlimit (0.5, 600.0, juce::String (argv[++i]).getDoubleValue());
        else if (arg == "--normal-priority")
            realtime = false;
    }

    const auto folder = juce::File::createTempFile ("rt-bench");
    BatterixAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    RealtimeScenarios material;
    juce::String error;
    if (! material.prepare (processor, folder, error))
    {
        std::fprintf (stderr, "rt-bench: %s\n", error.toRawUTF8());
        folder.deleteRecursively();
        return 1;
    }

    {
        StallMeter stalls (5.0);
        juce::Thread::RealtimeOptions spinning;
        spinning.priority = 9;
        if (! realtime || ! stalls.startRealtimeThread (spinning))
            stalls.startThread (juce::Thread::Priority::highest);
        stalls.waitForThreadToExit (-1);
        std::printf ("rt-bench: the machine alone: a real-time thread spinning a quarter of each period for 5 s was"
                     " stopped for up to %.0f us, %d times for over %.0f us\n",
                     stalls.longest, stalls.overQuarterPeriod, blockPeriodMicros / 4.0);
    }

    // Hosts run their audio threads in a real-time class (JACK, PipeWire, ALSA hosts with
    // rtprio); without one the message thread's work takes turns with the audio.
    AudioThread audio (processor);
    juce::Thread::RealtimeOptions options;
    options.priority = 9;
    const auto isRealtime = realtime && audio.startRealtimeThread (options);
    if (! isRealtime)
        audio.startThread (juce::Thread::Priority::highest);
    audio.waitForBlocks (10);

    std::printf ("rt-bench: blocks of %d samples at %.0f Hz (period %.1f us) on a %s thread, every pad on every 32nd note, %.1f s a scenario\n",
                 blockSize, sampleRate, blockPeriodMicros, isRealtime ? "real-time (round robin)" : "normal-priority",
                 seconds);

    const auto hasDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    if (hasDisplay)
        PluginHost::ignoreXErrors(); // a bare X server sends errors a desktop's window manager would not

    std::vector<Figures> all;
    for (auto& scenario : material.make (processor))
    {
        if (scenario.needsDisplay && ! hasDisplay)
        {
            std::printf ("%-36s skipped: no display (run under xvfb-run)\n", scenario.name);
            continue;
        }

        if (scenario.setUp)
            scenario.setUp();

        all.push_back (measure (audio, processor, seconds, scenario.act));
        print (scenario.name, all.back());

        if (scenario.restore)
            scenario.restore();
    }

    audio.stopThread (2000);
    processor.releaseResources();
    folder.deleteRecursively();

    Figures worst;
    for (const auto& f : all)
    {
        worst.max = std::max (worst.max, f.max);
        worst.p999 = std::max (worst.p999, f.p999);
        worst.missed += f.missed;
        worst.missedByBlock += f.missedByBlock;
        worst.lockWaits += f.lockWaits;
    }

    if (worst.missed > worst.missedByBlock)
        std::printf ("(%d of the missed blocks started late: the audio thread woke late, not the block's own time)\n",
                     worst.missed - worst.missedByBlock);
    std::printf ("worst %.0f us, p99.9 %.0f us, missed %d, lock waits %d\n", worst.max, worst.p999, worst.missed, worst.lockWaits);
    return 0;
}
