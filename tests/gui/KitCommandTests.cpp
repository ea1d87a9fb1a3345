/*
 * Tests of the editor's kit commands (new, load, save, save with samples), run through
 * mainMenuResult just as a menu choice would run them. ScriptedUserDialogs answers each file
 * chooser from a queue and records every warning. Each test has a temp folder with one short
 * sample, and that folder is also the last directory, so chooser start points and written files
 * can be checked. Results are read back from pad files, volume parameters, the active pad, the
 * settings' kit name and what the info label shows. The tests cover success, dismissed choosers,
 * failed saves, files that are not kits, missing samples and kits imported from other formats.
 */
#include <gtest/gtest.h>

#include "editor/BatterixAudioProcessorEditor.h"
#include "plugin/BatterixAudioProcessor.h"
#include "state/PadsTree.h"
#include "state/UserDialogs.h"
#include "support/TestSupport.h"

namespace
{
    // Item ids are taken from the editor, so commands carry the same numbers the menu sends.
    constexpr int newKitItem = BatterixAudioProcessorEditor::newKitItem;
    constexpr int loadKitItem = BatterixAudioProcessorEditor::loadKitItem;
    constexpr int saveKitItem = BatterixAudioProcessorEditor::saveKitItem;
    constexpr int saveKitWithSamplesItem = BatterixAudioProcessorEditor::saveKitWithSamplesItem;

    class KitCommandTest : public ::testing::Test
    {
    protected:
        KitCommandTest()
        {
            // Every chooser request should then start here, which the save and load checks compare
            // against.
            processor.settings.lastDirectory = temp.folder;
            sample = temp / "snare.wav";
            // 2000 mono frames of a square wave: 20 samples at +0.3 then 20 at -0.3, a 40-sample
            // period.
            testing_support::writeWav (sample, testing_support::makeBuffer (1, 2000, [] (int, int i) { return (i % 40) < 20 ? 0.3f : -0.3f; }), 44100.0);
        }

        // Calls the editor's static menu handler on this fixture's editor.
        void command (int item) { BatterixAudioProcessorEditor::mainMenuResult (item, &editor); }

        // The pad's stored sample path, empty when the pad has none.
        juce::String padFile (int pad) const { return getPadChild (processor.padsTree, pad)[PadsTreeIds::padFile].toString(); }
        juce::String shownFunc() { return editor.getInfoLabel().getFuncLabel().getText(); }
        // The normalised 0..1 value of the pad's volume parameter; setVolume writes it and
        // notifies the host.
        float volume (int pad) { return processor.parameters.getParameter (padParameterId (PadParameter::volume, pad))->getValue(); }
        void setVolume (int pad, float value) { processor.parameters.getParameter (padParameterId (PadParameter::volume, pad))->setValueNotifyingHost (value); }

        // Declared first, so it is destroyed last, after the processor and editor that use its
        // files. The dialogs and their scope come before the processor and editor, so both are
        // built with the scripted dialogs in place.
        testing_support::TempFolder temp;
        juce::File sample;
        ScriptedUserDialogs dialogs;
        ScopedUserDialogs scopedDialogs { dialogs };
        BatterixAudioProcessor processor;
        BatterixAudioProcessorEditor editor { processor };
    };
}

TEST_F (KitCommandTest, SaveThenLoadRestoresTheKitAndReportsEachStep)
{
    ASSERT_TRUE (processor.loadPadSample (3, sample.getFullPathName(), "snare"));
    setVolume (3, 0.8f);

    const auto kitFolder = temp / "kits";
    ASSERT_TRUE (kitFolder.createDirectory());
    const auto kitFile = kitFolder.getChildFile ("Rock Kit.bxkt");

    // Answers must be queued before the command runs; each chooser request takes the next one.
    dialogs.chooserAnswers.add (kitFile);
    command (saveKitItem);

    ASSERT_EQ (dialogs.chooserRequests.size(), 1);
    const auto& saveRequest = dialogs.chooserRequests[0];
    EXPECT_TRUE (saveRequest.forSaving);
    EXPECT_EQ (saveRequest.title, "Save Drum Kit");
    EXPECT_EQ (saveRequest.filePatterns, "*.bxkt");
    EXPECT_EQ (saveRequest.initialLocation, temp.folder);

    EXPECT_TRUE (kitFile.existsAsFile());
    // A successful save moves the last directory to the kit's folder and names the kit after the
    // file without its extension.
    EXPECT_EQ (processor.settings.lastDirectory, kitFolder);
    EXPECT_EQ (processor.settings.loadedDrumKitName, "Rock Kit");
    EXPECT_EQ (editor.getInfoText().func, "Saving DrumKit...");
    EXPECT_EQ (shownFunc(), "Saving DrumKit...");
    // The message timer is running, so "Saving DrumKit..." will later give way to the rest
    // display.
    EXPECT_TRUE (editor.getInfoLabel().isTimerRunning());
    EXPECT_TRUE (dialogs.warnings.isEmpty());

    // Change the instrument, then load the kit back.
    processor.clearPad (3);
    setVolume (3, 0.1f);
    processor.settings.setActivePad (5);
    processor.settings.setLoadedDrumKitName ("something else");
    // Reset so the load chooser starts at temp.folder again, and the later kitFolder check shows
    // that the load itself moved it.
    processor.settings.lastDirectory = temp.folder;

    dialogs.chooserAnswers.add (kitFile);
    command (loadKitItem);

    ASSERT_EQ (dialogs.chooserRequests.size(), 2);
    const auto& loadRequest = dialogs.chooserRequests[1];
    EXPECT_FALSE (loadRequest.forSaving);
    EXPECT_EQ (loadRequest.title, "Load Drum Kit");
    // Loading also accepts kits of other formats and plain audio files.
    EXPECT_EQ (loadRequest.filePatterns, "*.bxkt;*.xml;*.h2drumkit;*.sfz;*.wav;*.aif;*.aiff;*.flac;*.ogg;*.mp3");
    EXPECT_EQ (loadRequest.initialLocation, temp.folder);

    EXPECT_EQ (padFile (3), sample.getFullPathName());
    EXPECT_NEAR (volume (3), 0.8f, 1.0e-6f);
    // A kit load returns the active pad to 0 instead of keeping pad 5.
    EXPECT_EQ (processor.settings.activePadIndex, 0);
    EXPECT_EQ (processor.settings.lastDirectory, kitFolder);
    EXPECT_EQ (processor.settings.loadedDrumKitName, "Rock Kit");
    EXPECT_EQ (shownFunc(), "Loading DrumKit...");
    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

TEST_F (KitCommandTest, NewKitEmptiesThePadsAndNamesTheKitWithoutAMessage)
{
    ASSERT_TRUE (processor.loadPadSample (0, sample.getFullPathName(), "snare"));
    ASSERT_TRUE (processor.loadPadSample (9, sample.getFullPathName(), "snare"));
    setVolume (9, 0.9f);
    processor.settings.setActivePad (9);
    const auto shownBefore = shownFunc();

    command (newKitItem);

    for (int pad = 0; pad < numPads; ++pad)
        EXPECT_TRUE (padFile (pad).isEmpty()) << pad;
    // The pad's volume goes back to its default, not just its file.
    EXPECT_FLOAT_EQ (volume (9), processor.parameters.getParameter (padParameterId (PadParameter::volume, 9))->getDefaultValue());
    EXPECT_EQ (processor.settings.activePadIndex, 0);
    EXPECT_EQ (processor.settings.loadedDrumKitName, "new drum kit");
    EXPECT_EQ (editor.getInfoText().func, "new drum kit");
    // The new name goes into the editor's info record, but the label keeps its current text until
    // it next comes to rest.
    EXPECT_EQ (shownFunc(), shownBefore) << "set in the record, not shown";
    EXPECT_TRUE (dialogs.chooserRequests.isEmpty());

    // The label's rest display shows the new name once it next comes to rest.
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return shownFunc() == "new drum kit"; }, 3000));
}

TEST_F (KitCommandTest, CancelledChoosersChangeNothing)
{
    ASSERT_TRUE (processor.loadPadSample (2, sample.getFullPathName(), "snare"));
    processor.settings.setLoadedDrumKitName ("my kit");
    const auto shownBefore = shownFunc();

    for (int item : { loadKitItem, saveKitItem })
    {
        // No answer is queued, so the scripted chooser comes back empty, as if dismissed.
        command (item); // no answer queued: dismissed
        EXPECT_EQ (processor.settings.lastDirectory, temp.folder) << item;
        EXPECT_EQ (processor.settings.loadedDrumKitName, "my kit") << item;
        EXPECT_EQ (padFile (2), sample.getFullPathName()) << item;
        EXPECT_EQ (shownFunc(), shownBefore) << item;
        EXPECT_TRUE (editor.getInfoText().func.isEmpty()) << item;
    }
    EXPECT_EQ (dialogs.chooserRequests.size(), 2);
    // Only the fixture's sample file is in the folder.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "no kit file written";
}

TEST_F (KitCommandTest, AFailedSaveKeepsTheKitNameAndReportsNoSuccess)
{
    processor.settings.setLoadedDrumKitName ("my kit");
    const auto shownBefore = shownFunc();

    // A folder that cannot exist: its parent is a file.
    const auto blocker = temp / "not-a-folder";
    // A file stands where the kit's folder would be, so the kit file beneath it cannot be created.
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto kitFile = blocker.getChildFile ("kit.bxkt");

    dialogs.chooserAnswers.add (kitFile);
    command (saveKitItem);

    ASSERT_EQ (dialogs.warnings.size(), 1);
    EXPECT_EQ (dialogs.warnings[0].title, "Warning!");
    EXPECT_EQ (dialogs.warnings[0].message, "Could not save the drum kit file!");
    EXPECT_FALSE (kitFile.exists());
    EXPECT_EQ (processor.settings.loadedDrumKitName, "my kit");
    EXPECT_NE (editor.getInfoText().func, "Saving DrumKit...");
    EXPECT_NE (shownFunc(), "Saving DrumKit...");
    // Nothing about the label changes on failure.
    EXPECT_EQ (shownFunc(), shownBefore);
}

TEST_F (KitCommandTest, LoadingAFileThatIsNoKitStillTakesItsNameAndChangesNothingElse)
{
    ASSERT_TRUE (processor.loadPadSample (4, sample.getFullPathName(), "snare"));
    processor.settings.setActivePad (4);

    const auto notAKit = temp / "notes.bxkt";
    // XML with a FullState root and no pads: the load takes the file's name and leaves every pad
    // as it was.
    ASSERT_TRUE (notAKit.replaceWithText ("<FullState editorSize=\"100\"/>"));
    dialogs.chooserAnswers.add (notAKit);
    command (loadKitItem);

    EXPECT_EQ (padFile (4), sample.getFullPathName());
    // Unlike a real kit load, the active pad stays where it was.
    EXPECT_EQ (processor.settings.activePadIndex, 4);
    EXPECT_EQ (processor.settings.loadedDrumKitName, "notes");
    EXPECT_EQ (shownFunc(), "Loading DrumKit...");
    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

TEST_F (KitCommandTest, LoadingAKitWithAMissingSampleWarnsOnceForThatPad)
{
    ASSERT_TRUE (processor.loadPadSample (7, sample.getFullPathName(), "snare"));
    const auto kitFile = temp / "Gone.bxkt";
    // The kit is saved while the sample exists and the sample is then deleted, so on loading the
    // stored path is no longer valid.
    ASSERT_TRUE (processor.saveDrumKit (kitFile));
    ASSERT_TRUE (sample.deleteFile());

    dialogs.chooserAnswers.add (kitFile);
    command (loadKitItem);

    ASSERT_EQ (dialogs.warnings.size(), 1);
    EXPECT_EQ (dialogs.warnings[0].title, "Batterix - missing file!");
    // Pad index 7 is reported as Pad 8; the message numbers pads from 1.
    EXPECT_EQ (dialogs.warnings[0].message, "Can not find sample file for Pad 8, Path not valid!");
    EXPECT_EQ (padFile (7), sample.getFullPathName()) << "kept for when the file is back";
    EXPECT_TRUE (processor.isPadSampleMissing (7));
    EXPECT_EQ (processor.settings.loadedDrumKitName, "Gone");
}

TEST_F (KitCommandTest, SaveWithSamplesWritesTheKitAndItsFolderAndTheyMoveTogether)
{
    ASSERT_TRUE (processor.loadPadSample (3, sample.getFullPathName(), "snare"));
    const auto kitFolder = temp / "kits";
    ASSERT_TRUE (kitFolder.createDirectory());
    const auto kitFile = kitFolder.getChildFile ("Gig.bxkt");

    dialogs.chooserAnswers.add (kitFile);
    command (saveKitWithSamplesItem);

    ASSERT_EQ (dialogs.chooserRequests.size(), 1);
    EXPECT_TRUE (dialogs.chooserRequests[0].forSaving);
    EXPECT_EQ (dialogs.chooserRequests[0].title, "Save Drum Kit with Samples");
    EXPECT_TRUE (dialogs.warnings.isEmpty());
    // The samples are copied into a folder named after the kit plus " Samples", next to the kit
    // file.
    EXPECT_TRUE (kitFolder.getChildFile ("Gig Samples/snare.wav").existsAsFile());
    EXPECT_EQ (processor.settings.loadedDrumKitName, "Gig");
    EXPECT_EQ (shownFunc(), "Saving DrumKit...");

    // Moved elsewhere without the original, loaded from the menu: every pad is there.
    ASSERT_TRUE (kitFolder.moveFileTo (temp / "moved"));
    ASSERT_TRUE (sample.deleteFile());
    processor.clearPad (3);

    dialogs.chooserAnswers.add (temp / "moved/Gig.bxkt");
    command (loadKitItem);
    EXPECT_TRUE (dialogs.warnings.isEmpty());
    // The pad now points into the moved samples folder.
    EXPECT_EQ (padFile (3), (temp / "moved/Gig Samples/snare.wav").getFullPathName());
}

TEST_F (KitCommandTest, LoadingAKitFromElsewhereShowsWhatWasNotKeptInOneBox)
{
    const auto sfz = temp / "kit.sfz";
    // Two regions use the same wav, which lives in temp.folder next to the sfz. One is on note 38
    // at -6 with amp_veltrack, the other on note 60. amp_veltrack is expected to be dropped and
    // reported.
    ASSERT_TRUE (sfz.replaceWithText ("<region> sample=snare.wav key=38 volume=-6 amp_veltrack=50\n"
                                      "<region> sample=snare.wav key=60\n"));
    dialogs.chooserAnswers.add (sfz);
    command (loadKitItem);

    // One pad per note, each on its note.
    EXPECT_EQ (padFile (0), sample.getFullPathName());
    EXPECT_EQ (padFile (1), sample.getFullPathName());
    EXPECT_EQ (processor.getPadNote (0), 38);
    EXPECT_EQ (processor.getPadNote (1), 60);
    // The expected volume is 0.5 in the parameter's own units, converted to its 0..1 form.
    EXPECT_NEAR (volume (0), processor.parameters.getParameter ("Vol0")->convertTo0to1 (0.5f), 1.0e-6f);
    EXPECT_EQ (processor.settings.loadedDrumKitName, "kit");
    ASSERT_EQ (dialogs.warnings.size(), 1);
    EXPECT_EQ (dialogs.warnings[0].title, "Batterix - drum kit imported");
    // The box gives the file name, how many of the 16 pads were filled, and what was not kept.
    EXPECT_EQ (dialogs.warnings[0].message, "Imported SFZ file \"kit.sfz\": 2 of 16 pads.\nNot kept:\n"
                                            "1 unknown opcode ignored: amp_veltrack");

    // An audio file chosen stands for its folder, on the default notes.
    dialogs.chooserAnswers.add (sample);
    command (loadKitItem);
    EXPECT_EQ (padFile (0), sample.getFullPathName());
    EXPECT_EQ (padFile (1), "");
    EXPECT_EQ (processor.getPadNote (0), 36);
    EXPECT_EQ (processor.getPadNote (1), 37);
    EXPECT_EQ (processor.settings.loadedDrumKitName, temp.folder.getFileName());
    EXPECT_EQ (dialogs.warnings.size(), 1);

    // A kit from elsewhere that is broken says why and changes nothing.
    const auto broken = temp / "broken.sfz";
    // A header with no closing '>' cannot be parsed; the box names the file and line and the pads
    // stay as they were.
    ASSERT_TRUE (broken.replaceWithText ("<region sample=x.wav\n"));
    dialogs.chooserAnswers.add (broken);
    command (loadKitItem);
    ASSERT_EQ (dialogs.warnings.size(), 2);
    EXPECT_EQ (dialogs.warnings[1].title, "Batterix - drum kit not loaded");
    EXPECT_EQ (dialogs.warnings[1].message, "broken.sfz, line 1: a header without '>'");
    EXPECT_EQ (padFile (0), sample.getFullPathName());
    EXPECT_EQ (processor.settings.loadedDrumKitName, temp.folder.getFileName()) << "still named after the folder";
}
