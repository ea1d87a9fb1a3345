#include "HostFixture.h"
#include "plugin/BatterixAudioProcessor.h"
#include "state/PadsTree.h"
#include "support/HeadlessRun.h"
#include "support/TestSupport.h"

#include <thread>

// A host with no display (a render server, a session opened over ssh, CI) must never
// get a message box from the instrument: JUCE's alert window crashes without a
// monitor. The reports go to stderr instead, and the instrument keeps them for its
// next editor.

using testing_support::TempFolder;

namespace
{
    const juce::String reportPrefix { "Batterix lite: " };
    const juce::String missingPad3 { "Batterix lite: Batterix - missing file! Can not find sample file for Pad 3, Path not valid!" };
    const juce::String unsupported { "Batterix lite: Warning! Unsupported sample format!" };

    juce::File writeTone (const juce::File& file, int seed)
    {
        testing_support::writeWav (file, testing_support::makeBuffer (2, 6000, [seed] (int ch, int i)
        {
            return 0.5f * (1.0f - (float) i / 6000.0f) * std::sin ((float) i * 0.02f * (float) (seed + 1) + (float) ch);
        }), 48000.0);
        return file;
    }

    // Text under a name that promises a WAV file: no audio reader takes it.
    juce::File writeUndecodable (const juce::File& file)
    {
        file.replaceWithText ("not audio at all");
        return file;
    }

    // A session's state whose kit has since moved in part: pads 1, 2 and 4 play
    // tones, pad 3's sample has gone, pad 5's file is no audio at all.
    juce::File writeSessionState (const TempFolder& temp)
    {
        BatterixAudioProcessor processor;

        const std::pair<int, juce::File> pads[] {
            { 0, writeTone (temp / "kick.wav", 0) },
            { 1, writeTone (temp / "snare.wav", 1) },
            { 2, (temp / "moved away").getChildFile ("clap.wav") },
            { 3, writeTone (temp / "hat.wav", 3) },
            { 4, writeUndecodable (temp / "broken.wav") },
        };

        for (const auto& [pad, file] : pads)
        {
            auto child = getPadChild (processor.padsTree, pad);
            child.setProperty (PadsTreeIds::padText, file.getFileNameWithoutExtension(), nullptr);
            child.setProperty (PadsTreeIds::padFile, file.getFullPathName(), nullptr);
        }

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto stateFile = temp / "session.state";
        stateFile.replaceWithData (block.getData(), block.getSize());
        return stateFile;
    }

    // "pad 3: peak 0.4812" lines of batterix-testhost restore, by pad number.
    std::map<int, float> padPeaks (const juce::String& out)
    {
        std::map<int, float> peaks;
        for (const auto& line : juce::StringArray::fromLines (out))
            if (line.startsWith ("pad "))
                peaks[line.fromFirstOccurrenceOf ("pad ", false, false).getIntValue()]
                    = line.fromFirstOccurrenceOf ("peak ", false, false).getFloatValue();
        return peaks;
    }
}

// What a user with a render server meets: a headless host reopens a session whose samples moved.
// The test host restores the state into the built plug-in with no display, plays
// every pad and keeps its message loop running for two seconds.
TEST_P (HostedPlugin, WithoutADisplayAMovedSampleIsReportedOnStderrAndTheOtherPadsPlay)
{
    TempFolder temp;
    const auto stateFile = writeSessionState (temp);

    const auto run = testing_support::runWithoutDisplay (
        { BATTERIX_TESTHOST_FILE, "restore", GetParam().path, stateFile.getFullPathName(), "2" }, {}, 60000);

    ASSERT_TRUE (run.started);
    ASSERT_TRUE (run.finished) << "no hang: " << run.describe();
    ASSERT_EQ (run.signal, 0) << "no crash: " << run.describe();
    ASSERT_EQ (run.exitCode, 0) << run.describe();

    EXPECT_EQ (run.errLinesStartingWith (reportPrefix), juce::StringArray (missingPad3, unsupported))
        << "one line per report, in the order of the pads:\n" << run.err;

    const auto peaks = padPeaks (run.out);
    ASSERT_EQ (peaks.size(), 16u) << run.out;
    for (int pad : { 1, 2, 4 })
        EXPECT_GT (peaks.at (pad), 0.1f) << "pad " << pad << " plays its tone\n" << run.out;
    for (int pad : { 3, 5, 6, 16 })
        EXPECT_EQ (peaks.at (pad), 0.0f) << "pad " << pad << " is empty\n" << run.out;
}

// A user whose sample drive was not mounted opens the session (the plug-in reports the
// missing sample), saves it, mounts the drive and opens it again: every pad plays.
TEST_P (HostedPlugin, ASessionSavedWhileASampleIsAwayKeepsItAndPlaysItOnceItIsBack)
{
    TempFolder temp;
    const auto stateFile = writeSessionState (temp);
    const auto clap = (temp / "moved away").getChildFile ("clap.wav");
    const auto savedWhileAway = temp / "saved-while-away.state";

    const auto first = testing_support::runWithoutDisplay (
        { BATTERIX_TESTHOST_FILE, "restore", GetParam().path, stateFile.getFullPathName(), "0", "--save", savedWhileAway.getFullPathName() },
        {}, 60000);
    ASSERT_EQ (first.exitCode, 0) << first.describe();
    EXPECT_EQ (padPeaks (first.out).at (3), 0.0f);

    juce::MemoryBlock original, saved;
    ASSERT_TRUE (stateFile.loadFileAsData (original));
    ASSERT_TRUE (savedWhileAway.loadFileAsData (saved));
    EXPECT_EQ (saved, original) << "the session saved while the sample was away still names it, and the rest as it was";

    ASSERT_TRUE (clap.getParentDirectory().createDirectory());
    writeTone (clap, 2);

    const auto second = testing_support::runWithoutDisplay (
        { BATTERIX_TESTHOST_FILE, "restore", GetParam().path, savedWhileAway.getFullPathName(), "0" }, {}, 60000);
    ASSERT_EQ (second.exitCode, 0) << second.describe();
    EXPECT_EQ (second.errLinesStartingWith (reportPrefix), juce::StringArray (unsupported)) << second.err;
    EXPECT_GT (padPeaks (second.out).at (3), 0.1f) << second.out;
}

// The instrument's reports that no host call can raise without an editor, made by
// the linked instrument in a child process without a display (the test below).
TEST (HeadlessInstrument, KitSaveFailureUnsupportedSampleAndMissingFileGoToStderrOnly)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto run = testing_support::runWithoutDisplay (
        { self, "--gtest_filter=HeadlessChild.ReportsAreKeptForTheNextEditor" }, { "BATTERIX_HEADLESS_CHILD=1" }, 60000);

    ASSERT_TRUE (run.started);
    ASSERT_TRUE (run.finished) << "no hang: " << run.describe();
    ASSERT_EQ (run.signal, 0) << "no crash: " << run.describe();
    ASSERT_EQ (run.exitCode, 0) << run.describe() << "\n" << run.out;
    EXPECT_TRUE (run.out.contains ("[  PASSED  ] 1 test")) << run.out;

    EXPECT_EQ (run.errLinesStartingWith (reportPrefix),
               juce::StringArray (juce::String ("Batterix lite: Warning! Could not save the drum kit file!"), unsupported,
                                  juce::String ("Batterix lite: Batterix - missing file! Can not find sample file for Pad 2, Path not valid!")))
        << run.err;
}

// Runs only as the child of the test above.
TEST (HeadlessChild, ReportsAreKeptForTheNextEditor)
{
    if (juce::SystemStats::getEnvironmentVariable ("BATTERIX_HEADLESS_CHILD", {}).isEmpty())
        GTEST_SKIP() << "run without a display by HeadlessInstrument.*";

    ASSERT_EQ (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "a display after all";

    TempFolder temp;
    BatterixAudioProcessor processor;

    // The native dialogs are in use, as in the plug-in.
    const auto notAFolder = temp / "not a folder";
    notAFolder.replaceWithText ("a file where the kit's folder should be");
    EXPECT_FALSE (processor.saveDrumKit (notAFolder.getChildFile ("kit.bxkt")));
    EXPECT_FALSE (notAFolder.getChildFile ("kit.bxkt").exists());

    EXPECT_FALSE (processor.loadPadSample (0, writeUndecodable (temp / "broken.wav").getFullPathName(), "broken"));

    // A host restoring on a thread of its own: the report waits for the message thread.
    juce::MemoryBlock state;
    {
        BatterixAudioProcessor saved;
        getPadChild (saved.padsTree, 1).setProperty (PadsTreeIds::padFile, (temp / "gone.wav").getFullPathName(), nullptr);
        saved.getStateInformation (state);
    }
    std::thread hostThread ([&] { processor.setStateInformation (state.getData(), (int) state.getSize()); });
    hostThread.join();
    testing_support::runMessageLoopFor (300);

    const auto held = processor.heldWarnings->takeAll();
    ASSERT_EQ (held.size(), 3);
    EXPECT_EQ (held[0].message, "Could not save the drum kit file!");
    EXPECT_EQ (held[1].message, "Unsupported sample format!");
    EXPECT_EQ (held[2].title, "Batterix - missing file!");
    EXPECT_EQ (held[2].message, "Can not find sample file for Pad 2, Path not valid!");
    EXPECT_TRUE (processor.heldWarnings->takeAll().isEmpty()) << "taken once";
}
