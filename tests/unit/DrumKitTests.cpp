/*
 * Tests saving, loading and clearing drum kits on the audio processor. They cover the exact XML
 * text of a kit file, a save-and-load round trip that must give back the same bytes, and a fixture
 * kit that must still load. They also cover files that are not kits being turned down, failed
 * writes being reported, and a host asking for state while a kit save is flagged. Each test works
 * in a TempFolder. Tests that load, clear or fail to save install ScriptedUserDialogs through
 * ScopedUserDialogs, so warnings are recorded and counted rather than shown, and they run the
 * message loop briefly before reading a ChangeCounter.
 */
#include "StateTestHelpers.h"
#include "state/KitSamplePaths.h"
#include "state/UserDialogs.h"

#include <thread>

using namespace state_tests;

namespace
{
    // Reads the whole file into a fresh block so two saved kits can be compared byte for byte.
    juce::MemoryBlock fileBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    // Snapshot of everything a kit should carry: every parameter value keyed by string plus one
    // PadRecord per pad. Two processors can then be compared with a single EXPECT_EQ.
    struct PadsAndValues
    {
        explicit PadsAndValues (BatterixAudioProcessor& p) : values (parameterValues (p))
        {
            for (int pad = 0; pad < numPads; ++pad)
                pads.push_back (padRecord (p, pad));
        }

        bool operator== (const PadsAndValues& o) const { return values == o.values && pads == o.pads; }

        // Defined as a friend inside the struct so googletest finds it by argument-dependent
        // lookup and prints a failing comparison as pads then values.
        friend void PrintTo (const PadsAndValues& p, std::ostream* os)
        {
            *os << ::testing::PrintToString (p.pads) << " " << ::testing::PrintToString (p.values);
        }

        std::map<juce::String, float> values;
        std::vector<PadRecord> pads;
    };
}

TEST (DrumKit, IsWrittenAsJuceDefaultXmlText)
{
    testing_support::TempFolder temp;
    BatterixAudioProcessor processor;
    // Long enough that the padData1 line passes 60 characters, which forces the attribute wrap
    // checked below.
    const auto longPath = "/samples/a folder with a rather long name/and another one/kick drum 01.wav";
    // Pad 0 is written to the file as the padData1 element.
    setPadRecord (processor, 0, { "kick drum 01", false, longPath, {} });
    // A non-default editor size that must show up in the host state but never in the kit.
    processor.settings.setEditorSizePercent (150);

    const auto file = temp / "My kit.bxkt";
    ASSERT_TRUE (processor.saveDrumKit (file));
    EXPECT_FALSE (processor.saveKitPending.load());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Batterix FileType=\"DrumKit\">\r\n"
                                  "  <PARAMETERS>\r\n    <PARAM id=\"Attack0\" value=\"0.0\"/>\r\n"))
        << text.substring (0, 200);
    EXPECT_TRUE (text.endsWith ("  </padsData>\r\n</Batterix>\r\n"));
    // Once every CR LF pair is removed, any CR or LF left over would be a line ending of another
    // kind.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "every line ends in CR LF";

    // Attributes move to a new line once a line is past 60 characters.
    EXPECT_TRUE (text.contains (juce::String ("    <padData1 padText=\"kick drum 01\" padCustomText=\"0\" padFile=\"") + longPath
                                + "\"\r\n              padFileRel=\"" + KitSamplePaths::relativePath (juce::File (longPath), temp.folder)
                                + "\"/>\r\n"))
        << text.fromFirstOccurrenceOf ("<padData1", true, false).substring (0, 200);

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Batterix");
    ASSERT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getAttributeName (0), "FileType");
    EXPECT_EQ (xml->getAttributeValue (0), "DrumKit");
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getChildElement (0)->getNumChildElements(), 240);
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "padsData");
    // The kit holds only the two children checked above, so editor settings have nowhere to live
    // in it.
    EXPECT_FALSE (text.contains ("editorSize")) << "no editor settings in a kit";

    // The host's state is untouched by the kit save.
    EXPECT_TRUE (stateText (saveState (processor)).contains ("<FullState editorSize=\"150\""));
}

TEST (DrumKit, SavingAndLoadingReproducesParametersPathsAndNames)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor original;
    for (int pad = 0; pad < numPads; ++pad)
    {
        // A distinct sample file for each pad, so a pad swapped during the round trip would show
        // up in the comparison.
        const auto file = writeSample (temp / ("s" + juce::String (pad) + ".wav"), pad);
        EXPECT_TRUE (original.loadPadSample (pad, file.getFullPathName(), "s" + juce::String (pad)));
        setNonDefaultParameters (original, pad);
    }
    // Pad 4 keeps its sample but gets a custom name with the custom-text flag set, so that flag is
    // round-tripped as well.
    setPadRecord (original, 4, { "Named", true, padRecord (original, 4).file, {} });

    const auto kit = temp / "kit.bxkt";
    ASSERT_TRUE (original.saveDrumKit (kit));

    BatterixAudioProcessor restored;
    // Values the load must override (the active pad goes back to 0) or must leave alone (the
    // editor size).
    restored.settings.activePadIndex = 7;
    restored.settings.setEditorSizePercent (80);
    ChangeCounter changes (restored.settings);

    EXPECT_TRUE (restored.loadDrumKit (kit));
    testing_support::runMessageLoopFor (20);

    EXPECT_EQ (PadsAndValues (restored), PadsAndValues (original));
    for (int pad = 0; pad < numPads; ++pad)
        EXPECT_TRUE (padHasSound (restored, pad)) << pad;
    EXPECT_EQ (restored.settings.activePadIndex, 0);
    // The whole load, across every pad and parameter, gives exactly one settings change
    // notification.
    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (restored.settings.editorSizePercent, 80) << "a kit carries no editor settings";
    EXPECT_EQ (restored.settings.loadedDrumKitName, "new drumkit") << "the menu command names the kit";
    EXPECT_TRUE (dialogs.warnings.isEmpty());

    const auto again = temp / "again.bxkt";
    ASSERT_TRUE (restored.saveDrumKit (again));
    // Saving the restored processor must reproduce the first file exactly, so nothing written is
    // lost on load and saving is deterministic.
    EXPECT_EQ (fileBytes (again), fileBytes (kit));
}

TEST (DrumKit, TheGoldenKitStillLoads)
{
    // Writes the samples the fixture kit refers to before it is loaded, and the load must raise no
    // warning.
    writeFixtureSamples();
    const auto golden = fixtureFolder().getChildFile ("golden-kit.bxkt");
    ASSERT_TRUE (golden.existsAsFile());

    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor processor;
    ASSERT_TRUE (processor.loadDrumKit (golden));
    EXPECT_TRUE (dialogs.warnings.isEmpty());

    BatterixAudioProcessor expected;
    makeGoldenPads (expected);
    EXPECT_EQ (PadsAndValues (processor), PadsAndValues (expected));

    ASSERT_TRUE (processor.saveDrumKit (temp / "again.bxkt"));

    // Saved again it gains each sample's path from the new kit's folder, and is
    // otherwise the same byte for byte.
    auto again = fileBytes (temp / "again.bxkt").toString();
    // Each sample's relative path from the temp folder is checked and then blanked back to
    // padFileRel="". The final comparison shows that this is what the fixture file holds for pads
    // 1 to 4.
    for (int pad = 1; pad <= 4; ++pad)
    {
        const auto sample = fixtureSampleFolder().getChildFile ("pad" + juce::String (pad) + ".wav");
        const auto relative = "padFileRel=\"" + KitSamplePaths::relativePath (sample, temp.folder) + "\"";
        EXPECT_TRUE (again.contains (relative)) << pad;
        again = again.replace (relative, "padFileRel=\"\"");
    }
    EXPECT_EQ (again, fileBytes (golden).toString()) << "loaded and saved again, the relative paths aside";
}

TEST (DrumKit, FilesThatAreNotKitsAreIgnored)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor processor;
    setNonDefaultParameters (processor, 2);
    setPadRecord (processor, 2, { "Kept", true, "/samples/kept.wav", {} });
    processor.settings.activePadIndex = 6;
    // Taken before any bad load is tried; every case must leave the processor equal to this.
    const PadsAndValues before (processor);

    BatterixAudioProcessor other;
    // A valid host state, but not a kit, so it must be refused too.
    const auto stateXml = stateText (saveState (other));
    const auto kitFile = temp / "valid.bxkt";
    ASSERT_TRUE (other.saveDrumKit (kitFile));
    const auto kitText = kitFile.loadFileAsString();

    struct Case { const char* name; juce::String content; };
    // The root tag, the attribute name and the attribute value must each match exactly, including
    // case and trailing spaces. A cut-off file must also be refused rather than half applied.
    const Case cases[] = {
        { "not XML", "just some text" },
        { "empty file", {} },
        { "a host state", stateXml },
        { "root in lower case", kitText.replace ("<Batterix FileType", "<batterix FileType").replace ("</Batterix>", "</batterix>") },
        { "FileType in lower case", kitText.replace ("FileType=\"DrumKit\"", "FileType=\"drumkit\"") },
        { "FileType with a space", kitText.replace ("FileType=\"DrumKit\"", "FileType=\"DrumKit \"") },
        { "attribute name in lower case", kitText.replace ("FileType=\"DrumKit\"", "filetype=\"DrumKit\"") },
        { "no FileType", kitText.replace (" FileType=\"DrumKit\"", "") },
        { "truncated", kitText.substring (0, kitText.length() / 2) },
    };

    for (const auto& c : cases)
    {
        // The same path is rewritten for each case, and a fresh counter ensures a notification
        // from one case is not charged to the next.
        const auto file = temp / "case.bxkt";
        file.replaceWithText (c.content);
        ChangeCounter changes (processor.settings);

        EXPECT_FALSE (processor.loadDrumKit (file)) << c.name;
        testing_support::runMessageLoopFor (20);

        EXPECT_EQ (PadsAndValues (processor), before) << c.name;
        EXPECT_EQ (processor.settings.activePadIndex, 6) << c.name;
        // A refused file must send no change notification at all, not even a cancelled one.
        EXPECT_EQ (changes.count, 0) << c.name;
    }

    // A missing file is refused quietly as well, without a warning dialog.
    EXPECT_FALSE (processor.loadDrumKit (temp / "missing.bxkt"));
    EXPECT_EQ (PadsAndValues (processor), before);
    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

TEST (DrumKit, ANewKitClearsEveryPadAndMakesPadZeroActive)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor processor;
    // A real sample on pad 3, so padHasSound can show that the new kit really unloads it.
    EXPECT_TRUE (processor.loadPadSample (3, writeSample (temp / "a.wav", 1).getFullPathName(), "a"));
    for (int pad = 0; pad < numPads; ++pad)
        setNonDefaultParameters (processor, pad);
    setPadRecord (processor, 9, { "Mine", true, "/samples/mine.wav", {} });
    processor.settings.activePadIndex = 9;

    ChangeCounter changes (processor.settings);
    processor.newDrumKit();
    testing_support::runMessageLoopFor (20);

    BatterixAudioProcessor fresh;
    EXPECT_EQ (PadsAndValues (processor), PadsAndValues (fresh));
    for (int pad = 0; pad < numPads; ++pad)
        EXPECT_FALSE (padHasSound (processor, pad)) << pad;
    EXPECT_EQ (processor.settings.activePadIndex, 0);
    // Clearing all pads sends a single change notification.
    EXPECT_EQ (changes.count, 1);
    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

TEST (DrumKit, AKitThatCannotBeWrittenIsReportedAndChangesNothing)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor processor;
    processor.settings.setLoadedDrumKitName ("Current");

    (temp / "taken.bxkt").createDirectory();
    (temp / "a file").replaceWithText ("x");

    struct Case { const char* name; juce::File file; };
    // Four different ways the write can fail, each expected to give the same single warning and to
    // change nothing.
    const Case cases[] = {
        { "a folder in the way", temp / "taken.bxkt" },
        { "no such folder", temp / "missing/kit.bxkt" },
        { "a file where the folder should be", temp / "a file/kit.bxkt" },
        { "a file system that takes no files", juce::File ("/proc/batterix-kit.bxkt") },
    };

    for (const auto& c : cases)
    {
        // Cleared for each case so the size check counts only this save's warnings.
        dialogs.warnings.clear();
        EXPECT_FALSE (processor.saveDrumKit (c.file)) << c.name;

        ASSERT_EQ (dialogs.warnings.size(), 1) << c.name;
        EXPECT_EQ (dialogs.warnings[0].title, "Warning!");
        EXPECT_EQ (dialogs.warnings[0].message, "Could not save the drum kit file!");
        // A failed save must not rename the loaded kit or leave the pending flag set.
        EXPECT_EQ (processor.settings.loadedDrumKitName, "Current");
        EXPECT_FALSE (processor.saveKitPending.load());
    }

    // The folder and the plain file that blocked the save are left as they were.
    EXPECT_TRUE ((temp / "taken.bxkt").isDirectory());
    EXPECT_EQ ((temp / "a file").loadFileAsString(), "x");
    EXPECT_GT (saveState (processor).getSize(), 9u) << "the host still gets its state";
}

TEST (DrumKit, SavingOverAnOldKitReplacesItWhole)
{
    testing_support::TempFolder temp;
    const auto kit = temp / "kit.bxkt";
    // An existing file of 16 × 5000 = 80000 characters, far longer than a default kit, so any
    // leftover tail would be visible.
    kit.replaceWithText (juce::String::repeatedString ("old kit content ", 5000));

    BatterixAudioProcessor processor;
    ASSERT_TRUE (processor.saveDrumKit (kit));

    EXPECT_TRUE (kit.loadFileAsString().endsWith ("</Batterix>\r\n"));
    EXPECT_FALSE (kit.loadFileAsString().contains ("old kit content"));
    // Only kit.bxkt remains in the folder after the save.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file left";
}

TEST (DrumKit, AHostAskingForTheStateDuringAKitSaveGetsItsState)
{
    BatterixAudioProcessor processor;
    processor.saveKitPending = true; // as if a kit save were under way on the message thread

    juce::MemoryBlock fromHostThread;
    // Asked from a different thread than the one that set the flag, as a host would ask.
    std::thread hostThread ([&] { processor.getStateInformation (fromHostThread); });
    hostThread.join();

    EXPECT_TRUE (stateText (fromHostThread).contains ("<FullState "));
    // The state request must neither consume the flag nor turn into a kit save.
    EXPECT_TRUE (processor.saveKitPending.load()) << "the pending kit save is not taken by the host";
    EXPECT_TRUE (stateText (saveState (processor)).contains ("<FullState ")) << "nor by a thread that did not ask for it";
    processor.saveKitPending = false;
}
