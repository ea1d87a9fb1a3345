// Pads of several samples: which one a hit plays (each sample a tone of its own
// frequency, told apart in the output), and what a state or kit keeps of them.

#include "StateTestHelpers.h"
#include "state/DrumKitFile.h"
#include "state/PadSamples.h"
#include "state/UserDialogs.h"

#include <cmath>

using namespace state_tests;
using namespace testing_support;

namespace
{
    // The output rate every render is prepared at, and the rate that frequencyOf assumes when it
    // turns crossing counts into hertz.
    constexpr double rate = 48000.0;

    // A sine to be written as a WAV file: its pitch, channel count, file sample rate and length in
    // frames. By default it is mono, at the output rate, and 9600 frames (0.2 s at 48 kHz) long.
    struct Tone
    {
        double frequency;
        int channels = 1;
        // The sine's phase advances by fileRate, so the file holds the given frequency at its own
        // rate, whatever the output rate is.
        double fileRate = rate;
        int frames = 9600;
    };

    // Creates the folder if needed, writes every channel with the same sine at amplitude 0.5, and
    // returns the file so that callers can take its path.
    juce::File writeTone (const juce::File& file, const Tone& t)
    {
        file.getParentDirectory().createDirectory();
        writeWav (file, makeBuffer (t.channels, t.frames, [&] (int, int i)
        {
            return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * t.frequency * i / t.fileRate);
        }), t.fileRate);
        return file;
    }

    // The frequency of what sounds in the first frames after the start, from the
    // number of upward zero crossings; 0 for silence.
    double frequencyOf (const juce::AudioBuffer<float>& audio, int start, int frames)
    {
        // A peak below 0.01 in channel 0 counts as silence. Only channel 0 is ever read.
        if (audio.getMagnitude (0, start, frames) < 0.01f)
            return 0.0;

        int crossings = 0;
        const auto* x = audio.getReadPointer (0);
        for (int i = start + 1; i < start + frames; ++i)
            crossings += (x[i - 1] < 0.0f && x[i] >= 0.0f) ? 1 : 0;
        // Example: 300 Hz over 2400 frames is 0.05 s, which is 15 cycles and so 15 upward
        // crossings, and 15 * 48000 / 2400 gives 300.
        return crossings * rate / frames;
    }

    // The last sounding frame after the start.
    int soundingFrames (const juce::AudioBuffer<float>& audio, int start)
    {
        // Starts at the start frame, so a block with no frame above 1e-4 gives 0.
        int last = start;
        for (int i = start; i < audio.getNumSamples(); ++i)
            if (std::abs (audio.getSample (0, i)) > 1.0e-4f)
                last = i;
        return last - start;
    }

    // Each hit rendered alone on pad 0, after the others: the frequency it sounded.
    std::vector<double> playedFrequencies (BatterixAudioProcessor& processor, const std::vector<int>& velocities)
    {
        // Prepared once per call, and then every velocity renders one block after the one before,
        // so a hit can still be sounding at the start of the next block.
        processor.prepareToPlay (rate, 4096);
        std::vector<double> played;

        for (auto v : velocities)
        {
            // A fresh cleared block for each hit, with the note-on at frame 0 as note 36 on
            // channel 1.
            juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels(), 4096);
            block.clear();
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) v), 0);
            processor.processBlock (block, midi);
            // After the 2 ms in which the hit before fades out.
            played.push_back (frequencyOf (block, 200, 2400));
        }

        return played;
    }

    // The nearest of the tones given, for reading results as sample numbers.
    std::vector<int> asSampleNumbers (const std::vector<double>& frequencies, const std::vector<double>& tones)
    {
        std::vector<int> numbers;
        for (auto f : frequencies)
        {
            int best = -1;
            for (int i = 0; i < (int) tones.size(); ++i)
                if (std::abs (f - tones[(size_t) i]) < tones[(size_t) i] * 0.25) // octaves apart
                    best = i;
            numbers.push_back (best);
        }
        return numbers;
    }

    // The fixture's member order matters. dialogs and scoped are built before processor and
    // destroyed after it, so any warning the processor raises lands in dialogs.warnings.
    struct LayeredPad : ::testing::Test
    {
        // Pad 0 holds the tones given, with these ranges and pick, as a kit file says.
        void loadPad (const std::vector<Tone>& tones, const std::vector<PadLayers::Range>& ranges,
                      PadLayers::Pick pick = PadLayers::Pick::cycle)
        {
            std::vector<PadSamplesTree::Sample> samples;
            // Writes tone0.wav, tone1.wav, … in temp. ranges must have at least as many entries as
            // tones.
            for (size_t i = 0; i < tones.size(); ++i)
                samples.push_back ({ writeTone (temp / ("tone" + juce::String ((int) i) + ".wav"), tones[i]).getFullPathName(), {}, ranges[i] });

            // The pad is built in a separate processor and reaches the fixture's processor only
            // through a saved state, so loading goes through the restore path. The state is kept
            // for later restores and byte comparisons.
            BatterixAudioProcessor source;
            auto pad = getPadChild (source.padsTree, 0);
            pad.setProperty (PadsTreeIds::padText, "layered", nullptr);
            PadSamplesTree::write (pad, samples, pick);
            state = saveState (source);
            restoreState (processor, state);
        }

        TempFolder temp;
        ScriptedUserDialogs dialogs;
        ScopedUserDialogs scoped { dialogs };
        BatterixAudioProcessor processor;
        juce::MemoryBlock state;
    };
}

TEST_F (LayeredPad, EachHitPlaysTheSampleItsVelocityAndThePadsPickChoose)
{
    // Each tone is an octave above the last, so asSampleNumbers reads any played frequency as an
    // index into this list.
    const std::vector<double> f { 300.0, 600.0, 1200.0, 2400.0 };
    const auto tone = [&] (int i) { return Tone { f[(size_t) i] }; };

    struct Case
    {
        const char* what;
        std::vector<Tone> tones;
        std::vector<PadLayers::Range> ranges;
        PadLayers::Pick pick;
        std::vector<int> velocities, played;
    };

    // In "a gap", 50 lies nearer to 40 than to 90 and 80 lies nearer to 90. In "soft and hard",
    // soft hits take 0, 1, 0 and hard hits take 2, 3, each cycle going on where it left off. In
    // the cases with {} ranges, every velocity is expected to reach every sample.
    const Case cases[] {
        { "split at 64", { tone (0), tone (1) }, { { 1, 63 }, { 64, 127 } }, PadLayers::Pick::cycle,
          { 30, 63, 64, 127 }, { 0, 0, 1, 1 } },
        { "a gap plays the nearest", { tone (0), tone (1) }, { { 1, 40 }, { 90, 127 } }, PadLayers::Pick::cycle,
          { 50, 80 }, { 0, 1 } },
        { "round robin in the pad's order", { tone (0), tone (1), tone (2) }, { {}, {}, {} }, PadLayers::Pick::cycle,
          { 100, 20, 127, 100 }, { 0, 1, 2, 0 } },
        { "soft and hard each cycle on their own", { tone (0), tone (1), tone (2), tone (3) },
          { { 1, 63 }, { 1, 63 }, { 64, 127 }, { 64, 127 } }, PadLayers::Pick::cycle,
          { 10, 100, 10, 100, 10 }, { 0, 2, 1, 3, 0 } },
        { "random with two alternates", { tone (0), tone (1) }, { {}, {} }, PadLayers::Pick::random,
          { 90, 90, 90, 90 }, {} },
        { "mono at 44.1 kHz beside stereo at 48 kHz", { Tone { 300.0, 1, 44100.0 }, Tone { 1200.0, 2, 48000.0 } },
          { { 1, 63 }, { 64, 127 } }, PadLayers::Pick::cycle, { 30, 100 }, { 0, 2 } },
    };

    for (const auto& c : cases)
    {
        loadPad (c.tones, c.ranges, c.pick);
        const auto played = asSampleNumbers (playedFrequencies (processor, c.velocities), f);

        // Random picks can't be listed ahead, so the check is that each hit after the first is a
        // known tone and differs from the hit before it. With two alternates this means the hits
        // alternate.
        if (c.pick == PadLayers::Pick::random)
        {
            for (size_t i = 1; i < played.size(); ++i)
            {
                EXPECT_GE (played[i], 0) << c.what;
                EXPECT_NE (played[i], played[i - 1]) << c.what << ": never the one played last";
            }
        }
        else
        {
            EXPECT_EQ (played, c.played) << c.what;
        }
    }
}

TEST_F (LayeredPad, StartAndEndAreFractionsOfTheSampleThatPlays)
{
    // Short and long tones, 4800 and 19200 frames, on a velocity split.
    loadPad ({ Tone { 300.0, 1, rate, 4800 }, Tone { 1200.0, 1, rate, 19200 } }, { { 1, 63 }, { 64, 127 } });
    // An end of 0.5 on pad 0 should cut each sample at half its own length: 2400 frames for the
    // soft tone and 9600 for the hard one.
    param (processor, PadParameter::sampleEnd, 0).setValueNotifyingHost (0.5f);
    processor.prepareToPlay (rate, 16384);

    // One 16384-frame block is longer than either expected length, so the whole sounding part fits
    // in it. The tolerance of 200 allows for any fade at the end.
    for (const auto& [velocity, expected] : { std::pair { 30, 2400 }, std::pair { 100, 9600 } })
    {
        juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels(), 16384);
        block.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) velocity), 0);
        processor.processBlock (block, midi);
        EXPECT_NEAR (soundingFrames (block, 0), expected, 200) << "velocity " << velocity;
    }
}

TEST_F (LayeredPad, ARestoreAndNewDrumKitStartEveryCycleAgain)
{
    const std::vector<double> f { 300.0, 600.0, 1200.0 };
    loadPad ({ Tone { f[0] }, Tone { f[1] }, Tone { f[2] } }, { {}, {}, {} });
    EXPECT_EQ (asSampleNumbers (playedFrequencies (processor, { 100, 100 }), f), (std::vector<int> { 0, 1 }));

    // After restoring the same state, the round robin begins again at the first sample, not at the
    // third.
    restoreState (processor, state);
    EXPECT_EQ (asSampleNumbers (playedFrequencies (processor, { 100 }), f), (std::vector<int> { 0 }));
}

TEST_F (LayeredPad, ALayeredStateSavesBackExactlyAndAMissingLayerIsReportedAndKept)
{
    loadPad ({ Tone { 300.0 }, Tone { 600.0 }, Tone { 1200.0 } }, { { 1, 40 }, { 41, 90 }, { 91, 127 } },
             PadLayers::Pick::random);
    // Restoring and then saving gives back exactly the bytes that were loaded.
    EXPECT_EQ (saveState (processor), state);
    // A low bound of 1 is left out of the attributes, and the pad element carries the first
    // sample's upper bound and the pick.
    EXPECT_TRUE (stateText (state).contains ("padFileRel=\"\" velHigh=\"40\" layerPick=\"random\">")) << "1 goes without saying\n"
                                                                                                       << stateText (state);
    EXPECT_TRUE (stateText (state).contains ("<layer file=\"" + (temp / "tone1.wav").getFullPathName() + "\" fileRel=\"\" velLow=\"41\" velHigh=\"90\"/>"))
        << stateText (state);

    (temp / "tone1.wav").deleteFile();
    // The warnings are cleared so that the count below only sees this restore, which runs after
    // the file for sample 1 has been deleted.
    dialogs.warnings.clear();
    BatterixAudioProcessor restored;
    restoreState (restored, state);
    ASSERT_EQ (dialogs.warnings.size(), 1);
    // The pad shows as 1 to the user, and isPadSampleMissing indexes pads and samples from 0.
    EXPECT_EQ (dialogs.warnings[0].message, "Can not find sample file for Pad 1, Path not valid!");
    EXPECT_TRUE (restored.isPadSampleMissing (0, 1));
    EXPECT_FALSE (restored.isPadSampleMissing (0, 2));
    EXPECT_EQ (saveState (restored), state) << "the missing layer is kept";

    // The pad plays its other samples; velocities of the missing one's range go to the nearest.
    const std::vector<double> f { 300.0, 600.0, 1200.0 };
    // 20 falls in 1..40 and 127 in 91..127. 60 falls in the missing sample's range of 41..90, so
    // the only check is that it doesn't play that sample.
    const auto played = asSampleNumbers (playedFrequencies (restored, { 20, 127, 60 }), f);
    EXPECT_EQ (played[0], 0);
    EXPECT_EQ (played[1], 2);
    EXPECT_NE (played[2], 1);
}

TEST_F (LayeredPad, RangesOnLoadAreClampedAndSwappedAndAPadOfOneFullRangeSampleSavesAsBefore)
{
    const auto file = writeTone (temp / "one.wav", Tone { 300.0 });
    // The padFile attribute holds the first sample and each layer child holds one more. The bounds
    // are out of range, reversed, or not numbers.
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <FullState><Batterix><padsData>"
                      "<padData1 padText=\"a\" padCustomText=\"0\" padFile=\"" + file.getFullPathName()
                      + "\" padFileRel=\"\" velLow=\"300\" velHigh=\"-5\" layerPick=\"cycle\">"
                        "<layer file=\"" + file.getFullPathName() + "\" fileRel=\"\" velLow=\"x\" velHigh=\"90\"/></padData1>"
                        "</padsData></Batterix></FullState>";
    restoreState (processor, wrapXmlText (text));

    const auto samples = processor.getPadSamples (0);
    ASSERT_EQ (samples.size(), 2u);
    // 300 clamps to 127 and -5 clamps to 1, and the bounds are swapped so that low comes before
    // high.
    EXPECT_EQ (samples[0].range, (PadLayers::Range { 1, 127 })) << "300 and -5 clamped, then swapped";
    EXPECT_EQ (samples[1].range, (PadLayers::Range { 1, 90 })) << "a bound that is no number reads as absent";

    // Back to one full-range sample: saved without any of the new attributes.
    ASSERT_TRUE (processor.removePadSample (0, 1));
    // Removing sample 1 leaves only the first sample, covering 1..127.
    const auto saved = stateText (saveState (processor));
    EXPECT_TRUE (saved.contains ("<padData1 padText=\"a\" padCustomText=\"0\" padFile=\"" + file.getFullPathName() + "\" padFileRel=\"\"/>"))
        << saved;
}

TEST_F (LayeredPad, EditsAddSplitReplaceRemoveAndPick)
{
    const auto a = writeTone (temp / "a.wav", Tone { 300.0 });
    const auto b = writeTone (temp / "b.wav", Tone { 600.0 });
    const auto c = writeTone (temp / "c.wav", Tone { 1200.0 });

    // Loading one file gives a pad of a single full-range sample, and adding a second one splits
    // that range at 64/65.
    ASSERT_TRUE (processor.loadPadSample (0, a.getFullPathName(), "a"));
    ASSERT_TRUE (processor.addPadSample (0, b));
    auto samples = processor.getPadSamples (0);
    ASSERT_EQ (samples.size(), 2u);
    EXPECT_EQ (samples[0].range, (PadLayers::Range { 1, 64 }));
    EXPECT_EQ (samples[1].range, (PadLayers::Range { 65, 127 })) << "the upper half of the widest range";

    // Sample 0 is widened to 1..100, which overlaps sample 1's 65..127. The replacement keeps
    // index 1 but points it at c.
    ASSERT_TRUE (processor.setPadSampleRange (0, 0, { 1, 100 }));
    ASSERT_TRUE (processor.replacePadSample (0, 1, c));
    processor.setPadLayerPick (0, PadLayers::Pick::random);
    samples = processor.getPadSamples (0);
    EXPECT_EQ (samples[1].file, c.getFullPathName());
    EXPECT_EQ (processor.getPadLayerPick (0), PadLayers::Pick::random);

    const std::vector<double> f { 300.0, 600.0, 1200.0 };
    // Velocity 30 reaches only sample 0, and 120 reaches only sample 1, which now holds the 1200
    // Hz tone, even though the pick is random.
    EXPECT_EQ (asSampleNumbers (playedFrequencies (processor, { 30, 120 }), f), (std::vector<int> { 0, 2 }));

    // Several files dropped on an empty pad split the range among themselves.
    ASSERT_TRUE (processor.addPadSamples (1, { a, b, c }));
    samples = processor.getPadSamples (1);
    ASSERT_EQ (samples.size(), 3u);
    // 127 split three ways: 42, 42 and the remaining 43 velocities.
    EXPECT_EQ (samples[0].range, (PadLayers::Range { 1, 42 }));
    EXPECT_EQ (samples[1].range, (PadLayers::Range { 43, 84 }));
    EXPECT_EQ (samples[2].range, (PadLayers::Range { 85, 127 }));

    ASSERT_TRUE (processor.removePadSample (0, 0));
    EXPECT_EQ (processor.getPadSamples (0).size(), 1u);
    // Clearing pad 1 empties its sample list. Pad 0 still has one sample, which is saved through
    // padFile and not as a layer element.
    processor.clearPad (1);
    EXPECT_TRUE (processor.getPadSamples (1).empty());
    EXPECT_FALSE (stateText (saveState (processor)).contains ("<layer")) << "Clear Pad removes every sample";
}
