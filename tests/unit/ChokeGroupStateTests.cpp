/*
 * Tests how pad choke groups are stored and reported: the chokeGroup pad-tree property read and
 * written by readChokeGroup and writeChokeGroup, its place in host states and kit files, and the
 * notices a processor sends its host when groups change. Most tests build a kit with
 * makeGroupedKit and pass it through saveState/restoreState or saveDrumKit/loadDrumKit. They then
 * compare the groups with groupsOf and the sound with renderChoke. HostNotices listens to one
 * processor for its whole lifetime; takeStateChanges resets its count, so each check sees only the
 * calls since the previous one. Each test installs ScriptedUserDialogs through ScopedUserDialogs
 * and checks the warnings it collected.
 */
#include "StateTestHelpers.h"
#include "state/UserDialogs.h"

#include <utility>

using namespace state_tests;

// Choke groups as the pad tree, host states and kit files carry them.
namespace
{
    // What a host hears of the instrument: parameter changes, and changes of the state
    // that no parameter carries.
    struct HostNotices final : juce::AudioProcessorListener
    {
        // Registers in the constructor and unregisters in the destructor, so the processor must
        // outlive this object, and only notices sent between the two are counted.
        explicit HostNotices (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~HostNotices() override { processor.removeListener (this); }

        // Counts every parameter change; the tests expect this to stay zero because choke groups
        // are not parameters.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Only notices flagged as non-parameter state changes are counted; other
            // audioProcessorChanged notices, such as latency or program changes, are ignored.
            if (details.nonParameterStateChanged)
                ++stateChanges;
        }

        // Returns the count since the last call and resets it to zero, so each EXPECT sees only
        // the calls made after the previous one.
        int takeStateChanges() { return std::exchange (stateChanges, 0); }

        juce::AudioProcessor& processor;
        int parameterChanges = 0, stateChanges = 0;
    };

    // Reads every pad's group in index order, so a whole kit can be compared with a single vector
    // equality.
    std::vector<int> groupsOf (const BatterixAudioProcessor& processor)
    {
        std::vector<int> groups;
        for (int pad = 0; pad < numPads; ++pad)
            groups.push_back (processor.getPadChokeGroup (pad));
        return groups;
    }

    // Every pad loaded, pads 1 and 2 in group 3 on different buses, pad 3 in group 16.
    void makeGroupedKit (BatterixAudioProcessor& processor, const testing_support::TempFolder& temp)
    {
        for (int pad = 0; pad < numPads; ++pad)
        {
            // Each pad gets its own 12000-sample file named "s<pad>.wav"; the missing-sample test
            // deletes one of these by name.
            const auto file = writeSample (temp / ("s" + juce::String (pad) + ".wav"), pad, 12000);
            EXPECT_TRUE (processor.loadPadSample (pad, file.getFullPathName(), "s" + juce::String (pad)));
        }

        // Moves pad index 1 to another output with the normalised value 4/15; the render check
        // hears it on channel 8, the first channel of Output 5, while pad index 0 stays on Output
        // 1.
        param (processor, PadParameter::outChannel, 1).setValueNotifyingHost (4.0f / 15.0f);
        // Pad indices 0 and 1 share group 3, and pad 2 is alone in group 16, the top of the range.
        // This covers both a shared group and the highest value on save and restore.
        processor.setPadChokeGroup (0, 3);
        processor.setPadChokeGroup (1, 3);
        processor.setPadChokeGroup (2, 16);
    }

    // Pad 1 hit, then pad 2 of its group 300 samples later; output 1 and output 5.
    juce::AudioBuffer<float> renderChoke (BatterixAudioProcessor& processor)
    {
        // Prepares at 48 kHz with blocks of 256, the block size the loop below uses.
        processor.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> result (processor.getTotalNumOutputChannels(), 4096);

        for (int start = 0; start < 4096; start += 256)
        {
            // Each block is a view onto 256 samples of result starting at start, so processBlock
            // writes straight into the returned buffer and nothing needs copying back.
            juce::AudioBuffer<float> block (result.getArrayOfWritePointers(), result.getNumChannels(), start, 256);
            juce::MidiBuffer midi;
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 10);
            if (start == 256)
                midi.addEvent (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 127), 54);
            processor.processBlock (block, midi);
        }

        return result;
    }

    juce::String attributeNames (const juce::XmlElement& element)
    {
        juce::StringArray names;
        for (int i = 0; i < element.getNumAttributes(); ++i)
            names.add (element.getAttributeName (i));
        return names.joinIntoString (" ");
    }

    // The attribute names every pad element carries without a group, in saved order; a grouped pad
    // must show these followed by " chokeGroup".
    const juce::String padAttributes { "padText padCustomText padFile padFileRel" };
}

TEST (ChokeGroupState, TheAttributeIsAWholeNumberFromZeroToSixteenElseNone)
{
    struct Case { const char* text; int group; };
    // Each case pairs stored text with the group readChokeGroup must return. Only plain decimal
    // digits worth 0 to 16 are read, and leading zeros are allowed. Signs, spaces, fractions,
    // exponents, hex, words and a number too large for an int all give 0.
    const Case cases[] = {
        { "1", 1 }, { "16", 16 }, { "9", 9 }, { "0", 0 }, { "016", 16 }, { "0003", 3 },
        { "", 0 }, { "17", 0 }, { "100", 0 }, { "-1", 0 }, { "+3", 0 }, { "2.5", 0 }, { "3.0", 0 },
        { " 3", 0 }, { "3 ", 0 }, { "1e1", 0 }, { "0x3", 0 }, { "three", 0 }, { "99999999999999999999", 0 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree pad ("padData1");
        pad.setProperty (PadsTreeIds::chokeGroup, juce::String (c.text), nullptr);
        EXPECT_EQ (readChokeGroup (pad), c.group) << "\"" << c.text << "\"";
    }

    // A missing property and an invalid tree both read as 0, so callers need no check before
    // reading.
    EXPECT_EQ (readChokeGroup (juce::ValueTree ("padData1")), 0) << "absent";
    EXPECT_EQ (readChokeGroup (juce::ValueTree()), 0) << "no pad at all";

    // Written after the pad's other properties; none leaves the pad as it was before groups.
    auto pad = createPadsTree().getChild (4);
    // Child 4 of a fresh pads tree has no group; writing 12 must add chokeGroup as its last
    // property, holding the plain text "12".
    writeChokeGroup (pad, 12);
    EXPECT_EQ (pad.getPropertyName (pad.getNumProperties() - 1), PadsTreeIds::chokeGroup);
    EXPECT_EQ (pad[PadsTreeIds::chokeGroup].toString(), "12");

    // 0, 17 and -4 all count as no group. Writing one of them after 12 must remove the property,
    // leaving the pad equivalent to a fresh one rather than holding "0".
    for (const int none : { 0, 17, -4 })
    {
        writeChokeGroup (pad, 12);
        writeChokeGroup (pad, none);
        EXPECT_TRUE (pad.isEquivalentTo (createPadsTree().getChild (4))) << none;
    }
}

TEST (ChokeGroupState, HostStatesAndKitsCarryTheGroupsAfterThePadsAttributes)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor original;
    makeGroupedKit (original, temp);
    const auto state = saveState (original);

    // The state's pads: groups appended after the attributes they always had.
    const auto xml = juce::parseXML (stateText (state));
    ASSERT_NE (xml, nullptr);
    const auto* pads = xml->getChildByName ("Batterix")->getChildByName ("padsData");
    ASSERT_NE (pads, nullptr);
    // The first pad's attributes must be the usual ones in their usual order, followed by
    // chokeGroup and nothing else.
    EXPECT_EQ (attributeNames (*pads->getChildElement (0)), padAttributes + " chokeGroup");
    EXPECT_EQ (pads->getChildElement (0)->getStringAttribute ("chokeGroup"), "3");
    EXPECT_EQ (pads->getChildElement (2)->getStringAttribute ("chokeGroup"), "16");
    // Pad index 3 has no group, so its element must carry exactly the attributes it had before
    // groups.
    EXPECT_EQ (attributeNames (*pads->getChildElement (3)), padAttributes) << "a pad in no group";
    // PARAMETERS keeps 240 children, the same count the notice test checks on getParameters, so
    // groups add no parameter.
    EXPECT_EQ (xml->getChildByName ("Batterix")->getChildByName ("PARAMETERS")->getNumChildElements(), 240);

    const std::vector<int> expected { 3, 3, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    BatterixAudioProcessor restored;
    // Pad 5 is given group 7 before the restore, and the expected vector holds 0 there. The
    // restore must therefore clear groups the state lacks, not only set the ones it holds.
    restored.setPadChokeGroup (5, 7); // a restored state decides every pad's group
    restoreState (restored, state);
    EXPECT_EQ (groupsOf (restored), expected);
    // Saving the restored processor must reproduce the original state exactly, so a
    // restore-and-save round trip leaves the host's data unchanged.
    EXPECT_EQ (saveState (restored), state) << "byte for byte";

    // Both processors render the same two hits; identical buffers show that the restored groups
    // and routing behave like the original's.
    const auto a = renderChoke (original), b = renderChoke (restored);
    EXPECT_TRUE (buffersIdentical (a, b));
    // Channel 0 must be silent from sample 410 to 1410, starting 100 samples after the second hit
    // at 310. The first pad was choked even though the hitting pad plays on another output.
    EXPECT_EQ (a.getMagnitude (0, 310 + 100, 1000), 0.0f) << "pad 1 choked by pad 2 on another bus";
    // Channel 8 is Output 5's first channel; its level after sample 310 shows that the choking pad
    // itself sounds.
    EXPECT_GT (a.getMagnitude (8, 310, 1000), 0.1f) << "pad 2 plays on Output 5";

    // The same through a kit file.
    const auto kit = temp / "grouped.bxkt";
    ASSERT_TRUE (original.saveDrumKit (kit));
    const auto kitXml = juce::parseXML (kit);
    ASSERT_NE (kitXml, nullptr);
    const auto* kitPad3 = kitXml->getChildByName ("padsData")->getChildElement (2);
    // In the kit file, as in the state, chokeGroup is the last attribute of a grouped pad.
    EXPECT_EQ (kitPad3->getAttributeName (kitPad3->getNumAttributes() - 1), "chokeGroup");
    EXPECT_EQ (kitPad3->getStringAttribute ("chokeGroup"), "16");

    BatterixAudioProcessor fromKit;
    // As with the state, a group set before loading must be replaced by the kit's groups.
    fromKit.setPadChokeGroup (5, 7);
    ASSERT_TRUE (fromKit.loadDrumKit (kit));
    EXPECT_EQ (groupsOf (fromKit), expected);
    EXPECT_TRUE (buffersIdentical (renderChoke (fromKit), a));
    // None of the saves, loads or renders may raise a warning through the scripted dialogs.
    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

TEST (ChokeGroupState, OldStatesAndKitsLoadWithNoGroupAndSaveAsBefore)
{
    writeFixtureSamples();
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    const std::vector<int> none (numPads, 0);

    juce::MemoryBlock goldenState;
    fixtureFolder().getChildFile ("golden-state.bin").loadFileAsData (goldenState);
    const auto goldenKit = fixtureFolder().getChildFile ("golden-kit.bxkt");

    BatterixAudioProcessor processor;
    // Every pad starts in a group from 1 to 16, so restoring a state without groups must visibly
    // reset each one to 0.
    for (int pad = 0; pad < numPads; ++pad)
        processor.setPadChokeGroup (pad, pad + 1);

    restoreState (processor, goldenState);
    EXPECT_EQ (groupsOf (processor), none);
    // The restored golden state must save back byte for byte, so a state written without groups
    // round-trips unchanged.
    EXPECT_EQ (saveState (processor), goldenState);

    // Groups 16 down to 1 this time, again so that loading the kit has something to clear.
    for (int pad = 0; pad < numPads; ++pad)
        processor.setPadChokeGroup (pad, 16 - pad);

    ASSERT_TRUE (processor.loadDrumKit (goldenKit));
    EXPECT_EQ (groupsOf (processor), none);
    // "again.bxkt" is compared below with a kit saved by a processor that never had a group set.
    ASSERT_TRUE (processor.saveDrumKit (temp / "again.bxkt"));

    // Saved as an instance that never had groups saves it (kits now carry paths relative
    // to where they are saved, so the comparison is with the same folder).
    BatterixAudioProcessor neverGrouped;
    ASSERT_TRUE (neverGrouped.loadDrumKit (goldenKit));
    ASSERT_TRUE (neverGrouped.saveDrumKit (temp / "plain.bxkt"));
    // Both kits are saved in temp, so their relative paths match; any difference would come from
    // leftover group data.
    EXPECT_EQ ((temp / "again.bxkt").loadFileAsString(), (temp / "plain.bxkt").loadFileAsString());

    // A fresh instance writes exactly what it wrote before groups existed.
    BatterixAudioProcessor fresh;
    // A default processor's state text must equal the default-state.xml fixture exactly, with no
    // chokeGroup attribute anywhere.
    EXPECT_EQ (stateText (saveState (fresh)), fixtureFolder().getChildFile ("default-state.xml").loadFileAsString());
    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

TEST (ChokeGroupState, BadValuesInAStateCountAsNoneAndAreNotSavedAgain)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor original;
    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto file = writeSample (temp / ("s" + juce::String (pad) + ".wav"), pad);
        ASSERT_TRUE (original.loadPadSample (pad, file.getFullPathName(), "s"));
    }

    const auto clean = stateText (saveState (original));

    // One value per pad, as a hand-edited or damaged file might hold them.
    const char* values[] = { "17", "-1", "2.5", "", "abc", " 3", "0", "3", "016", "1e1", "07", "99999999999",
                             "16", "0x10", "4 ", "\xc3\xa9" };
    // The expected group for each value above, pad by pad. "3" reads as 3, "016" and "16" as 16,
    // and "07" as 7; everything else, "0" included, means no group.
    const int groups[] = { 0, 0, 0, 0, 0, 0, 0, 3, 16, 0, 7, 0, 16, 0, 0, 0 };

    auto xml = juce::parseXML (clean);
    ASSERT_NE (xml, nullptr);
    auto* pads = xml->getChildByName ("Batterix")->getChildByName ("padsData");
    for (int pad = 0; pad < numPads; ++pad)
        pads->getChildElement (pad)->setAttribute ("chokeGroup", juce::String::fromUTF8 (values[pad]));

    BatterixAudioProcessor restored;
    // The edited XML is written on one line and wrapped back into host-state data, so the bad
    // values reach restoreState the way a saved state would.
    restoreState (restored, wrapXmlText (xml->toString (juce::XmlElement::TextFormat().singleLine())));
    // Unreadable values are dropped silently, without a warning.
    EXPECT_TRUE (dialogs.warnings.isEmpty());

    for (int pad = 0; pad < numPads; ++pad)
        EXPECT_EQ (restored.getPadChokeGroup (pad), groups[pad]) << "\"" << values[pad] << "\"";

    // Saved again, a pad carries its group as a plain number, or nothing.
    const auto saved = juce::parseXML (stateText (saveState (restored)));
    ASSERT_NE (saved, nullptr);
    const auto* savedPads = saved->getChildByName ("Batterix")->getChildByName ("padsData");
    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto* child = savedPads->getChildElement (pad);
        // On saving, a pad whose value was read as none must have no chokeGroup attribute, and the
        // others only the plain number, so "016" is saved as "16" and "07" as "7".
        if (groups[pad] == 0)
            EXPECT_FALSE (child->hasAttribute ("chokeGroup")) << pad;
        else
            EXPECT_EQ (child->getStringAttribute ("chokeGroup"), juce::String (groups[pad])) << pad;
    }
}

TEST (ChokeGroupState, ClearPadAndNewKitResetGroupsAndTheHostHearsOfEveryChange)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor processor;
    makeGroupedKit (processor, temp);
    const auto groupedState = saveState (processor);
    const auto kit = temp / "grouped.bxkt";
    ASSERT_TRUE (processor.saveDrumKit (kit));

    // Created after the kit is built and saved, so the notices from that setup are not counted.
    HostNotices notices (processor);

    // A change is one notice and no parameter change; setting what is there is none.
    processor.setPadChokeGroup (4, 8);
    EXPECT_EQ (notices.takeStateChanges(), 1);
    processor.setPadChokeGroup (4, 8);
    EXPECT_EQ (notices.takeStateChanges(), 0);
    // 40 is out of range and is stored as 0. Pad 4 held 8, so this still changes the pad and sends
    // one notice.
    processor.setPadChokeGroup (4, 40); // out of range: none
    EXPECT_EQ (processor.getPadChokeGroup (4), 0);
    EXPECT_EQ (notices.takeStateChanges(), 1);
    // Pad indices 16 and -1 lie outside the pads; both calls are ignored and send nothing.
    processor.setPadChokeGroup (16, 3); // no such pad
    processor.setPadChokeGroup (-1, 3);
    EXPECT_EQ (notices.takeStateChanges(), 0);
    EXPECT_EQ (notices.parameterChanges, 0);
    // No group change made a parameter change, and the parameter list stays at 240.
    EXPECT_EQ (processor.getParameters().size(), 240);

    // Clear Pad takes the pad out of its group.
    processor.clearPad (0);
    EXPECT_EQ (processor.getPadChokeGroup (0), 0);
    // Clearing removes the chokeGroup property from the pad tree rather than leaving a 0 there.
    EXPECT_FALSE (getPadChild (processor.padsTree, 0).hasProperty (PadsTreeIds::chokeGroup));
    EXPECT_EQ (notices.takeStateChanges(), 1);
    // Pad 5 had no group, so clearing it sends no notice.
    processor.clearPad (5); // in no group
    EXPECT_EQ (notices.takeStateChanges(), 0);

    // New DrumKit: every pad in none, one notice.
    processor.newDrumKit();
    EXPECT_EQ (groupsOf (processor), std::vector<int> (numPads, 0));
    EXPECT_EQ (notices.takeStateChanges(), 1);
    // A second New DrumKit finds every pad already in no group and sends no notice.
    processor.newDrumKit();
    EXPECT_EQ (notices.takeStateChanges(), 0);

    // A kit the user loads changes the session; a state the host restores does not.
    ASSERT_TRUE (processor.loadDrumKit (kit));
    EXPECT_EQ (processor.getPadChokeGroup (2), 16);
    // Loading a kit sends the host one non-parameter state notice.
    EXPECT_EQ (notices.takeStateChanges(), 1);

    processor.newDrumKit();
    // Discards the notice from newDrumKit, so the next count covers restoreState alone.
    notices.takeStateChanges();
    restoreState (processor, groupedState);
    EXPECT_EQ (processor.getPadChokeGroup (2), 16);
    // A restore sends no notice, even though pad 2's group changes from 0 to 16.
    EXPECT_EQ (notices.takeStateChanges(), 0);
    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

TEST (ChokeGroupState, APadWhoseSampleIsMissingIsRestoredSilentAndKeepsItsGroup)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor original;
    makeGroupedKit (original, temp);
    const auto state = saveState (original);
    (temp / "s1.wav").deleteFile();

    // s1.wav, the second pad's sample, was deleted after the save, so this restore finds that file
    // missing.
    BatterixAudioProcessor restored;
    restoreState (restored, state);
    // The missing file produces exactly one warning.
    EXPECT_EQ (dialogs.warnings.size(), 1);
    EXPECT_EQ (restored.getPadChokeGroup (0), 3);
    // The pad whose sample is missing still keeps group 3.
    EXPECT_EQ (restored.getPadChokeGroup (1), 3) << "kept like its parameters";
    EXPECT_TRUE (restored.isPadSampleMissing (1)) << "silent, its path kept for when the file is back";
    EXPECT_EQ (restored.getPadChokeGroup (2), 16);
}
