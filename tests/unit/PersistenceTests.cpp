#include "StateTestHelpers.h"
#include "state/UserDialogs.h"


using namespace state_tests;

// Nothing is lost however often the instrument is saved and restored, and a kit
// save that fails half-way leaves the previous kit file as it was.
namespace
{
    // Samples on every other pad, their parameters at arbitrary values and their ends,
    // a name of the user's own with characters XML must escape.
    void scramble (BatterixAudioProcessor& processor, const testing_support::TempFolder& temp, int seed)
    {
        juce::Random random (seed);

        for (int pad = 0; pad < numPads; pad += 2)
        {
            const auto file = temp / ("tone" + juce::String (pad) + ".wav");
            if (! file.existsAsFile())
                testing_support::writeWav (file, testing_support::makeBuffer (1 + pad % 2, 500 + 100 * pad, [pad] (int, int i)
                {
                    return 0.5f * std::sin (0.03f * (float) (i * (pad + 1)));
                }), 44100.0);
            ASSERT_TRUE (processor.loadPadSample (pad, file.getFullPathName(), "tone"));
        }

        // Every pad carries values of its own, the empty ones too: a restore empties
        // them but keeps their parameters.
        for (int pad = 0; pad < numPads; ++pad)
        {
            for (const auto& kind : padParameterKinds)
            {
                const auto choice = random.nextInt (8);
                param (processor, kind.kind, pad).setValueNotifyingHost (choice == 0 ? 0.0f
                                                                         : choice == 1 ? 1.0f
                                                                                       : random.nextFloat());
            }
        }

        auto named = getPadChild (processor.padsTree, 4);
        named.setProperty (PadsTreeIds::padText, juce::String (juce::CharPointer_UTF8 ("Kick \xe2\x80\x94 \"<&>\" \t  ")), nullptr);
        named.setProperty (PadsTreeIds::padCustomText, true, nullptr);
        processor.settings.setActivePad (9);
        processor.settings.setLoadedDrumKitName (juce::String (juce::CharPointer_UTF8 ("K\xc3\xb6rper & <Seele>")));
    }

    juce::MemoryBlock fileBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

}

TEST (Persistence, AStateSavedAndRestoredAnyNumberOfTimesStaysIdentical)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    for (int seed = 1; seed <= 3; ++seed)
    {
        BatterixAudioProcessor original;
        scramble (original, temp, seed);
        const auto first = saveState (original);

        // Into fresh instances, one after the other, and back into the same one.
        auto state = first;
        for (int round = 0; round < 4; ++round)
        {
            BatterixAudioProcessor next;
            next.setStateInformation (state.getData(), (int) state.getSize());
            const auto again = saveState (next);
            EXPECT_EQ (stateText (again), stateText (first)) << "seed " << seed << ", round " << round;
            EXPECT_EQ (again, first) << "seed " << seed << ", round " << round;
            state = again;
        }

        for (int round = 0; round < 4; ++round)
        {
            original.setStateInformation (state.getData(), (int) state.getSize());
            EXPECT_EQ (stateText (saveState (original)), stateText (first)) << "seed " << seed << ", same instance, round " << round;
        }
    }

    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

TEST (Persistence, AKitSavedAndLoadedAnyNumberOfTimesStaysIdentical)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor original;
    scramble (original, temp, 4);
    ASSERT_TRUE (original.saveDrumKit (temp / "first.bxkt"));
    const auto first = fileBytes (temp / "first.bxkt");
    const auto values = parameterValues (original);

    auto kit = temp / "first.bxkt";
    for (int round = 0; round < 5; ++round)
    {
        BatterixAudioProcessor next;
        ASSERT_TRUE (next.loadDrumKit (kit));
        EXPECT_EQ (parameterValues (next), values) << "round " << round;

        kit = temp / ("kit" + juce::String (round) + ".bxkt");
        ASSERT_TRUE (next.saveDrumKit (kit));
        EXPECT_EQ (fileBytes (kit), first) << "round " << round;
    }

    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

TEST (Persistence, AKitSaveThatRunsOutOfSpaceLeavesThePreviousFileIntact)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor processor;
    scramble (processor, temp, 5);

    const auto kit = temp / "kit.bxkt";
    kit.replaceWithText ("the previous kit");

    {
        // A kit is some 20 kB: the disk is full after 4 kB of it.
        testing_support::ScopedFileSizeLimit limit (4096);
        EXPECT_FALSE (processor.saveDrumKit (kit));
    }

    EXPECT_EQ (kit.loadFileAsString(), "the previous kit");
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles, "*.bxkt*"), 1) << "no temporary file left";
    ASSERT_EQ (dialogs.warnings.size(), 1);
    EXPECT_EQ (dialogs.warnings[0].message, "Could not save the drum kit file!");

    // With room again, the same save goes through.
    EXPECT_TRUE (processor.saveDrumKit (kit));
    EXPECT_TRUE (kit.loadFileAsString().startsWith ("<?xml"));
}
