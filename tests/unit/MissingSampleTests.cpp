// A pad whose sample is away (a drive not mounted, a kit moved without its samples)
// keeps what its state or kit says of it, saves it unchanged and plays once the file
// is back; Load sample replaces it and Clear Pad forgets it.

#include "StateTestHelpers.h"
#include "state/DrumKitFile.h"
#include "state/InstrumentState.h"
#include "state/UserDialogs.h"

using namespace state_tests;
using namespace testing_support;

namespace
{
    // Writes 4800 samples (0.1 s at 48 kHz) of a half-amplitude sine whose frequency is in radians
    // per sample, so different values give distinguishable sounds. The parent folder is created
    // first because the sample paths sit in subfolders.
    void writeTone (const juce::File& file, float frequency)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        writeWav (file, makeBuffer (1, 4800, [frequency] (int, int i) { return 0.5f * std::sin ((float) i * frequency); }), 48000.0);
    }

    // The processor's host state as getStateInformation fills it; tests compare these blocks byte
    // for byte.
    juce::MemoryBlock stateOf (BatterixAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // The pad's child as written in the kit file, read back through DrumKitFile::read.
    juce::ValueTree savedPad (const juce::File& kit, int pad)
    {
        return DrumKitFile::read (kit).getChildWithName (PadsTreeIds::padsData).getChild (pad);
    }

    juce::ValueTree statePad (const juce::MemoryBlock& state, int pad)
    {
        // Unpacks the host state from JUCE's binary XML form and then walks down from
        // StateIds::batterix to padsData and the pad's child.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        return juce::ValueTree::fromXml (*xml).getChildWithName (StateIds::batterix)
                   .getChildWithName (PadsTreeIds::padsData).getChild (pad);
    }

    // The pad's hit, rendered alone: silent when the pad has no sound.
    float hitPeak (BatterixAudioProcessor& processor, int pad)
    {
        constexpr int blockSize = 2048;
        processor.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels(), blockSize);
        block.clear();
        juce::MidiBuffer midi;
        // Note 36 + pad on channel 1 plays the pad, so pad 2 is note 38. The note starts at sample
        // 0, so the start of the hit falls inside this single block.
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) 120), 0);
        processor.processBlock (block, midi);
        return peak (block);
    }

    // scoped is declared after dialogs, so it is built after the dialogs it points at and
    // destroyed before them. sample sits in a subfolder, so moving it to away leaves its path
    // invalid, just as an unmounted drive would.
    struct MissingSample : ::testing::Test
    {
        TempFolder temp;
        ScriptedUserDialogs dialogs;
        ScopedUserDialogs scoped { dialogs };
        juce::File sample = temp / "drive/snare.wav";
        juce::File away = temp / "away.wav";
    };
}

TEST_F (MissingSample, AStateRestoredWhileTheSampleIsAwaySavesItUnchangedAndPlaysItOnceBack)
{
    writeTone (sample, 0.03f);

    juce::MemoryBlock original;
    float originalPeak = 0.0f;
    {
        BatterixAudioProcessor processor;
        ASSERT_TRUE (processor.loadPadSample (2, sample.getFullPathName(), "snare"));
        // A custom name and a full path, with an empty relative path, since host states keep full
        // paths only.
        setPadRecord (processor, 2, { "My Snare", true, sample.getFullPathName(), {} });
        setNonDefaultParameters (processor, 2);
        processor.setPadChokeGroup (2, 5);
        original = stateOf (processor);
        originalPeak = hitPeak (processor, 2);
    }
    ASSERT_GT (originalPeak, 0.0f);

    ASSERT_TRUE (sample.moveFileTo (away));

    juce::MemoryBlock savedWhileAway;
    {
        BatterixAudioProcessor processor;
        processor.setStateInformation (original.getData(), (int) original.getSize());
        ASSERT_EQ (dialogs.warnings.size(), 1);
        // Pad numbers in messages count from 1, so index 2 is reported as Pad 3.
        EXPECT_EQ (dialogs.warnings[0].message, "Can not find sample file for Pad 3, Path not valid!");
        EXPECT_TRUE (processor.isPadSampleMissing (2));
        EXPECT_FALSE (processor.isPadSampleMissing (0)) << "an empty pad misses nothing";
        EXPECT_EQ (padRecord (processor, 2), (PadRecord { "My Snare", true, sample.getFullPathName(), {} }));
        EXPECT_EQ (processor.getPadChokeGroup (2), 5);
        // The missing sample leaves the pad silent, while its record and choke group stay as
        // restored.
        EXPECT_EQ (hitPeak (processor, 2), 0.0f);
        savedWhileAway = stateOf (processor);
    }

    EXPECT_EQ (savedWhileAway, original) << "the session saved while the drive was away holds what it held";

    ASSERT_TRUE (away.moveFileTo (sample));

    BatterixAudioProcessor processor;
    processor.setStateInformation (savedWhileAway.getData(), (int) savedWhileAway.getSize());
    EXPECT_FALSE (processor.isPadSampleMissing (2));
    // Exact equality: the restored sample and parameters render the same peak as before.
    EXPECT_EQ (hitPeak (processor, 2), originalPeak) << "the pad plays as it did before the drive went away";
    EXPECT_EQ (stateOf (processor), original);
}

TEST_F (MissingSample, AKitSavedWhileASampleIsAwayKeepsBothPathsAndAHostStateOnlyTheFullOne)
{
    const auto kitFolder = temp / "kits";
    const auto kitSample = kitFolder.getChildFile ("samples/hat.wav");
    writeTone (kitSample, 0.05f);
    const auto kit = kitFolder.getChildFile ("rock.bxkt");

    {
        BatterixAudioProcessor processor;
        ASSERT_TRUE (processor.loadPadSample (7, kitSample.getFullPathName(), "hat"));
        ASSERT_TRUE (processor.saveDrumKit (kit));
    }

    const auto savedBefore = savedPad (kit, 7);
    // The kit stores the sample path relative to the kit file's folder as well as the full path.
    ASSERT_EQ (savedBefore[PadsTreeIds::padFileRel].toString(), "samples/hat.wav");
    const auto kitTextBefore = kit.loadFileAsString();
    ASSERT_TRUE (kitSample.moveFileTo (away));

    BatterixAudioProcessor processor;
    ASSERT_TRUE (processor.loadDrumKit (kit));
    EXPECT_TRUE (processor.isPadSampleMissing (7));
    // The loaded record keeps both paths even though the file cannot be found.
    EXPECT_EQ (padRecord (processor, 7), (PadRecord { "hat", false, kitSample.getFullPathName(), "samples/hat.wav" }));

    ASSERT_TRUE (processor.saveDrumKit (kit));
    EXPECT_EQ (kit.loadFileAsString(), kitTextBefore) << "saved over itself, the kit is the same file";

    const auto hostState = stateOf (processor);
    EXPECT_EQ (statePad (hostState, 7)[PadsTreeIds::padFile].toString(), kitSample.getFullPathName());
    EXPECT_EQ (statePad (hostState, 7)[PadsTreeIds::padFileRel].toString(), "") << "host states keep full paths only";

    ASSERT_TRUE (away.moveFileTo (kitSample));
    // Loading the kit again once the file is back finds the sample.
    ASSERT_TRUE (processor.loadDrumKit (kit));
    EXPECT_FALSE (processor.isPadSampleMissing (7));
    EXPECT_GT (hitPeak (processor, 7), 0.1f);
}

TEST_F (MissingSample, AnUnreadableSampleReplacesThePadsOldSoundAndKeepsItsPath)
{
    writeTone (sample, 0.03f);
    const auto text = temp / "notes.wav";
    ASSERT_TRUE (text.replaceWithText ("not audio at all"));

    BatterixAudioProcessor source;
    // The state names a file that exists but holds text, so the restore fails to read it rather
    // than failing to find it.
    setPadRecord (source, 0, { "kick", false, text.getFullPathName(), {} });
    const auto state = stateOf (source);

    BatterixAudioProcessor processor;
    ASSERT_TRUE (processor.loadPadSample (0, sample.getFullPathName(), "snare"));
    // The restore goes over a pad that already plays the snare.
    processor.setStateInformation (state.getData(), (int) state.getSize());

    ASSERT_EQ (dialogs.warnings.size(), 1);
    EXPECT_EQ (dialogs.warnings[0].message, "Unsupported sample format!");
    EXPECT_TRUE (processor.isPadSampleMissing (0));
    EXPECT_EQ (hitPeak (processor, 0), 0.0f) << "the sound the state replaced is gone";
    // The unread path is still saved, so the state round-trips unchanged.
    EXPECT_EQ (stateOf (processor), state);
}

TEST_F (MissingSample, LoadSampleReplacesAMissingSampleAndClearPadForgetsIt)
{
    writeTone (sample, 0.03f);
    const auto other = temp / "other.wav";
    writeTone (other, 0.07f);

    BatterixAudioProcessor source;
    // Paths that do not exist, so loading the kit marks both pads as missing.
    setPadRecord (source, 4, { "gone", false, "/nowhere/gone.wav", {} });
    setPadRecord (source, 5, { "gone too", false, "/nowhere/gone too.wav", {} });
    const auto kit = temp / "kit.bxkt";
    ASSERT_TRUE (source.saveDrumKit (kit));

    BatterixAudioProcessor processor;
    ASSERT_TRUE (processor.loadDrumKit (kit));
    ASSERT_TRUE (processor.isPadSampleMissing (4));
    ASSERT_TRUE (processor.isPadSampleMissing (5));

    // The new sample's name is taken because the missing pad's name is not custom.
    ASSERT_TRUE (processor.loadPadSample (4, other.getFullPathName(), "other"));
    EXPECT_FALSE (processor.isPadSampleMissing (4));
    EXPECT_EQ (padRecord (processor, 4), (PadRecord { "other", false, other.getFullPathName(), {} }));

    processor.clearPad (5);
    EXPECT_FALSE (processor.isPadSampleMissing (5));
    EXPECT_EQ (padRecord (processor, 5), (PadRecord { {}, false, {}, {} }));
}
