/*
 * Checks that drum kits keep finding their samples when moved. Saving records each sample's path
 * relative to the kit's folder beside its full path. Loading falls back from the saved path to the
 * relative one, then to a search by file name near the kit. Collecting copies every sample into a
 * folder beside the kit. MovedKit saves a kit and moves its whole folder; Collect loads four pads
 * from a sample library. The kit and render command-line tools run in-process, their output caught
 * in string streams.
 */
#include <gtest/gtest.h>

#include "plugin/BatterixAudioProcessor.h"
#include "state/DrumKitFile.h"
#include "state/InstrumentState.h"
#include "state/KitCollect.h"
#include "state/KitSamplePaths.h"
#include "state/PadsTree.h"
#include "state/UserDialogs.h"
#include "support/RenderTestSupport.h"
#include "support/TestSupport.h"
#include "tools/kit/lib/KitCommand.h"
#include "tools/render/lib/RenderCommand.h"

#include <sstream>

using namespace testing_support;

namespace
{
    // Holds the exit status and the text a command wrote to its out and err streams.
    struct Run
    {
        int status = -1;
        juce::String out, err;
    };

    // Runs the kit tool in-process and keeps both streams as text, so the tests can compare exact
    // messages.
    Run runKit (const juce::StringArray& args)
    {
        std::ostringstream out, err;
        Run r;
        r.status = KitCommand::run (args, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    // Runs the renderer the same way, with false as its last argument.
    Run runRender (const juce::StringArray& args)
    {
        std::ostringstream out, err;
        Run r;
        r.status = RenderCommand::run (args, out, err, false);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    // Writes 4800 mono samples at 48 kHz, which is 0.1 s. The sine has amplitude 0.5, and
    // frequency is its phase step per sample in radians. Distinct steps give files with distinct
    // bytes, which the collect tests need to tell two kick.wav files apart.
    void writeTone (const juce::File& file, float frequency)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        writeWav (file, makeBuffer (1, 4800, [frequency] (int, int i) { return 0.5f * std::sin ((float) i * frequency); }), 48000.0);
    }

    juce::String padFile (const BatterixAudioProcessor& p, int pad)
    {
        // Returns the full path the pads tree holds. After a kit load, that is where the sample
        // was found.
        return getPadChild (p.padsTree, pad)[PadsTreeIds::padFile].toString();
    }

    juce::ValueTree savedPad (const juce::File& kit, int pad)
    {
        // Reads the pad child at a zero-based index straight from the kit file, not through a
        // processor.
        return DrumKitFile::read (kit).getChildWithName (PadsTreeIds::padsData).getChild (pad);
    }

    // A pad child as a kit file saves it.
    juce::ValueTree padWith (const juce::String& file, const juce::String& relative)
    {
        // All four properties are set, as a saved pad has them; only padFile and padFileRel vary
        // between cases.
        juce::ValueTree pad (PadsTreeIds::padChild (0));
        pad.setProperty (PadsTreeIds::padText, "p", nullptr);
        pad.setProperty (PadsTreeIds::padCustomText, false, nullptr);
        pad.setProperty (PadsTreeIds::padFile, file, nullptr);
        pad.setProperty (PadsTreeIds::padFileRel, relative, nullptr);
        return pad;
    }

    // Three pads of a kit saved in "studio/kits", samples in "studio/kits/samples" and
    // in "studio/shared" (reached by ".."), then the whole studio moved elsewhere.
    struct MovedKit : ::testing::Test
    {
        // Members are built before this body runs, so temp, studio, moved and kit exist here. The
        // move at the end leaves every saved full path pointing into a folder that is gone.
        MovedKit()
        {
            writeTone (studio.getChildFile ("kits/samples/kick.wav"), 0.01f);
            writeTone (studio.getChildFile ("kits/samples/snare.wav"), 0.02f);
            writeTone (studio.getChildFile ("shared/hat.wav"), 0.03f);

            BatterixAudioProcessor processor;
            EXPECT_TRUE (processor.loadPadSample (0, studio.getChildFile ("kits/samples/kick.wav").getFullPathName(), "kick"));
            EXPECT_TRUE (processor.loadPadSample (4, studio.getChildFile ("kits/samples/snare.wav").getFullPathName(), "snare"));
            EXPECT_TRUE (processor.loadPadSample (15, studio.getChildFile ("shared/hat.wav").getFullPathName(), "hat"));
            // The kit is saved inside kits, so relative paths start from there.
            EXPECT_TRUE (processor.saveDrumKit (studio.getChildFile ("kits/rock.bxkt")));

            EXPECT_TRUE (studio.moveFileTo (moved));
        }

        TempFolder temp;
        ScriptedUserDialogs dialogs;
        ScopedUserDialogs scoped { dialogs };
        juce::File studio = temp / "studio";
        juce::File moved = temp / "elsewhere" ;
        // The kit's path after the move; studio still names the old place, which the saved full
        // paths use.
        juce::File kit = moved.getChildFile ("kits/rock.bxkt");
    };
}

// Pad 15's sample lies outside the kit's folder, so its relative path climbs with "..". An empty
// pad saves an empty relative path.
TEST_F (MovedKit, SavingWritesEachSamplesPathFromTheKitsFolder)
{
    EXPECT_EQ (savedPad (kit, 0)[PadsTreeIds::padFileRel].toString(), "samples/kick.wav");
    EXPECT_EQ (savedPad (kit, 4)[PadsTreeIds::padFileRel].toString(), "samples/snare.wav");
    EXPECT_EQ (savedPad (kit, 15)[PadsTreeIds::padFileRel].toString(), "../shared/hat.wav");
    EXPECT_EQ (savedPad (kit, 1)[PadsTreeIds::padFileRel].toString(), "") << "an empty pad";
    EXPECT_EQ (savedPad (kit, 0)[PadsTreeIds::padFile].toString(), studio.getChildFile ("kits/samples/kick.wav").getFullPathName())
        << "the full path stays as it was";
}

TEST_F (MovedKit, LoadsWithEveryPadAndSavesTheNewPlaces)
{
    BatterixAudioProcessor processor;
    // The full paths are gone, so loading must use the relative ones and set each pad's path to
    // where the file is now.
    ASSERT_TRUE (processor.loadDrumKit (kit));

    EXPECT_TRUE (dialogs.warnings.isEmpty());
    EXPECT_EQ (padFile (processor, 0), moved.getChildFile ("kits/samples/kick.wav").getFullPathName());
    EXPECT_EQ (padFile (processor, 4), moved.getChildFile ("kits/samples/snare.wav").getFullPathName());
    EXPECT_EQ (padFile (processor, 15), moved.getChildFile ("shared/hat.wav").getFullPathName());
    for (int pad : { 0, 4, 15 })
        EXPECT_GT (processor.synthManager[pad].getNumSounds(), 0) << pad;

    // The host state names the files where they are now, by full path only.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->toString().contains (moved.getChildFile ("kits/samples/kick.wav").getFullPathName()));
    EXPECT_FALSE (xml->toString().contains ("padFileRel=\"samples")) << "no relative path in a host state";
}

// Renders a three-note MIDI file through the moved kit. The output's peak must exceed 0.1, from
// tones of amplitude 0.5.
TEST_F (MovedKit, TheRendererAndTheCheckFindEverySample)
{
    const auto groove = temp / "groove.mid";
    writeMidiFile (groove, { { 36, 100, 0.0 }, { 40, 100, 0.1 }, { 51, 100, 0.2 } });

    const auto rendered = runRender ({ kit.getFullPathName(), groove.getFullPathName(), "-o", (temp / "out.wav").getFullPathName(), "-q" });
    EXPECT_EQ (rendered.status, 0) << rendered.err;
    EXPECT_GT (peak (readAudioFile (temp / "out.wav").audio), 0.1f);

    // check reports how each pad's sample was found and exits 0 when all are found.
    const auto checked = runKit ({ "check", kit.getFullPathName() });
    EXPECT_EQ (checked.status, 0) << checked.err;
    EXPECT_TRUE (checked.out.contains ("pad 1: " + moved.getChildFile ("kits/samples/kick.wav").getFullPathName()
                                       + " (at its path relative to the kit)")) << checked.out;
    EXPECT_TRUE (checked.out.contains ("pad 16: " + moved.getChildFile ("shared/hat.wav").getFullPathName())) << checked.out;
    EXPECT_TRUE (checked.out.contains ("3 pads name samples, 3 found")) << checked.out;
}

TEST_F (MovedKit, AMissingSampleIsReportedOncePerPad)
{
    // Only the shared hat is deleted; kick and snare are still reachable beside the kit.
    moved.getChildFile ("shared/hat.wav").deleteFile();

    BatterixAudioProcessor processor;
    ASSERT_TRUE (processor.loadDrumKit (kit));
    ASSERT_EQ (dialogs.warnings.size(), 1);
    EXPECT_EQ (dialogs.warnings[0].message, "Can not find sample file for Pad 16, Path not valid!");
    // A missing sample keeps its path as saved, the old studio path, not a guessed one.
    EXPECT_EQ (padFile (processor, 15), studio.getChildFile ("shared/hat.wav").getFullPathName()) << "kept as saved";
    EXPECT_TRUE (processor.isPadSampleMissing (15));
    EXPECT_EQ (padFile (processor, 0), moved.getChildFile ("kits/samples/kick.wav").getFullPathName());

    const auto checked = runKit ({ "check", kit.getFullPathName() });
    // check exits with missingSamples and writes an error line naming the pad by its one-based
    // number.
    EXPECT_EQ (checked.status, KitCommand::missingSamples);
    EXPECT_EQ (checked.err, "batterix-kit: pad 16: sample file not found: "
                                + studio.getChildFile ("shared/hat.wav").getFullPathName() + "\n");
    EXPECT_TRUE (checked.out.contains ("3 pads name samples, 2 found, 1 missing or unplayable")) << checked.out;
}

// Each case builds a pad from a saved path and a relative path and asks locate which file it
// resolves to and how. The order is: the saved path, then the relative path from the kit folder,
// then a name search below the kit folder, three levels at most. Ties go to the first path in
// sorted order, so a wins over b and rel.
TEST (KitSamplePaths, TakesTheSavedPathThenTheRelativeOneThenTheNameNearTheKit)
{
    TempFolder temp;
    const auto kitFolder = temp / "kit";
    writeTone (kitFolder.getChildFile ("a/kick.wav"), 0.01f);
    writeTone (kitFolder.getChildFile ("b/kick.wav"), 0.01f);
    writeTone (kitFolder.getChildFile ("rel/kick.wav"), 0.01f);
    // deep.wav sits three folders below the kit folder and tooDeep.wav four: the search finds the
    // first, not the second.
    writeTone (kitFolder.getChildFile ("1/2/3/deep.wav"), 0.01f);
    writeTone (kitFolder.getChildFile ("1/2/3/4/tooDeep.wav"), 0.01f);
    // Files outside the kit folder are reachable by a saved or relative path, never by the name
    // search.
    writeTone (temp / "outside/kick.wav", 0.01f);
    writeTone (temp / "outside/only.wav", 0.01f);

    using F = KitSamplePaths::Found;
    const auto at = [&] (const juce::String& p) { return kitFolder.getChildFile (p).getFullPathName(); };
    const auto outsideKick = (temp / "outside/kick.wav").getFullPathName();

    struct Case { const char* what; juce::String file, relative; F found; juce::String expected; };
    const Case cases[] {
        { "the saved path first, though the relative one leads to a file too", outsideKick, "rel/kick.wav", F::asSaved, outsideKick },
        { "the relative path when the saved one is gone", "/gone/kick.wav", "rel/kick.wav", F::besideKit, at ("rel/kick.wav") },
        { "the relative path with \"..\"", "/gone/only.wav", "../outside/only.wav", F::besideKit, (temp / "outside/only.wav").getFullPathName() },
        { "by name, first in sorted path order", "/gone/kick.wav", "nowhere/kick.wav", F::byNameNearKit, at ("a/kick.wav") },
        { "by name for an older kit without a relative path", "/gone/kick.wav", "", F::byNameNearKit, at ("a/kick.wav") },
        { "by name from a path saved on Windows", "C:\\Samples\\kick.wav", "", F::byNameNearKit, at ("a/kick.wav") },
        { "by name three folders down", "/gone/deep.wav", "", F::byNameNearKit, at ("1/2/3/deep.wav") },
        { "not four folders down", "/gone/tooDeep.wav", "", F::missing, {} },
        { "not above the kit's folder", "/gone/only.wav", "", F::missing, {} },
        { "a relative padFile is no full path", "a/kick.wav", "", F::byNameNearKit, at ("a/kick.wav") },
        { "no sample", "", "", F::noSample, {} },
    };

    for (const auto& c : cases)
    {
        const auto location = KitSamplePaths::locate (padWith (c.file, c.relative), kitFolder);
        EXPECT_EQ (location.found, c.found) << c.what;
        EXPECT_EQ (location.file.getFullPathName(), c.expected) << c.what;
    }

    EXPECT_EQ (KitSamplePaths::locate (padWith ("", "nowhere/x.wav"), kitFolder).reportedPath, at ("nowhere/x.wav"))
        << "a pad known by its relative path alone is reported by it";
}

// relativePath climbs from the folder to the common ancestor with "..", then descends. From /a/b/c
// to /a/x/kick.wav the common part is /a: two steps up, then x/kick.wav, giving ../../x/kick.wav.
// Every result here uses forward slashes.
TEST (KitSamplePaths, RelativePathsUseSlashesAndClimbWithDots)
{
    const struct { const char* file; const char* folder; const char* expected; } cases[] {
        { "/a/b/kick.wav", "/a/b", "kick.wav" },
        { "/a/b/c/d/kick.wav", "/a/b", "c/d/kick.wav" },
        { "/a/x/kick.wav", "/a/b/c", "../../x/kick.wav" },
        { "/usr/kick.wav", "/home/me/kits", "../../../usr/kick.wav" },
        { "/kick.wav", "/", "kick.wav" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KitSamplePaths::relativePath (juce::File (c.file), juce::File (c.folder)), c.expected) << c.file << " from " << c.folder;
}

namespace
{
    // Pads 1 and 2 hold two different "kick.wav" files, pad 3 the same file as pad 1.
    struct Collect : ::testing::Test
    {
        // Vol7 is set to 0.25, so a reloaded kit shows that parameters travel with it. out is
        // where kits are saved and must exist beforehand.
        Collect()
        {
            writeTone (firstKick, 0.01f);
            writeTone (secondKick, 0.05f);
            writeTone (snare, 0.02f);

            EXPECT_TRUE (processor.loadPadSample (0, firstKick.getFullPathName(), "kick a"));
            EXPECT_TRUE (processor.loadPadSample (1, secondKick.getFullPathName(), "kick b"));
            EXPECT_TRUE (processor.loadPadSample (2, firstKick.getFullPathName(), "kick a again"));
            EXPECT_TRUE (processor.loadPadSample (7, snare.getFullPathName(), "snare"));
            processor.parameters.getParameter ("Vol7")->setValueNotifyingHost (0.25f);
            EXPECT_TRUE (out.createDirectory());
        }

        juce::MemoryBlock bytesOf (const juce::File& f) const
        {
            juce::MemoryBlock block;
            f.loadFileAsData (block);
            return block;
        }

        // Lists direct children, skipping hidden files, and sorts them case-sensitively so
        // comparisons do not depend on directory order.
        juce::StringArray namesIn (const juce::File& folder) const
        {
            juce::StringArray names;
            for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
                names.add (f.getFileName());
            names.sort (false);
            return names;
        }

        TempFolder temp;
        ScriptedUserDialogs dialogs;
        ScopedUserDialogs scoped { dialogs };
        BatterixAudioProcessor processor;
        juce::File firstKick = temp / "library/a/kick.wav", secondKick = temp / "library/b/kick.wav",
                   snare = temp / "library/snare.wav", out = temp / "out";
        juce::File kit = out.getChildFile ("My Kit.bxkt");
    };
}

// Collecting copies each distinct file once into "<kit name> Samples". The two kick.wav files
// clash, so the second becomes "kick 2.wav". Pad 2 shares pad 0's file, so it points at the same
// copy.
TEST_F (Collect, CopiesEverySampleBesideTheKitAndTheTwoMoveTogether)
{
    const auto originalBytes = bytesOf (firstKick);
    ASSERT_TRUE (processor.saveDrumKitWithSamples (kit)) << (dialogs.warnings.isEmpty() ? "" : dialogs.warnings[0].message);
    EXPECT_TRUE (dialogs.warnings.isEmpty());

    const auto folder = out.getChildFile ("My Kit Samples");
    EXPECT_EQ (namesIn (out), juce::StringArray ({ "My Kit Samples", "My Kit.bxkt" }));
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "kick 2.wav", "kick.wav", "snare.wav" })) << "one copy per file, clashes numbered";
    EXPECT_EQ (bytesOf (folder.getChildFile ("kick.wav")), originalBytes);
    EXPECT_EQ (bytesOf (folder.getChildFile ("kick 2.wav")), bytesOf (secondKick));
    EXPECT_EQ (bytesOf (firstKick), originalBytes) << "the originals stay where they were";

    // The kit names the copies both by full path and relative to the kit, while the live processor
    // keeps its original paths.
    EXPECT_EQ (savedPad (kit, 0)[PadsTreeIds::padFile].toString(), folder.getChildFile ("kick.wav").getFullPathName());
    EXPECT_EQ (savedPad (kit, 1)[PadsTreeIds::padFileRel].toString(), "My Kit Samples/kick 2.wav");
    EXPECT_EQ (savedPad (kit, 2)[PadsTreeIds::padFileRel].toString(), "My Kit Samples/kick.wav");
    EXPECT_EQ (savedPad (kit, 7)[PadsTreeIds::padText].toString(), "snare");
    EXPECT_EQ (padFile (processor, 0), firstKick.getFullPathName()) << "the instrument keeps playing what it had";

    // Collected again from the same originals: the copies made before are used, nothing doubles.
    ASSERT_TRUE (processor.saveDrumKitWithSamples (kit));
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "kick 2.wav", "kick.wav", "snare.wav" }));
    EXPECT_EQ (savedPad (kit, 1)[PadsTreeIds::padFileRel].toString(), "My Kit Samples/kick 2.wav");

    // The library goes away; the kit and its folder move together.
    ASSERT_TRUE ((temp / "library").deleteRecursively());
    ASSERT_TRUE (out.moveFileTo (temp / "usb stick"));

    BatterixAudioProcessor restored;
    // With the library deleted, only the relative paths lead to the samples.
    ASSERT_TRUE (restored.loadDrumKit (temp / "usb stick/My Kit.bxkt"));
    EXPECT_TRUE (dialogs.warnings.isEmpty());
    EXPECT_EQ (padFile (restored, 1), (temp / "usb stick/My Kit Samples/kick 2.wav").getFullPathName());
    EXPECT_EQ (padFile (restored, 7), (temp / "usb stick/My Kit Samples/snare.wav").getFullPathName());
    EXPECT_FLOAT_EQ (restored.parameters.getParameter ("Vol7")->getValue(), 0.25f);

    // Collected again over itself: the copies already in place stay, nothing doubles.
    ASSERT_TRUE (restored.saveDrumKitWithSamples (temp / "usb stick/My Kit.bxkt"));
    EXPECT_EQ (namesIn (temp / "usb stick/My Kit Samples"), juce::StringArray ({ "kick 2.wav", "kick.wav", "snare.wav" }));
    EXPECT_EQ (namesIn (temp / "usb stick"), juce::StringArray ({ "My Kit Samples", "My Kit.bxkt" }));
}

// The old kit text must survive, and out must keep its single file: no samples folder and no
// temporary file.
TEST_F (Collect, AFailurePartWayLeavesNothingBehindAndTheOldKitAsItWas)
{
    // Each sample is some 14 kB: the first copy runs out of room.
    kit.replaceWithText ("the previous kit");
    {
        // The limit holds only inside this block, so the last save below has room again.
        ScopedFileSizeLimit limit (8192);
        EXPECT_FALSE (processor.saveDrumKitWithSamples (kit));
    }

    EXPECT_EQ (kit.loadFileAsString(), "the previous kit");
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << namesIn (out).joinIntoString (", ")
                                                                                           << ": no folder, no hidden leftovers";
    ASSERT_EQ (dialogs.warnings.size(), 1);
    EXPECT_TRUE (dialogs.warnings[0].message.startsWith ("Could not save the drum kit with its samples: cannot copy "))
        << dialogs.warnings[0].message;

    // A folder that cannot be written into: a file stands where it should be.
    const auto blocked = temp / "blocked";
    blocked.replaceWithText ("a file");
    // A file sits where the kit's folder should be. The save fails with a second warning and
    // leaves that file as it was.
    EXPECT_FALSE (processor.saveDrumKitWithSamples (blocked.getChildFile ("kit.bxkt")));
    EXPECT_EQ (dialogs.warnings.size(), 2);
    EXPECT_EQ (blocked.loadFileAsString(), "a file");

    // With room again, the same command goes through.
    EXPECT_TRUE (processor.saveDrumKitWithSamples (kit));
    // A saved kit is XML text.
    EXPECT_TRUE (kit.loadFileAsString().startsWith ("<?xml"));
}

// The collect command reads a kit saved elsewhere and writes the target kit with its samples
// folder, giving the same names as saveDrumKitWithSamples.
TEST_F (Collect, TheCommandLineCollectsAndRefusesAKitWithAMissingSample)
{
    // Away from the copies, which the search by name would find.
    const auto plain = temp / "kits/plain.bxkt";
    ASSERT_TRUE (plain.getParentDirectory().createDirectory());
    ASSERT_TRUE (processor.saveDrumKit (plain));

    const auto collected = runKit ({ "collect", plain.getFullPathName(), kit.getFullPathName() });
    EXPECT_EQ (collected.status, 0) << collected.err;
    EXPECT_EQ (namesIn (out.getChildFile ("My Kit Samples")), juce::StringArray ({ "kick 2.wav", "kick.wav", "snare.wav" }));
    EXPECT_EQ (savedPad (kit, 7)[PadsTreeIds::padFileRel].toString(), "My Kit Samples/snare.wav");

    // After the snare is deleted, collecting must fail before writing anything. The target folder
    // stays empty, and the error names pad 8, the one-based number of pad 7.
    snare.deleteFile();
    const auto other = temp / "other/kit.bxkt";
    ASSERT_TRUE (other.getParentDirectory().createDirectory());
    const auto refused = runKit ({ "collect", plain.getFullPathName(), other.getFullPathName() });
    EXPECT_EQ (refused.status, KitCommand::missingSamples);
    EXPECT_TRUE (refused.err.startsWith ("batterix-kit: pad 8: sample file not found: " + snare.getFullPathName() + "\n")) << refused.err;
    EXPECT_EQ (other.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

// --help prints usage to out and exits 0. Each bad argument list exits with badArguments and
// writes exactly one line to err.
TEST (KitCommandLine, HelpAndBadArguments)
{
    const auto help = runKit ({ "--help" });
    EXPECT_EQ (help.status, 0);
    EXPECT_TRUE (help.out.startsWith ("Usage: batterix-kit check KIT\n")) << help.out;

    const struct { juce::StringArray args; const char* error; } cases[] {
        { {}, "batterix-kit: no command given (see --help)\n" },
        { { "check" }, "batterix-kit: check takes one kit (see --help)\n" },
        { { "import", "a.sfz" }, "batterix-kit: import takes a source and an output kit (see --help)\n" },
        { { "fetch", "x" }, "batterix-kit: unknown command: fetch (see --help)\n" },
    };
    for (const auto& c : cases)
    {
        const auto r = runKit (c.args);
        EXPECT_EQ (r.status, KitCommand::badArguments) << c.error;
        EXPECT_EQ (r.err, c.error);
    }
}
