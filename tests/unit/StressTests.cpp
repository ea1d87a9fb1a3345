/*
 * Runs the audio processor under concurrent load from real threads and checks the results. One
 * thread renders blocks of random size with random MIDI. Another automates parameters. The main
 * thread, acting as the message thread, loads and clears pad samples and saves and restores state.
 * The first test checks that the final state and pad files come back exactly and that no rendered
 * sample is faulty. The second renders a stressed and an untouched processor in lockstep and
 * requires the pad nobody touches to match bit for bit. Threads are stopped through atomic flags
 * and joined before the assertions on shared counters.
 */
#include <gtest/gtest.h>

#include "plugin/BatterixAudioProcessor.h"
#include "state/PadsTree.h"
#include "state/UserDialogs.h"
#include "support/TestSupport.h"

#include <array>
#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

// Three threads at once, as in a host: one renders without pause, one automates
// parameters at random, and the message thread loads, replaces and clears samples
// and saves and restores the state. Runs for BATTERIX_STRESS_SECONDS (the sanitizer
// scripts shorten it).
namespace
{
    using testing_support::TempFolder;

    constexpr double rate = 48000.0;
    constexpr int maxBlock = 512;
    // The last pad is the one the second test keeps untouched.
    constexpr int witnessPad = numPads - 1;

    // The duration is BATTERIX_STRESS_SECONDS, or 60 when unset, scaled by share and never below
    // one second. For example, 60 × 0.3 gives 18 seconds, while a setting of 2 × 0.3 gives 0.6,
    // which is raised to 1.
    double stressSeconds (double share)
    {
        const auto seconds = juce::SystemStats::getEnvironmentVariable ("BATTERIX_STRESS_SECONDS", "60").getDoubleValue();
        return juce::jmax (1.0, seconds * share);
    }

    // Writes six decaying sine WAVs that differ in format. Even indices are mono at 44.1 kHz and
    // odd ones stereo at 48 kHz, and lengths grow from 2000 to 37000 samples in steps of 7000.
    // This exercises loading at mismatched rates and channel counts.
    std::vector<juce::File> writeSamples (const TempFolder& temp)
    {
        std::vector<juce::File> files;

        for (int i = 0; i < 6; ++i)
        {
            const auto numChannels = 1 + i % 2;
            const auto length = 2000 + 7000 * i;
            const auto audio = testing_support::makeBuffer (numChannels, length, [i, length] (int ch, int n)
            {
                return 0.7f * (1.0f - (float) n / (float) length) * std::sin ((float) n * 0.02f * (float) (i + ch + 1));
            });
            files.push_back (temp / ("sample" + juce::String (i) + ".wav"));
            testing_support::writeWav (files.back(), audio, i % 2 == 0 ? 44100.0 : 48000.0);
        }

        return files;
    }

    // Counts what must never come out of the plug-in.
    struct OutputFaults
    {
        // The counters are atomic because the audio thread increments them while the main thread
        // reads them after joining.
        std::atomic<int> notFinite { 0 }, denormal { 0 }, outOfBounds { 0 };

        // Only the first numSamples of each channel are classified, because the buffer passed in
        // is a view over a larger allocation.
        void check (const juce::AudioBuffer<float>& buffer, int numSamples)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                const auto* samples = buffer.getReadPointer (ch);

                for (int i = 0; i < numSamples; ++i)
                {
                    switch (testing_support::classifyOutputSample (samples[i]))
                    {
                        case testing_support::SampleFault::notFinite:   ++notFinite; break;
                        case testing_support::SampleFault::denormal:    ++denormal; break;
                        case testing_support::SampleFault::outOfBounds: ++outOfBounds; break;
                        case testing_support::SampleFault::none:        break;
                    }
                }
            }
        }

        void expectNone() const
        {
            EXPECT_EQ (notFinite.load(), 0);
            EXPECT_EQ (denormal.load(), 0);
            EXPECT_EQ (outOfBounds.load(), 0);
        }
    };

    void prepare (BatterixAudioProcessor& processor)
    {
        // The rate and block size are set on the processor before prepareToPlay, which receives
        // the same values.
        processor.setRateAndBufferSizeDetails (rate, maxBlock);
        processor.prepareToPlay (rate, maxBlock);
    }

    // Reads each pad's stored file path from the pads tree, giving one entry per pad with an empty
    // string where none is set.
    juce::StringArray padFiles (const BatterixAudioProcessor& processor)
    {
        juce::StringArray files;
        for (int pad = 0; pad < numPads; ++pad)
            files.add (getPadChild (processor.padsTree, pad)[PadsTreeIds::padFile].toString());
        return files;
    }

    juce::MemoryBlock stateOf (BatterixAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }
}

TEST (Stress, RenderingAutomationAndEditingAtOnceEndInTheLastStateWithSaneOutput)
{
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scopedDialogs (dialogs);
    TempFolder temp;
    const auto files = writeSamples (temp);

    BatterixAudioProcessor processor;
    prepare (processor);

    OutputFaults faults;
    std::atomic<bool> rendering { true }, automating { true };
    std::atomic<juce::int64> blocksRendered { 0 }, automationChanges { 0 };

    std::thread audio ([&]
    {
        juce::Random random (1);
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), maxBlock);
        juce::MidiBuffer midi;

        while (rendering)
        {
            // Hosts change the block size between calls, down to a single sample.
            const auto numSamples = random.nextInt (8) == 0 ? 1 + random.nextInt (7) : 1 + random.nextInt (maxBlock);
            // The view reuses the buffer's channel pointers with a shorter length, so no
            // allocation happens per block.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
            midi.clear();

            // Between zero and three note-ons per block, on any MIDI channel and any pad's note
            // from 36 up, with velocity at least 1 and positions inside the block.
            for (int i = random.nextInt (4); --i >= 0;)
                midi.addEvent (juce::MidiMessage::noteOn (1 + random.nextInt (16), 36 + random.nextInt (numPads),
                                                          (juce::uint8) (1 + random.nextInt (127))),
                               random.nextInt (numSamples));

            processor.processBlock (view, midi);
            faults.check (view, numSamples);
            ++blocksRendered;
        }
    });

    std::thread automation ([&]
    {
        juce::Random random (2);
        const auto& parameters = processor.getParameters();

        while (automating)
        {
            // Mostly values in between, sometimes the ends of the range.
            auto* parameter = parameters[random.nextInt (parameters.size())];
            const auto choice = random.nextInt (10);
            // A tenth of changes hit 0, another tenth hit 1, and the rest are uniform.
            parameter->setValueNotifyingHost (choice == 0 ? 0.0f : choice == 1 ? 1.0f : random.nextFloat());
            ++automationChanges;

            // An occasional yield lets the other threads run when cores are few.
            if (random.nextInt (64) == 0)
                std::this_thread::yield();
        }
    });

    // The message thread keeps its own account of which file each pad holds.
    std::array<juce::String, numPads> expected;
    // expectedAtSave snapshots the file account at each save, so a later restore resets the
    // account to what that save held.
    juce::MemoryBlock savedState;
    std::array<juce::String, numPads> expectedAtSave;
    juce::Random random (3);
    int operations = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * stressSeconds (1.0);

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        const auto pad = random.nextInt (numPads);

        // Loading is picked in two of six cases; clearing, saving, restoring and pumping the
        // message loop take one each.
        switch (random.nextInt (6))
        {
            case 0:
            case 1:
            {
                const auto& file = files[(size_t) random.nextInt ((int) files.size())];
                ASSERT_TRUE (processor.loadPadSample (pad, file.getFullPathName(), file.getFileNameWithoutExtension()));
                expected[(size_t) pad] = file.getFullPathName();
                break;
            }
            case 2:
                processor.clearPad (pad);
                expected[(size_t) pad] = {};
                break;
            case 3:
                processor.getStateInformation (savedState);
                expectedAtSave = expected;
                break;
            case 4:
                // Before the first save there is nothing to restore, so the account stays
                // unchanged.
                if (! savedState.isEmpty())
                {
                    processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
                    expected = expectedAtSave;
                }
                break;
            default:
                testing_support::runMessageLoopFor (1);
                break;
        }

        ++operations;
    }

    // Automation stops before the final checks so no parameter moves after the state is captured.
    // Rendering continues throughout the restores below.
    automating = false;
    automation.join();

    // With the automation stopped, the last operations decide everything: a state
    // saved and then restored after more changes comes back exactly.
    for (int pad = 0; pad < numPads; pad += 3)
    {
        ASSERT_TRUE (processor.loadPadSample (pad, files[(size_t) pad % files.size()].getFullPathName(), "last"));
        expected[(size_t) pad] = files[(size_t) pad % files.size()].getFullPathName();
    }

    // A restore empties the pads without samples and keeps every parameter: from then
    // on a state comes back exactly.
    const auto lastSaved = stateOf (processor);
    // Saving, restoring and saving again yields the state that is then expected to round-trip
    // unchanged.
    processor.setStateInformation (lastSaved.getData(), (int) lastSaved.getSize());
    const auto finalState = stateOf (processor);
    const auto finalFiles = expected;

    // These two changes must both be undone by the restore of finalState; parameter 5 is just one
    // of the processor's parameters.
    processor.clearPad (0);
    processor.getParameters()[5]->setValueNotifyingHost (0.25f);
    processor.setStateInformation (finalState.getData(), (int) finalState.getSize());

    rendering = false;
    audio.join();

    // Rendering has been joined, so this read sees the processor's settled state.
    EXPECT_EQ (stateOf (processor), finalState);

    const auto files0 = padFiles (processor);
    for (int pad = 0; pad < numPads; ++pad)
        EXPECT_EQ (files0[pad], finalFiles[(size_t) pad]) << "pad " << pad;

    faults.expectNone();
    EXPECT_TRUE (dialogs.warnings.isEmpty());
    // More than 100 blocks shows the audio thread actually ran alongside the edits.
    EXPECT_GT (blocksRendered.load(), 100);

    std::cout << "stress: " << operations << " message-thread operations, " << automationChanges.load()
              << " parameter changes, " << blocksRendered.load() << " blocks rendered" << std::endl;
}

// A pad that neither the automation nor the message thread touches sounds exactly as
// in an instance where nothing else happens. Solo is left alone here: soloing any
// pad silences the others by design. Automation keeps the other pads off the
// witness's bus.
TEST (Stress, APadNothingTouchesPlaysOnUnchangedWhileTheOthersChange)
{
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scopedDialogs (dialogs);
    TempFolder temp;
    const auto files = writeSamples (temp);

    // Both processors get identical witness setups. Only stressed receives automation and edits,
    // while reference keeps its other pads empty.
    BatterixAudioProcessor stressed, reference;

    for (auto* p : { &stressed, &reference })
    {
        prepare (*p);
        ASSERT_TRUE (p->loadPadSample (witnessPad, files[5].getFullPathName(), "witness"));
        // Normalised 1.0 sends the witness to the last output bus, which automation keeps the
        // other pads away from.
        p->parameters.getParameter (padParameterId (PadParameter::outChannel, witnessPad))->setValueNotifyingHost (1.0f);
        p->parameters.getParameter (padParameterId (PadParameter::pitch, witnessPad))->setValueNotifyingHost (0.37f);
    }

    std::atomic<bool> rendering { true }, automating { true };
    std::atomic<int> mismatchedBlocks { 0 };
    std::atomic<juce::int64> blocksRendered { 0 };
    OutputFaults faults;

    std::thread audio ([&]
    {
        juce::Random random (4);
        juce::AudioBuffer<float> a (stressed.getTotalNumOutputChannels(), maxBlock), b (a.getNumChannels(), maxBlock);
        juce::MidiBuffer midiA, midiB;
        // The witness channels are the stereo pair of the last bus, 2 × (numPads − 1) and the one
        // after it.
        const auto witnessNote = stressed.settings.baseNote + witnessPad;
        const auto firstWitnessChannel = 2 * (numPads - 1);

        while (rendering)
        {
            const auto numSamples = 1 + random.nextInt (maxBlock);
            juce::AudioBuffer<float> viewA (a.getArrayOfWritePointers(), a.getNumChannels(), numSamples);
            juce::AudioBuffer<float> viewB (b.getArrayOfWritePointers(), b.getNumChannels(), numSamples);
            midiA.clear();
            midiB.clear();

            // The witness is hit in about one block in twenty, with the same velocity and offset
            // in both processors.
            if (random.nextInt (20) == 0)
            {
                const auto message = juce::MidiMessage::noteOn (1, witnessNote, (juce::uint8) (1 + random.nextInt (127)));
                const auto position = random.nextInt (numSamples);
                midiA.addEvent (message, position);
                midiB.addEvent (message, position);
            }

            // The same events for both: a synthesiser renders in pieces between the
            // events of the block, and the pieces change the last bits of a sound.
            for (int i = random.nextInt (3); --i >= 0;)
            {
                // The note range stops one below the witness note, so these hits go only to the
                // other pads, and reference plays them silently as those pads are empty there.
                const auto message = juce::MidiMessage::noteOn (1, 36 + random.nextInt (numPads - 1), (juce::uint8) 100);
                const auto position = random.nextInt (numSamples);
                midiA.addEvent (message, position);
                midiB.addEvent (message, position);
            }

            stressed.processBlock (viewA, midiA);
            reference.processBlock (viewB, midiB);
            faults.check (viewA, numSamples);

            // Only the witness pair is compared; any byte difference in a block counts that block
            // once.
            for (int ch = firstWitnessChannel; ch < firstWitnessChannel + 2; ++ch)
                if (std::memcmp (viewA.getReadPointer (ch), viewB.getReadPointer (ch), sizeof (float) * (size_t) numSamples) != 0)
                {
                    ++mismatchedBlocks;
                    break;
                }

            ++blocksRendered;
        }
    });

    std::thread automation ([&]
    {
        juce::Random random (5);
        // Scaling outChannel values by (numPads − 2)/(numPads − 1) caps them one bus below the
        // last, keeping the other pads off the witness's bus.
        const auto lastOtherBus = (float) (numPads - 2) / (float) (numPads - 1);

        while (automating)
        {
            const auto pad = random.nextInt (numPads - 1);
            const auto kind = padParameterKinds[(size_t) random.nextInt (numPadParameterKinds)].kind;

            // Solo is skipped because soloing any pad would silence the witness.
            if (kind == PadParameter::isSolo)
                continue;

            auto* parameter = stressed.parameters.getParameter (padParameterId (kind, pad));
            const auto value = random.nextFloat();
            parameter->setValueNotifyingHost (kind == PadParameter::outChannel ? value * lastOtherBus : value);
        }
    });

    juce::Random random (6);
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * stressSeconds (0.3);
    int operations = 0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        // Edits also pick only among the non-witness pads, loading one of the first five samples
        // so the witness's file is never reloaded.
        const auto pad = random.nextInt (numPads - 1);

        if (random.nextInt (3) == 0)
            stressed.clearPad (pad);
        else
            ASSERT_TRUE (stressed.loadPadSample (pad, files[(size_t) random.nextInt (5)].getFullPathName(), "x"));

        // The message loop is pumped every eighth edit so queued asynchronous work is delivered
        // during the run.
        if (++operations % 8 == 0)
            testing_support::runMessageLoopFor (1);
    }

    // Automation is stopped and joined before rendering so every parameter write finishes while
    // blocks are still being compared.
    automating = false;
    automation.join();
    rendering = false;
    audio.join();

    EXPECT_EQ (mismatchedBlocks.load(), 0) << "of " << blocksRendered.load() << " blocks";
    faults.expectNone();
    EXPECT_GT (blocksRendered.load(), 100);
    std::cout << "witness: " << operations << " loads and clears, " << blocksRendered.load() << " blocks compared" << std::endl;
}
