/*
 * Tests how a processor's pads tree and parameters change when a sample is loaded into a pad or a
 * pad is cleared. ChangeLog listens to both the pads tree and the processor's host notifications
 * and writes them into one list, so a test can check what changed and in what order. The first
 * test fixes the tree's shape and property order. The loading tests check naming and what a failed
 * load leaves alone. The clearing tests check that the tree is emptied before the parameters
 * reset, and that the solo state is brought up to date.
 */
#include "StateTestHelpers.h"
#include "state/UserDialogs.h"

using namespace state_tests;

namespace
{
    // One log of the pad tree's property changes and the host's parameter notifications,
    // in the order they happen.
    struct ChangeLog final : juce::ValueTree::Listener, juce::AudioProcessorListener
    {
        // Registers on padsTree and on the processor. The destructor removes both in reverse
        // order, so a log must not outlive the processor it watches.
        explicit ChangeLog (BatterixAudioProcessor& p) : processor (p)
        {
            processor.padsTree.addListener (this);
            processor.addListener (this);
        }

        ~ChangeLog() override
        {
            processor.removeListener (this);
            processor.padsTree.removeListener (this);
        }

        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            // Records the child's type and the property, for example padData4.padText for pad
            // index 3; only property changes are logged.
            entries.add (tree.getType().toString() + "." + property.toString());
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            // The static_cast requires each parameter to be a RangedAudioParameter, whose paramID
            // is what gets logged.
            entries.add (static_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->paramID);
        }

        // Other processor changes are ignored, so only parameter notifications reach the log.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        BatterixAudioProcessor& processor;
        juce::StringArray entries;
    };

    // The order in which clearPad is expected to notify a pad's parameters. Each base name plus
    // the pad index forms the ID, for example Vol5.
    const char* const clearedParameterOrder[] = { "Vol", "Pan", "Pitch", "LP", "HP", "isMute", "isSolo", "outChannel",
                                                  "Attack", "Hold", "Decay", "isEnvAHD", "sampleStart", "sampleEnd", "velToAmp" };
}

TEST (PadsTree, HasSixteenChildrenWithTheirPropertiesInSavedOrder)
{
    BatterixAudioProcessor processor;
    const auto& tree = processor.padsTree;

    EXPECT_EQ (tree.getType().toString(), "padsData");
    EXPECT_EQ (tree.getNumProperties(), 0);
    ASSERT_EQ (tree.getNumChildren(), 16);

    for (int i = 0; i < 16; ++i)
    {
        const auto child = tree.getChild (i);
        EXPECT_EQ (child.getType().toString(), "padData" + juce::String (i + 1));
        EXPECT_EQ (getPadChild (tree, i), child);

        // Exactly four properties in this order, which is also the attribute order in the saved
        // XML, as the last check shows.
        ASSERT_EQ (child.getNumProperties(), 4);
        EXPECT_EQ (child.getPropertyName (0).toString(), "padText");
        EXPECT_EQ (child.getPropertyName (1).toString(), "padCustomText");
        EXPECT_EQ (child.getPropertyName (2).toString(), "padFile");
        EXPECT_EQ (child.getPropertyName (3).toString(), "padFileRel");
        // padCustomText is a bool even on an empty pad, which is why it saves as 0.
        EXPECT_TRUE (child[PadsTreeIds::padCustomText].isBool());
        EXPECT_EQ (padRecord (processor, i), PadRecord {});
    }

    // Child 9 is named padData10, because child names count from 1.
    EXPECT_EQ (tree.getChild (9).createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<padData10 padText=\"\" padCustomText=\"0\" padFile=\"\" padFileRel=\"\"/>");
}

TEST (PadLoading, NamesThePadUnlessTheUserNamedIt)
{
    testing_support::TempFolder temp;
    const auto kick = writeSample (temp / "Kick 01.wav", 1);
    const auto snare = writeSample (temp / "snare.wav", 2);

    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    BatterixAudioProcessor processor;
    ChangeLog log (processor);

    ASSERT_TRUE (processor.loadPadSample (3, kick.getFullPathName(), "Kick 01"));
    EXPECT_EQ (padRecord (processor, 3), (PadRecord { "Kick 01", false, kick.getFullPathName(), {} }));
    EXPECT_TRUE (padHasSound (processor, 3));
    // A first load sets the name and the file. No padCustomText change is logged because it is
    // already false.
    EXPECT_EQ (log.entries, juce::StringArray ({ "padData4.padText", "padData4.padFile" }));

    // The edit panel's rename.
    auto child = getPadChild (processor.padsTree, 3);
    child.setProperty (PadsTreeIds::padText, "My kick", nullptr);
    child.setProperty (PadsTreeIds::padCustomText, true, nullptr);
    log.entries.clear();

    // With padCustomText true, the load keeps the user's name and only padFile changes.
    ASSERT_TRUE (processor.loadPadSample (3, snare.getFullPathName(), "snare"));
    EXPECT_EQ (padRecord (processor, 3), (PadRecord { "My kick", true, snare.getFullPathName(), {} }));
    EXPECT_EQ (log.entries, juce::StringArray ({ "padData4.padFile" }));

    EXPECT_TRUE (dialogs.warnings.isEmpty());
    for (int pad = 0; pad < 16; ++pad)
    {
        if (pad != 3)
        {
            EXPECT_EQ (padRecord (processor, pad), PadRecord {}) << pad;
        }
    }
}

TEST (PadLoading, AFileWithoutAReaderWarnsOnceAndChangesNothing)
{
    testing_support::TempFolder temp;
    const auto good = writeSample (temp / "good.wav", 3);
    const auto textAsWav = temp / "notes.wav";
    textAsWav.replaceWithText ("this is not audio\n");
    (temp / "folder.wav").createDirectory();

    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    BatterixAudioProcessor processor;

    // A valid first load and non-default parameters give the failing cases something to leave
    // untouched.
    const auto loaded = processor.loadPadSample (7, good.getFullPathName(), "good");
    EXPECT_TRUE (loaded) << "a readable WAV loads";
    setNonDefaultParameters (processor, 7);
    const auto before = padRecord (processor, 7);
    const auto valuesBefore = parameterValues (processor);

    struct Case { const char* name; juce::String path; };
    const Case cases[] = {
        { "text file named .wav", textAsWav.getFullPathName() },
        { "missing file", (temp / "missing.wav").getFullPathName() },
        { "folder", (temp / "folder.wav").getFullPathName() },
        { "relative path", "good.wav" },
        { "empty path", {} },
    };

    for (const auto& c : cases)
    {
        // Cleared for each case, so exactly one warning per failing load is counted.
        dialogs.warnings.clear();
        EXPECT_FALSE (processor.loadPadSample (7, c.path, "other")) << c.name;

        ASSERT_EQ (dialogs.warnings.size(), 1) << c.name;
        EXPECT_EQ (dialogs.warnings[0].title, "Warning!");
        EXPECT_EQ (dialogs.warnings[0].message, "Unsupported sample format!");
        EXPECT_EQ (padRecord (processor, 7), before) << c.name;
        EXPECT_EQ (padHasSound (processor, 7), loaded) << c.name << ": the old sample stays";
        EXPECT_EQ (parameterValues (processor), valuesBefore) << c.name;
    }
}

TEST (PadClearing, EmptiesTheTreeThenResetsTheParametersInOrderNotifyingTheHost)
{
    BatterixAudioProcessor processor;
    setNonDefaultParameters (processor, 5);
    setNonDefaultParameters (processor, 6);
    setPadRecord (processor, 5, { "My pad", true, "/samples/a.wav", {} });
    const auto pad6Before = parameterValues (processor);

    ChangeLog log (processor);
    processor.clearPad (5);

    // Tree properties are emptied first, then the fifteen parameters in clearedParameterOrder.
    // Index 5 is padData6 in the tree but has the suffix 5 in parameter IDs.
    juce::StringArray expected { "padData6.padText", "padData6.padCustomText", "padData6.padFile" };
    for (auto* base : clearedParameterOrder)
        expected.add (juce::String (base) + "5");
    EXPECT_EQ (log.entries, expected);

    EXPECT_EQ (padRecord (processor, 5), PadRecord {});
    EXPECT_TRUE (getPadChild (processor.padsTree, 5)[PadsTreeIds::padCustomText].isBool());
    EXPECT_FALSE (padHasSound (processor, 5));
    expectDefaultParameters (processor, 5);

    const auto after = parameterValues (processor);
    // Pad 6's values are compared with those from before the clear, so only pad 5 may have been
    // reset.
    for (const auto& kind : padParameterKinds)
        EXPECT_EQ (after.at (padParameterId (kind.kind, 6)), pad6Before.at (padParameterId (kind.kind, 6)))
            << "other pads keep their values";
}

TEST (PadClearing, AnEmptyPadStillNotifiesTheHostForEveryParameter)
{
    BatterixAudioProcessor processor;
    ChangeLog log (processor);
    // Pad 15's record is already empty, so no tree property changes and only the 15 parameter
    // notifications appear.
    processor.clearPad (15);

    juce::StringArray expected;
    for (auto* base : clearedParameterOrder)
        expected.add (juce::String (base) + "15");
    EXPECT_EQ (log.entries, expected) << "no tree change, 15 host notifications";
}

TEST (PadClearing, ForgetsTheCustomNameSoTheNextLoadNamesThePad)
{
    testing_support::TempFolder temp;
    const auto kick = writeSample (temp / "kick.wav", 1);

    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    BatterixAudioProcessor processor;
    // A custom name with no file. Clearing has to reset padCustomText so that the next load names
    // the pad from its sample.
    setPadRecord (processor, 0, { "Mine", true, {}, {} });
    processor.clearPad (0);

    ASSERT_TRUE (processor.loadPadSample (0, kick.getFullPathName(), "kick"));
    EXPECT_EQ (padRecord (processor, 0), (PadRecord { "kick", false, kick.getFullPathName(), {} }));

    processor.clearPad (0);
    EXPECT_EQ (padRecord (processor, 0), PadRecord {});
    EXPECT_FALSE (padHasSound (processor, 0));
}

TEST (PadClearing, ClearingASoloedPadThatNeverHeldASampleLetsTheOtherPadsSoundAgain)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    BatterixAudioProcessor processor;
    ASSERT_TRUE (processor.loadPadSample (0, writeSample (temp / "a.wav", 1).getFullPathName(), "a"));

    // Nothing listens to the solo switch of a pad that never held a sample; the next
    // load, clear or restore brings the solo state up to date.
    param (processor, PadParameter::isSolo, 5).setValueNotifyingHost (1.0f);
    // The solo state is brought up to date here because nothing reacts to this pad's solo switch.
    processor.synthManager.updateSoloState();
    // Pad 0 is silenced because another pad is soloed.
    ASSERT_TRUE (processor.synthManager[0].isSilenced());

    // Clearing pad 5 resets its isSolo and brings the solo state up to date, so pad 0 sounds
    // again.
    processor.clearPad (5);
    EXPECT_FALSE (processor.synthManager[0].isSilenced());
}
