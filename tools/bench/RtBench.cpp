// Prints how long the audio thread's blocks take while the user acts: the processor runs
// as a host's audio thread runs it (blocks of 64 samples at 48 kHz, each due 1.33 ms
// after the one before, paced by the clock like a sound card), a dense groove playing
// (every pad on every 32nd note, random velocities), while the message thread does one
// thing after another: nothing; loading a kit again and again; replacing one pad's
// sample; restoring a full state; moving every parameter every 5 ms; opening and closing
// the editor (where there is a display). For each: the block times' median, 99th and
// 99.9th percentile and maximum, the blocks that missed their deadline, and the blocks
// that waited on a pad's lock. Not a test: the figures depend on the machine.
//
//   rt-bench [--seconds S]     (S per scenario, 5 by default)

#include "plugin/BatterixAudioProcessor.h"
#include "tools/host/PluginHost.h"
#include "tools/render/lib/DemoKit.h"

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
    constexpr int samplesPerThirtySecond = (int) (sampleRate * 60.0 / 120.0 / 8.0);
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
            recording = true;
        }

        std::vector<float> stopRecording()
        {
            recording = false;
            waitForBlocks (2);
            return times;
        }

        int getMissed() const { return missed; }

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

                // Every pad on every 32nd note, random velocities.
                midi.clear();
                for (auto step = ((position + samplesPerThirtySecond - 1) / samplesPerThirtySecond) * samplesPerThirtySecond;
                     step < position + blockSize; step += samplesPerThirtySecond)
                    for (int pad = 0; pad < numPads; ++pad)
                        midi.addEvent (juce::MidiMessage::noteOn (10, 36 + pad, (juce::uint8) velocities.nextInt ({ 1, 128 })),
                                       (int) (step - position));

                buffer.clear();
                const auto start = Clock::now();
                processor.processBlock (buffer, midi);
                const auto end = Clock::now();
                position += blockSize;

                if (recording.load() && times.size() < maxBlocks)
                {
                    times.push_back ((float) microsBetween (start, end));
                    if (end > due)
                        ++missed;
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
        std::atomic<int> missed { 0 };
        std::atomic<juce::int64> blocksDone { 0 };
    };

    struct Figures
    {
        double median = 0, p99 = 0, p999 = 0, max = 0;
        int missed = 0, lockWaits = 0;
        double longestLockWait = 0;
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
        f.lockWaits = processor.getLockWaits();
        f.longestLockWait = processor.getLongestLockWaitMicros();
        return f;
    }

    void print (const char* name, const Figures& f)
    {
        std::printf ("%-31s median %6.1f us, p99 %6.1f us, p99.9 %6.1f us, max %7.1f us, missed %d, lock waits %d (longest %.1f us)\n",
                     name, f.median, f.p99, f.p999, f.max, f.missed, f.lockWaits, f.longestLockWait);
        std::fflush (stdout);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    double seconds = 5.0;
    for (int i = 1; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == "--seconds")
            seconds = juce::jlimit (0.5, 600.0, juce::String (argv[i + 1]).getDoubleValue());

    const auto folder = juce::File::createTempFile ("rt-bench");
    DemoKit::Files demo;
    juce::String error;
    if (! DemoKit::write (folder, demo, error))
    {
        std::fprintf (stderr, "rt-bench: %s\n", error.toRawUTF8());
        return 1;
    }

    BatterixAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.loadDrumKit (demo.kit);

    juce::MemoryBlock fullState;
    processor.getStateInformation (fullState);

    AudioThread audio (processor);
    audio.startThread (juce::Thread::Priority::highest);
    audio.waitForBlocks (10);

    std::printf ("rt-bench: blocks of %d samples at %.0f Hz (period %.1f us), every pad on every 32nd note, %.1f s a scenario\n",
                 blockSize, sampleRate, blockPeriodMicros, seconds);

    std::vector<Figures> all;
    const auto run = [&] (const char* name, auto&& action)
    {
        all.push_back (measure (audio, processor, seconds, action));
        print (name, all.back());
    };

    run ("nothing", [] { std::this_thread::sleep_for (std::chrono::milliseconds (5)); });
    run ("loading the kit", [&] { processor.loadDrumKit (demo.kit); });

    int turn = 0;
    run ("replacing a pad's sample", [&] { processor.loadPadSample (3, demo.samples[(turn++ % 2) * 5].getFullPathName(), "drop"); });
    processor.loadDrumKit (demo.kit);

    run ("restoring a full state", [&] { processor.setStateInformation (fullState.getData(), (int) fullState.getSize()); });

    juce::Random random (3);
    run ("automation, every parameter", [&]
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    });
    processor.setStateInformation (fullState.getData(), (int) fullState.getSize());

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
    {
        // A bare X server sends errors a desktop's window manager would not.
        PluginHost::ignoreXErrors();

        run ("opening and closing the editor", [&]
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        });
    }
    else
    {
        std::printf ("%-31s skipped: no display (run under xvfb-run)\n", "opening and closing the editor");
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
        worst.lockWaits += f.lockWaits;
    }

    std::printf ("worst %.0f us, p99.9 %.0f us, missed %d, lock waits %d\n", worst.max, worst.p999, worst.missed, worst.lockWaits);
    return 0;
}
