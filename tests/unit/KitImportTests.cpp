/*
 * Builds Hydrogen drum kits in both XML layouts, gzipped tar archives of them, SFZ files and plain
 * folders of audio files inside a temporary folder, then checks what KitImport makes of each:
 * every pad's samples, velocity ranges, name, Vol, Pan, Pitch, choke group, MIDI note and the "Not
 * kept" report. The same sources are then taken through BatterixAudioProcessor::openDrumKit, the
 * kit command's import and check, and the renderer, so data is followed from file to
 * KitImport::Pad, to the saved .bxkt tree, to parameters and the engine. The Import fixture sends
 * the user's data folder and dialogs into the test. Bad input must fail with one line and leave
 * the processor's state as it was.
 */
#include <gtest/gtest.h>

#include "plugin/BatterixAudioProcessor.h"
#include "state/DrumKitFile.h"
#include "state/KitImport.h"
#include "state/PadSamples.h"
#include "state/PadsTree.h"
#include "state/UserDialogs.h"
#include "support/RenderTestSupport.h"
#include "support/TestSupport.h"
#include "tools/kit/lib/KitCommand.h"
#include "tools/render/lib/RenderCommand.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

using namespace testing_support;

// Kits from elsewhere: Hydrogen drum kits (both layouts, and as archives), SFZ files,
// folders of audio files; what each pad gets and what the report says; bad input.
namespace
{
    // Writes a mono 48 kHz sine WAV, 2400 frames (50 ms) unless a length is given, so every path a
    // kit names can exist as real, decodable audio.
    void writeSample (const juce::File& file, int length = 2400)
    {
        // ASSERT_* in a void helper only returns from the helper; the calling test carries on but
        // is marked failed.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // Amplitude 0.4 keeps the peak well above the 0.05 thresholds the render tests check for.
        writeWav (file, makeBuffer (1, length, [] (int, int i) { return 0.4f * std::sin ((float) i * 0.03f); }), 48000.0);
    }

    void writeText (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // Writes the text as UTF-8 without a byte-order mark, with "\n" line endings, so the SFZ
        // parser's line numbers match the text as written.
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
    }

    // One Hydrogen <instrument> element; body holds the volume, pan, gain, layers or components in
    // whichever layout a test needs.
    juce::String hydrogenInstrument (int id, const juce::String& name, const juce::String& body)
    {
        return "<instrument><id>" + juce::String (id) + "</id><name>" + name + "</name>" + body + "</instrument>\n";
    }

    // min and max are written with 9 decimals so that 100 / 127 = 0.787401575 stays close enough
    // to velocity 100 for the boundary it sets to land there after import.
    juce::String layer (const juce::String& file, double min, double max, double gain = 1.0, double pitch = 0.0)
    {
        return "<layer><filename>" + file + "</filename><min>" + juce::String (min, 9) + "</min><max>" + juce::String (max, 9)
               + "</max><gain>" + juce::String (gain) + "</gain><pitch>" + juce::String (pitch) + "</pitch></layer>";
    }

    // rootAttributes lets the old-layout kit carry a namespace on <drumkit_info>; the importer has
    // to read the kit with or without one.
    juce::String drumkit (const juce::String& name, const juce::String& instruments, const juce::String& rootAttributes = {})
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<drumkit_info" + rootAttributes + ">\n<name>" + name
               + "</name><author>tests</author>\n<instrumentList>\n" + instruments + "</instrumentList>\n</drumkit_info>\n";
    }

    // A Hydrogen 0.9.x kit: layers straight in the instrument, pan as two side gains.
    // 18 instruments: two past 16, one with three velocity layers, one with a missing
    // file, one in a mute group, one naming its file itself (the oldest kits).
    juce::File writeOldHydrogenKit (const juce::File& folder)
    {
        juce::String instruments;
        // Three velocity layers; only kick-mid has a gain of its own (0.5), so the pad's Vol comes
        // from it (it plays velocity 100, 100/127 ≈ 0.787) and the other two differ from it.
        instruments << hydrogenInstrument (0, "Kick", "<volume>0.8</volume><gain>1.5</gain><pan_L>1</pan_L><pan_R>0.5</pan_R>"
                                                      + layer ("kick-soft.wav", 0.0, 0.5) + layer ("kick-mid.wav", 0.5, 0.8, 0.5)
                                                      + layer ("kick-hard.wav", 0.8, 1.0));
        instruments << hydrogenInstrument (1, "Snare", "<volume>1</volume><pan_L>0.25</pan_L><pan_R>1</pan_R><muteGroup>-1</muteGroup>"
                                                       + layer ("snare.wav", 0.0, 1.0, 3.0));
        instruments << hydrogenInstrument (2, "Closed Hat", "<volume>0.5</volume><pan_L>1</pan_L><pan_R>1</pan_R><muteGroup>1</muteGroup>"
                                                            + layer ("hat.wav", 0.0, 1.0));
        // lost.wav is never written below, so this pad keeps a path to a file that does not exist.
        instruments << hydrogenInstrument (3, "Lost", "<volume>1</volume>" + layer ("lost.wav", 0.0, 1.0));
        // No <layer> here: the file name sits straight in the instrument, the oldest form.
        instruments << hydrogenInstrument (4, "Old Style", "<filename>old.wav</filename><volume>1</volume>");
        // Ids 5 to 17 bring the count to 18 instruments, two more than the 16 pads.
        for (int i = 5; i < 18; ++i)
            instruments << hydrogenInstrument (i, "Tom " + juce::String (i), "<volume>1</volume>" + layer ("tom.wav", 0.0, 1.0));

        // Every file the kit names except lost.wav.
        for (const auto* name : { "kick-soft.wav", "kick-mid.wav", "kick-hard.wav", "snare.wav", "hat.wav", "old.wav", "tom.wav" })
            writeSample (folder.getChildFile (name));

        const auto file = folder.getChildFile ("drumkit.xml");
        // The namespace attribute is written on the old kit only; the new kit below has none.
        writeText (file, drumkit ("Old Kit", instruments, " xmlns=\"http://www.hydrogen-music.org/drumkit\""));
        return file;
    }

    // A Hydrogen 1.2 kit: layers inside instrument components, pan from -1 to 1.
    juce::File writeNewHydrogenKit (const juce::File& folder)
    {
        juce::String instruments;
        // Two components: the first gives the pad its layers and gain 0.5; component 1 (room.wav)
        // is reported as not taken.
        instruments << hydrogenInstrument (0, "Kick", "<volume>1</volume><pan>-0.5</pan><gain>1</gain>"
                                                      "<instrumentComponent><component_id>0</component_id><gain>0.5</gain>"
                                                      + layer ("kick.flac.wav", 0.0, 0.6) + layer ("kick-loud.wav", 0.6, 1.0)
                                                      + "</instrumentComponent>"
                                                        "<instrumentComponent><component_id>1</component_id><gain>1</gain>"
                                                      + layer ("room.wav", 0.0, 1.0) + "</instrumentComponent>");
        // Both layers start at 0; quieter.wav lies inside quiet.wav's range, so Hydrogen never
        // reaches it.
        instruments << hydrogenInstrument (1, "Quiet Only", "<volume>1</volume><pan>0.25</pan>"
                                                            "<instrumentComponent><component_id>0</component_id><gain>1</gain>"
                                                            + layer ("quiet.wav", 0.0, 0.3) + layer ("quieter.wav", 0.0, 0.2)
                                                            + "</instrumentComponent>");

        // kick.flac.wav is plain WAV data; the name only tests that a second extension does not
        // confuse the importer.
        for (const auto* name : { "kick.flac.wav", "kick-loud.wav", "room.wav", "quiet.wav", "quieter.wav" })
            writeSample (folder.getChildFile (name));

        const auto file = folder.getChildFile ("drumkit.xml");
        writeText (file, drumkit ("New Kit", instruments));
        return file;
    }

    // Velocity layers Hydrogen has to untangle, and its three ways of choosing among
    // layers that share velocities, in both layouts.
    juce::File writeLayeredHydrogenKit (const juce::File& folder)
    {
        juce::String instruments;
        // Overlaps (the earlier layer wins), a hole from 0.5 to 0.6 and one above 0.9 (the
        // layer whose min is nearest plays), below 0.1 too, and a boundary that falls
        // exactly on velocity 100, held by two layers. b has a pitch of its own.
        instruments << hydrogenInstrument (0, "Awkward", "<volume>1</volume>"
                                                         + layer ("a.wav", 0.1, 0.3) + layer ("b.wav", 0.25, 0.5, 1.0, 2.0)
                                                         + layer ("c.wav", 0.6, 100 / 127.0) + layer ("d.wav", 100 / 127.0, 0.9));
        // A layer an earlier one covers in its middle plays below and above it.
        instruments << hydrogenInstrument (1, "Split", "<volume>1</volume>" + layer ("mid.wav", 0.4, 0.6) + layer ("all.wav", 0.0, 1.0));
        // A round robin of two layers in each half, every layer a semitone down: the pad's Pitch.
        instruments << hydrogenInstrument (2, "Round Robin", "<volume>1</volume><sampleSelectionAlgo>ROUND_ROBIN</sampleSelectionAlgo>"
                                                             + layer ("soft1.wav", 0.0, 0.5, 1.0, -1.0) + layer ("soft2.wav", 0.0, 0.5, 1.0, -1.0)
                                                             + layer ("loud1.wav", 0.5, 1.0, 1.0, -1.0) + layer ("loud2.wav", 0.5, 1.0, 1.0, -1.0));
        // Hydrogen 2.0 keeps the choice in the component.
        instruments << hydrogenInstrument (3, "Random", "<volume>1</volume><instrumentComponent><component_id>0</component_id><gain>1</gain>"
                                                        "<sampleSelectionAlgo>RANDOM</sampleSelectionAlgo>"
                                                        + layer ("any1.wav", 0.0, 1.0) + layer ("any2.wav", 0.0, 1.0) + layer ("any3.wav", 0.0, 1.0)
                                                        + "</instrumentComponent>");
        // The same range twice with VELOCITY: Hydrogen only ever plays the first.
        instruments << hydrogenInstrument (4, "Twice", "<volume>1</volume>" + layer ("first.wav", 0.0, 1.0) + layer ("second.wav", 0.0, 1.0));

        // Every layer's file exists, so the check at the end finds all 15 samples.
        for (const auto* name : { "a.wav", "b.wav", "c.wav", "d.wav", "mid.wav", "all.wav", "soft1.wav", "soft2.wav", "loud1.wav",
                                  "loud2.wav", "any1.wav", "any2.wav", "any3.wav", "first.wav", "second.wav" })
            writeSample (folder.getChildFile (name));

        const auto file = folder.getChildFile ("drumkit.xml");
        writeText (file, drumkit ("Layered", instruments));
        return file;
    }

    // One entry for writeArchive: a regular file with its bytes, a folder, or a symbolic or hard
    // link with its target.
    struct ArchiveEntry
    {
        enum class Kind { file, folder, symlink, hardlink };

        // Entries built from data are always regular files.
        ArchiveEntry (const juce::String& p, const juce::MemoryBlock& d) : path (p), data (d) {}
        // Folder and link entries carry no data; linkTarget is used only for the two link kinds.
        ArchiveEntry (const juce::String& p, Kind k, const juce::String& target = {}) : path (p), kind (k), linkTarget (target) {}

        juce::String path;
        juce::MemoryBlock data;
        Kind kind = Kind::file;
        juce::String linkTarget;
    };

    // A gzipped tar as Hydrogen exports its kits.
    void writeArchive (const juce::File& file, const std::vector<ArchiveEntry>& entries)
    {
        auto* a = archive_write_new();
        // gzip over a restricted pax tar, the form a .h2drumkit archive takes.
        archive_write_add_filter_gzip (a);
        archive_write_set_format_pax_restricted (a);
        // If the archive cannot be opened the helper returns here and the test that called it is
        // already marked failed.
        ASSERT_EQ (archive_write_open_filename (a, file.getFullPathName().toRawUTF8()), ARCHIVE_OK);

        for (const auto& e : entries)
        {
            auto* entry = archive_entry_new();
            archive_entry_set_pathname (entry, e.path.toRawUTF8());
            archive_entry_set_perm (entry, 0644);

            // Each kind sets only what libarchive needs for it; the pathname and 0644 permission
            // are shared.
            switch (e.kind)
            {
                case ArchiveEntry::Kind::file:
                    archive_entry_set_filetype (entry, AE_IFREG);
                    archive_entry_set_size (entry, (la_int64_t) e.data.getSize());
                    break;
                case ArchiveEntry::Kind::folder:
                    archive_entry_set_filetype (entry, AE_IFDIR);
                    break;
                case ArchiveEntry::Kind::symlink:
                    archive_entry_set_filetype (entry, AE_IFLNK);
                    archive_entry_set_symlink (entry, e.linkTarget.toRawUTF8());
                    break;
                // A hard link is stored as a regular-file entry that names its target and carries
                // no data of its own.
                case ArchiveEntry::Kind::hardlink:
                    archive_entry_set_filetype (entry, AE_IFREG);
                    archive_entry_set_hardlink (entry, e.linkTarget.toRawUTF8());
                    break;
            }

            archive_write_header (a, entry);
            // Only regular files with data get a body; folders, links and empty files are
            // header-only.
            if (e.kind == ArchiveEntry::Kind::file && e.data.getSize() > 0)
                archive_write_data (a, e.data.getData(), e.data.getSize());
            archive_entry_free (entry);
        }

        // Close before free so the gzip trailer is written and the file on disk is a complete
        // archive.
        archive_write_close (a);
        archive_write_free (a);
    }

    // Reads a whole file back into memory, used to copy sample files into archive entries.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    // The size is the UTF-8 byte count, so no terminating zero byte ends up in the archived file.
    juce::MemoryBlock textBytes (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    // The user's data folder points into the test's temporary folder.
    struct ScopedDataHome
    {
        // Points XDG_DATA_HOME at the given folder for the object's lifetime, so unpacked archives
        // go under the test's temporary folder, e.g. temp/data/batterix-lite/imported.
        explicit ScopedDataHome (const juce::File& folder)
        {
            // Keeps the previous value, if any, so the destructor can put it back exactly.
            if (const auto* old = std::getenv ("XDG_DATA_HOME"))
                previous = old;
            setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        // Restores the previous variable or removes it when there was none, so later tests see the
        // environment as it was.
        ~ScopedDataHome()
        {
            if (previous.has_value())
                setenv ("XDG_DATA_HOME", previous->c_str(), 1);
            else
                unsetenv ("XDG_DATA_HOME");
        }

        std::optional<std::string> previous;
    };

    // Exit status and both captured streams of one KitCommand run; status stays -1 until run fills
    // it.
    struct Run
    {
        int status = -1;
        juce::String out, err;
    };

    // Runs the kit command in-process with string streams for stdout and stderr, so tests can
    // match its exact output.
    Run runKit (const juce::StringArray& args)
    {
        std::ostringstream out, err;
        Run r;
        r.status = KitCommand::run (args, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    // The current raw value of one pad parameter, as the engine reads it.
    float parameter (BatterixAudioProcessor& p, PadParameter kind, int pad)
    {
        return p.parameters.getRawParameterValue (padParameterId (kind, pad))->load();
    }

    // The main sample path stored on a pad in the processor's pads tree.
    juce::String padFile (const BatterixAudioProcessor& p, int pad)
    {
        return getPadChild (p.padsTree, pad)[PadsTreeIds::padFile].toString();
    }

    // The pad's label text as stored in the pads tree.
    juce::String padName (const BatterixAudioProcessor& p, int pad)
    {
        return getPadChild (p.padsTree, pad)[PadsTreeIds::padText].toString();
    }

    // "kick-soft.wav 1-63, kick-hard.wav 64-127": a pad's samples in order, by their
    // paths from the kit's folder, with their velocity ranges.
    juce::String samplesOf (const KitImport::Pad& pad, const juce::File& kitFolder)
    {
        // Samples come out in the order the importer stored them, so the expected strings also
        // check that order, not just the set.
        juce::StringArray parts;
        for (const auto& sample : pad.samples)
            parts.add (sample.file.getRelativePathFrom (kitFolder) + " " + juce::String (sample.range.low) + "-"
                       + juce::String (sample.range.high));
        return parts.joinIntoString (", ");
    }

    // Members are built in order: temp first, then the scripted dialogs and their scope, then the
    // data-home override, which needs temp. They are destroyed in reverse, so the environment is
    // restored before the temporary folder goes.
    struct Import : ::testing::Test
    {
        TempFolder temp;
        ScriptedUserDialogs dialogs;
        // While this lives, any warning box goes to dialogs.warnings instead of the screen, which
        // later tests count.
        ScopedUserDialogs scoped { dialogs };
        ScopedDataHome dataHome { temp / "data" };
    };
}

TEST_F (Import, AnOldHydrogenKitFillsPadsInInstrumentOrder)
{
    // The folder name holds a space, so paths with spaces are covered throughout.
    const auto folder = temp / "Old Kit";
    const auto xml = writeOldHydrogenKit (folder);

    juce::String error;
    const auto kit = KitImport::import (xml, error);
    ASSERT_TRUE (kit.has_value()) << error;

    struct Expected { int pad; const char* samples; const char* name; float volume, pan; };
    // Pan in these rows equals pan_R minus pan_L from the kit, e.g. Kick 0.5 − 1 = −0.5 and Snare
    // 1 − 0.25 = 0.75; ranges follow v / 127, e.g. 63/127 ≈ 0.496 is still under 0.5 (soft) and
    // 64/127 ≈ 0.504 is mid.
    const Expected expected[] {
        // Vol from the layer that plays velocity 100: 0.8 x 1.5 x 0.5.
        { 0, "kick-soft.wav 1-63, kick-mid.wav 64-101, kick-hard.wav 102-127", "Kick", 0.6f, -0.5f },
        { 1, "snare.wav 1-127", "Snare", 2.0f, 0.75f },      // a gain of 3 clamped to Vol's top
        { 2, "hat.wav 1-127", "Closed Hat", 0.5f, 0.0f },
        { 4, "old.wav 1-127", "Old Style", 1.0f, 0.0f },
        { 5, "tom.wav 1-127", "Tom 5", 1.0f, 0.0f },
        { 15, "tom.wav 1-127", "Tom 15", 1.0f, 0.0f },
    };

    for (const auto& e : expected)
    {
        // Pad 3 (Lost) and pads past 5 other than 15 are left out of the table and checked below
        // or not at all.
        const auto& pad = kit->pads[(size_t) e.pad];
        EXPECT_EQ (samplesOf (pad, folder), e.samples) << e.pad;
        EXPECT_EQ (pad.name, e.name) << e.pad;
        // The value_or sentinels lie outside every expected value, so a pad with no volume or pan
        // fails instead of matching by chance.
        EXPECT_NEAR (pad.volume.value_or (-1.0f), e.volume, 1.0e-4f) << e.pad;
        EXPECT_NEAR (pad.pan.value_or (-9.0f), e.pan, 1.0e-4f) << e.pad;
    }
    // firstSample gives the path even when the file is absent, so the pad can be reported and
    // fixed later.
    EXPECT_EQ (kit->pads[3].firstSample(), folder.getChildFile ("lost.wav")) << "the instrument whose file is missing keeps its path";
    EXPECT_EQ (kit->pads[3].name, "Lost");
    // Sixteen instruments fit on the pads; Lost's file is missing, which leaves 15 with samples,
    // the same 15 of 16 the report states.
    EXPECT_EQ (kit->numPadsWithSamples(), 15);
    EXPECT_EQ (kit->pads[2].chokeGroup, 1) << "the mute group becomes a choke group";
    EXPECT_EQ (kit->pads[1].chokeGroup, 0) << "muteGroup -1 is none";

    // Kick (2) counts kick-soft and kick-hard, whose gain of 1 differs from kick-mid's 0.5 that
    // set the pad's Vol.
    EXPECT_EQ (kit->report(),
               "Imported Hydrogen drum kit \"Old Kit\": 15 of 16 pads.\n"
               "Not kept:\n"
               "2 instruments past 16: Tom 16, Tom 17\n"
               "layer gain or pitch unlike the pad's: Kick (2)");
}

TEST_F (Import, ANewHydrogenKitTakesItsLayersFromTheFirstComponent)
{
    const auto folder = temp / "New Kit";
    juce::String error;
    const auto kit = KitImport::import (writeNewHydrogenKit (folder), error);
    ASSERT_TRUE (kit.has_value()) << error;

    // 76/127 ≈ 0.598 is under 0.6 and 77/127 ≈ 0.606 is over, so the boundary falls between 76 and
    // 77.
    EXPECT_EQ (samplesOf (kit->pads[0], folder), "kick.flac.wav 1-76, kick-loud.wav 77-127");
    // Volume 1 × instrument gain 1 × component gain 0.5 gives 0.5.
    EXPECT_NEAR (*kit->pads[0].volume, 0.5f, 1.0e-4f) << "the component's gain";
    EXPECT_NEAR (*kit->pads[0].pan, -0.5f, 1.0e-4f);
    // Hydrogen plays the first layer that holds a velocity, and above 0.3, where none
    // does, the one whose min is nearest, the first of equals: never the second.
    EXPECT_EQ (samplesOf (kit->pads[1], folder), "quiet.wav 1-127");
    EXPECT_NEAR (*kit->pads[1].pan, 0.25f, 1.0e-4f);
    // Quiet Only (1) is quieter.wav; Kick (1) is the room.wav component.
    EXPECT_EQ (kit->notKept, juce::StringArray ({ "layers Hydrogen never plays: Quiet Only (1)",
                                                  "components not taken: Kick (1)" }));

    // The folder stands for its drumkit.xml.
    const auto fromFolder = KitImport::import (folder, error);
    ASSERT_TRUE (fromFolder.has_value()) << error;
    EXPECT_EQ (samplesOf (fromFolder->pads[0], folder), samplesOf (kit->pads[0], folder));
}

TEST_F (Import, EveryHydrogenLayerBecomesASampleWithTheVelocitiesHydrogenPlaysItAt)
{
    const auto folder = temp / "Layered";
    const auto xml = writeLayeredHydrogenKit (folder);

    juce::String error;
    const auto kit = KitImport::import (xml, error);
    ASSERT_TRUE (kit.has_value()) << error;

    struct Expected { int pad; const char* samples; PadLayers::Pick pick; std::optional<float> pitch; };
    // Pitch is set only where every layer shares one value (round robin, −1); Awkward's b alone
    // has pitch 2, so the pad keeps none and b is reported.
    const Expected expected[] {
        { 0, "a.wav 1-38, b.wav 39-63, c.wav 64-100, d.wav 101-127", PadLayers::Pick::cycle, std::nullopt },
        { 1, "mid.wav 51-76, all.wav 1-50, all.wav 77-127", PadLayers::Pick::cycle, std::nullopt },
        { 2, "soft1.wav 1-63, soft2.wav 1-63, loud1.wav 64-127, loud2.wav 64-127", PadLayers::Pick::cycle, -1.0f },
        { 3, "any1.wav 1-127, any2.wav 1-127, any3.wav 1-127", PadLayers::Pick::random, std::nullopt },
        { 4, "first.wav 1-127", PadLayers::Pick::cycle, std::nullopt },
    };

    for (const auto& e : expected)
    {
        const auto& pad = kit->pads[(size_t) e.pad];
        EXPECT_EQ (samplesOf (pad, folder), e.samples) << e.pad;
        EXPECT_EQ (pad.pick, e.pick) << e.pad;
        EXPECT_EQ (pad.pitch, e.pitch) << e.pad;
    }

    // 5 of 16 pads: one per instrument in the layered kit; Twice (1) is second.wav, which Hydrogen
    // never plays.
    EXPECT_EQ (kit->report(),
               "Imported Hydrogen drum kit \"Layered\": 5 of 16 pads.\n"
               "Not kept:\n"
               "layer gain or pitch unlike the pad's: Awkward (1)\n"
               "layers Hydrogen never plays: Twice (1)");

    // Written by the command line, every layer is in the kit with its range, and the
    // instrument loads every one of them.
    const auto written = temp / "layered.bxkt";
    // Same source written by the command line to a .bxkt, so the ranges must survive the file
    // format, not only KitImport::Pad.
    const auto run = runKit ({ "import", xml.getFullPathName(), written.getFullPathName() });
    ASSERT_EQ (run.status, 0) << run.err;

    const auto tree = DrumKitFile::read (written);
    const auto pads = tree.getChildWithName (PadsTreeIds::padsData);
    for (const auto& e : expected)
    {
        // Pad trees are children of padsData in pad order, so child e.pad is the same pad as
        // kit->pads[e.pad].
        const auto pad = pads.getChild (e.pad);
        juce::StringArray parts;
        // PadSamplesTree::read returns the main sample and its extra layers in stored order.
        for (const auto& sample : PadSamplesTree::read (pad))
            parts.add (juce::File (sample.file).getRelativePathFrom (folder) + " " + juce::String (sample.range.low) + "-"
                       + juce::String (sample.range.high));
        EXPECT_EQ (parts.joinIntoString (", "), e.samples) << e.pad;
        EXPECT_EQ (PadSamplesTree::readPick (pad), e.pick) << e.pad;
    }

    BatterixAudioProcessor processor;
    // Loading the written kit must find all four of Awkward's samples, not only the main one.
    ASSERT_TRUE (processor.loadDrumKit (written));
    for (int sample = 0; sample < 4; ++sample)
        EXPECT_FALSE (processor.isPadSampleMissing (0, sample)) << sample;
    // The round robin's shared pitch of −1 becomes pad 2's Pitch parameter.
    EXPECT_FLOAT_EQ (parameter (processor, PadParameter::pitch, 2), -1.0f);

    // The check takes the kit from elsewhere as the import makes it: a line per sample.
    const auto checked = runKit ({ "check", xml.getFullPathName() });
    EXPECT_EQ (checked.status, 0) << checked.err;
    // Check numbers pads from 1, so "pad 2" is Split; all.wav is listed twice because it holds two
    // separate ranges, 1-50 and 77-127.
    EXPECT_TRUE (checked.out.contains ("pad 2: " + folder.getChildFile ("mid.wav").getFullPathName() + " (at its saved path)\n"
                                       "pad 2: " + folder.getChildFile ("all.wav").getFullPathName() + " (at its saved path)\n"
                                       "pad 2: " + folder.getChildFile ("all.wav").getFullPathName() + " (at its saved path)\n"))
        << checked.out;
    // 15 samples: Awkward 4, Split 3, Round Robin 4, Random 3, Twice 1.
    EXPECT_TRUE (checked.out.endsWith ("5 pads name 15 samples, 15 found\n")) << checked.out;
}

TEST_F (Import, AtEveryVelocityTheImportedPadPlaysTheLayerHydrogenWould)
{
    const auto folder = temp / "Layered";
    const auto written = temp / "layered.bxkt";
    // Goes through the written .bxkt so the engine's own layer choice is checked against
    // Hydrogen's rule, not only the stored ranges.
    ASSERT_EQ (runKit ({ "import", writeLayeredHydrogenKit (folder).getFullPathName(), written.getFullPathName() }).status, 0);

    // Worked out by Hydrogen's rule for the Awkward instrument (velocity v plays as v / 127):
    // a holds 13-38 and, nearest by its min, 1-12; b 39-63 (the overlap 0.25-0.3 is a's);
    // the hole 64-76 goes to c, whose min is nearer than b's; c and d both hold 100, c
    // comes first; above 0.9 (115-127) d's min is nearest.
    struct Run { int low, high; const char* file; };
    // Each run is a span of velocities that must all play one file; 64-76 is the hole above b,
    // given to c because 0.6 is nearer to 64/127 ≈ 0.504 than b's 0.25 is.
    const Run table[] {
        { 1, 12, "a.wav" }, { 13, 38, "a.wav" }, { 39, 63, "b.wav" }, { 64, 76, "c.wav" },
        { 77, 100, "c.wav" }, { 101, 114, "d.wav" }, { 115, 127, "d.wav" },
    };

    // Pad 0 is the Awkward instrument.
    const auto pad = DrumKitFile::read (written).getChildWithName (PadsTreeIds::padsData).getChild (0);
    const auto samples = PadSamplesTree::read (pad);
    std::vector<PadLayers::Range> ranges;
    for (const auto& sample : samples)
        ranges.push_back (sample.range);

    PadLayers layers;
    // Builds the engine's layer selector from the stored ranges and pick mode, the way a loaded
    // pad would.
    layers.setLayers (ranges.data(), (int) ranges.size(), PadSamplesTree::readPick (pad));

    for (const auto& run : table)
    {
        for (int velocity = run.low; velocity <= run.high; ++velocity)
        {
            const auto candidates = layers.candidatesFor (velocity);
            // candidates is a bit mask; x & (x − 1) is zero only when at most one bit is set, so
            // no velocity here may be shared by two layers.
            ASSERT_EQ (candidates & (candidates - 1), 0u) << "one sample at velocity " << velocity;
            const auto played = layers.choose (velocity);
            // choose returns an index into samples; a negative result would mean no layer plays
            // this velocity.
            ASSERT_GE (played, 0);
            EXPECT_EQ (juce::File (samples[(size_t) played].file).getFileName(), run.file) << "velocity " << velocity;
        }
    }
}

TEST_F (Import, AnSfzNoteKeepsEveryRegionWithItsVelocitiesSequenceAndRandomChoice)
{
    const auto folder = temp / "sfz";
    for (const auto* name : { "k1.wav", "k2.wav", "s1.wav", "s2.wav", "s3.wav", "h1.wav", "h2.wav", "stack1.wav", "stack2.wav", "many.wav" })
        writeSample (folder.getChildFile (name));

    juce::String text;
    // Groups give each region its key; note 36 has a velocity split with a crossfade, 38 a
    // three-step sequence written out of order, 42 a random split, 40 two regions with nothing to
    // tell them apart, and 41 is filled below.
    text << "<group> key=36\n"
            "<region> sample=k1.wav lovel=1 hivel=60\n"
            "<region> sample=k2.wav lovel=61 hivel=127 xfin_lovel=50 xfin_hivel=61\n"
            "<group> key=38 seq_length=3\n"
            "<region> sample=s3.wav seq_position=3\n"
            "<region> sample=s1.wav seq_position=1\n"
            "<region> sample=s2.wav seq_position=2 volume=-3\n"
            "<group> key=42\n"
            "<region> sample=h1.wav lorand=0 hirand=0.5\n"
            "<region> sample=h2.wav lorand=0.5 hirand=1 tune=50\n"
            "<group> key=40\n"
            "<region> sample=stack1.wav\n"
            "<region> sample=stack2.wav\n"
            "<group> key=41 seq_length=66\n";
    // 66 regions on one note, two more than the 64 a pad holds.
    for (int i = 1; i <= 66; ++i)
        text << "<region> sample=many.wav seq_position=" << i << "\n";
    writeText (folder.getChildFile ("kit.sfz"), text);

    juce::String error;
    const auto kit = KitImport::import (folder.getChildFile ("kit.sfz"), error);
    ASSERT_TRUE (kit.has_value()) << error;

    // One pad per note, in note order, each on its note.
    struct Expected { int pad, note; const char* samples; PadLayers::Pick pick; };
    // Pads follow note order, 36, 38, 40, 41, 42, so the hats on 42 land on pad 4 and the stack on
    // 40 on pad 2.
    const Expected expected[] {
        { 0, 36, "k1.wav 1-60, k2.wav 61-127", PadLayers::Pick::cycle },
        { 1, 38, "s1.wav 1-127, s2.wav 1-127, s3.wav 1-127", PadLayers::Pick::cycle },  // in seq_position order
        { 4, 42, "h1.wav 1-127, h2.wav 1-127", PadLayers::Pick::random },
        { 2, 40, "stack1.wav 1-127, stack2.wav 1-127", PadLayers::Pick::cycle },
    };

    for (const auto& e : expected)
    {
        EXPECT_EQ (samplesOf (kit->pads[(size_t) e.pad], folder), e.samples) << e.pad;
        EXPECT_EQ (kit->pads[(size_t) e.pad].pick, e.pick) << e.pad;
        EXPECT_EQ (kit->pads[(size_t) e.pad].note, e.note) << e.pad;
    }
    // Note 41 (pad 3) keeps exactly maxLayers of its 66 regions.
    EXPECT_EQ (kit->pads[3].samples.size(), (size_t) PadLayers::maxLayers);
    // The report numbers pads from 1: pad 1 is note 36 (k2's xfin), pad 2 is s2's volume −3, pad 5
    // is h2's tune 50, pad 4 is the two regions past 64, pad 3 is the stack.
    EXPECT_EQ (kit->notKept.joinIntoString ("\n"),
               "regions with velocity crossfades (xfin/xfout), played without them: pad 1 (1)\n"
               "region gain or tuning unlike the pad's: pad 2 (1), pad 5 (1)\n"
               "regions past 64 a pad: pad 4 (2)\n"
               "regions that sound together, played in turn: pad 3");

    const auto written = temp / "sfz.bxkt";
    const auto run = runKit ({ "import", folder.getChildFile ("kit.sfz").getFullPathName(), written.getFullPathName() });
    ASSERT_EQ (run.status, 0) << run.err;
    // The import of this file must give no "not taken" line on stderr.
    EXPECT_FALSE (run.err.contains ("not taken")) << run.err;

    const auto pads = DrumKitFile::read (written).getChildWithName (PadsTreeIds::padsData);
    // The kick's velocity split and the snare's sequence order survive the .bxkt.
    EXPECT_EQ (PadSamplesTree::read (pads.getChild (0)).back().range, (PadLayers::Range { 61, 127 }));
    EXPECT_EQ (juce::File (PadSamplesTree::read (pads.getChild (1))[1].file).getFileName(), "s2.wav");
    EXPECT_EQ (PadSamplesTree::readPick (pads.getChild (4)), PadLayers::Pick::random);
    // One of the maxLayers samples is the pad's main sample, so extra layers number maxLayers − 1.
    EXPECT_EQ (PadSamplesTree::numExtraLayers (pads.getChild (3)), PadLayers::maxLayers - 1);
    EXPECT_EQ (readPadNote (pads.getChild (4), 4), 42);
    // Pad 0's default note is 36, so no note property is written for it.
    EXPECT_FALSE (pads.getChild (0).hasProperty (PadsTreeIds::note)) << "a pad on its default note";
}

TEST_F (Import, AHydrogenArchiveIsUnpackedIntoTheUsersDataFolder)
{
    juce::String drumkitXml;
    {
        // The kit is first written to a source folder only to get its XML text and sample bytes
        // for the archive.
        const auto source = temp / "source/Packed Kit";
        drumkitXml = writeNewHydrogenKit (source).loadFileAsString();
    }

    // The archive holds one top folder named after the kit, as Hydrogen's exports do.
    std::vector<ArchiveEntry> entries { { "Packed Kit/", ArchiveEntry::Kind::folder },
                                        { "Packed Kit/drumkit.xml", textBytes (drumkitXml) } };
    for (const auto* name : { "kick.flac.wav", "kick-loud.wav", "room.wav", "quiet.wav", "quieter.wav" })
        entries.emplace_back (juce::String ("Packed Kit/") + name, bytesOf ((temp / "source/Packed Kit").getChildFile (name)));

    // The download folder holds only the archive; the check below proves the import unpacks
    // nothing next to it.
    const auto archive = temp / "downloads/Packed Kit.h2drumkit";
    ASSERT_TRUE (archive.getParentDirectory().createDirectory());
    writeArchive (archive, entries);

    BatterixAudioProcessor processor;
    juce::String error, report;
    // openDrumKit unpacks into the data folder and imports from there.
    ASSERT_TRUE (processor.openDrumKit (archive, error, report)) << error;

    // The cache folder is named after the archive ("Packed Kit"), and the archive's own top folder
    // sits inside it, hence the name twice.
    const auto unpacked = temp / "data/batterix-lite/imported/Packed Kit/Packed Kit";
    EXPECT_EQ (padFile (processor, 0), unpacked.getChildFile ("kick.flac.wav").getFullPathName());
    EXPECT_EQ (padName (processor, 0), "Kick");
    // Exactly one entry, the archive itself.
    EXPECT_EQ (archive.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "nothing unpacked beside the archive";
    EXPECT_TRUE (report.contains ("components not taken: Kick (1)")) << report;

    // Opened again, the cache is replaced, not doubled.
    ASSERT_TRUE (processor.openDrumKit (archive, error, report)) << error;
    // A second open of the same archive leaves one cache folder, not two; hidden files are ignored
    // in the count.
    EXPECT_EQ ((temp / "data/batterix-lite/imported").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
}

TEST_F (Import, AnArchiveThatWouldWriteOutsideItsFolderIsRefusedWhole)
{
    const auto cache = temp / "cache";
    const auto wav = textBytes ("RIFF");
    // A valid first entry, so each refusal comes from the bad entry and not from an unreadable
    // archive.
    const ArchiveEntry good { "Kit/drumkit.xml", textBytes ("<drumkit_info/>") };

    struct Case { const char* what; ArchiveEntry bad; juce::int64 limit; const char* errorPart; };
    // The first five cases use a 1 MiB (1 << 20 = 1048576 bytes) limit; the last writes 5000 zero
    // bytes against a 4096-byte limit.
    const Case cases[] {
        { "a parent folder", { "Kit/../../escaped.wav", wav }, 1 << 20, "would land outside" },
        { "a parent folder at the start", { "../escaped.wav", wav }, 1 << 20, "would land outside" },
        { "an absolute path", { (temp / "escaped.wav").getFullPathName(), wav }, 1 << 20, "would land outside" },
        { "a symbolic link", { "Kit/link", ArchiveEntry::Kind::symlink, "/etc/passwd" }, 1 << 20, "is a link" },
        { "a hard link", { "Kit/hard", ArchiveEntry::Kind::hardlink, "/etc/passwd" }, 1 << 20, "is a link" },
        { "more than the bound", { "Kit/big.wav", juce::MemoryBlock (5000, true) }, 4096, "unpacks to more than" },
    };

    for (const auto& c : cases)
    {
        const auto archive = temp / "hostile.h2drumkit";
        // The same archive path is overwritten for each case.
        writeArchive (archive, { good, c.bad });

        juce::String error;
        // unpackArchive returns nothing when any entry is refused, and the error names the reason.
        EXPECT_FALSE (KitImport::unpackArchive (archive, cache, c.limit, error).has_value()) << c.what;
        EXPECT_TRUE (error.contains (c.errorPart)) << c.what << ": " << error;
        // No file was written outside the cache, even for the entry that aimed there.
        EXPECT_FALSE ((temp / "escaped.wav").exists()) << c.what;
        EXPECT_EQ (cache.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0) << c.what;
        // Hidden names are counted separately, so no partly unpacked folder is left behind,
        // visible or hidden.
        EXPECT_EQ (cache.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0) << c.what << ": no hidden leftovers";
    }
}

TEST_F (Import, AnSfzKitTakesTheSubsetDrumKitsUse)
{
    const auto folder = temp / "sfz";
    for (const auto* name : { "samples/kick_v1.wav", "samples/kick_v2.wav", "samples/snare_rr1.wav", "samples/snare_rr2.wav",
                              "samples/hat closed.wav", "samples/hat open.wav", "samples/crash.wav", "samples/low.wav" })
        writeSample (folder.getChildFile (name));

    // Included from kit.sfz: off_by ties group 1 to group 2; the closed hat has a key name and a
    // label, the open hat a pan beyond the −100..100 range.
    writeText (folder.getChildFile ("hats.sfz"),
               "<group> group=1 off_by=2 volume=-6\n"
               "<region> sample=hat closed.wav key=f#2 region_label=Closed Hat\n"
               "<group> group=2\n"
               "<region> sample=hat open.wav key=46 pan=-150\n");
    writeText (folder.getChildFile ("kit.sfz"),
               "// a drum kit\n"
               "#define $SNARE 38\n"
               "<control> default_path=samples\\\n"
               "<global> volume=-20 amp_veltrack=100 /* a block\n"
               "comment */ ampeg_release=0.5\n"
               "<group> key=36 volume=0\n"
               "<region> sample=kick_v1.wav lovel=1 hivel=90\n"
               "<region> sample=kick_v2.wav lovel=91 hivel=127 pan=50\n"
               "<group> key=$SNARE seq_length=2\n"
               "<region> sample=snare_rr2.wav seq_position=2\n"
               "<region> sample=snare_rr1.wav seq_position=1\n"
               "#include \"hats.sfz\"\n"
               "<region> sample=crash.wav key=49\n"
               "<region> sample=low.wav key=30\n"
               "<region> sample=missing.wav key=50\n"
               "<curve> v000=0 v127=1\n");

    juce::String error;
    const auto kit = KitImport::import (folder.getChildFile ("kit.sfz"), error);
    ASSERT_TRUE (kit.has_value()) << error;

    // Name, Vol and Pan from the region that plays velocity 100, the first of its sequence.
    struct Expected { int pad; const char* samples; const char* name; std::optional<float> volume, pan; };
    // Vol is 10^(dB/20): −20 dB from <global> gives 0.1, the kick group's volume=0 gives 1.0, and
    // −6 dB gives about 0.501, stored as 0.5; kick_v2 names pad 1 because velocity 100 falls in
    // 91-127.
    const Expected expected[] {
        { 0, "samples/low.wav 1-127", "low", 0.1f, std::nullopt },
        { 1, "samples/kick_v1.wav 1-90, samples/kick_v2.wav 91-127", "kick_v2", 1.0f, 0.5f },
        { 2, "samples/snare_rr1.wav 1-127, samples/snare_rr2.wav 1-127", "snare_rr1", 0.1f, std::nullopt },   // -20 dB from <global>
        { 3, "samples/hat closed.wav 1-127", "Closed Hat", 0.5f, std::nullopt },  // -6 dB, rounded to Vol's steps
        { 4, "samples/hat open.wav 1-127", "hat open", 0.1f, -1.0f },            // pan -150 clamped
        { 5, "samples/crash.wav 1-127", "crash", 0.1f, std::nullopt },
    };

    for (const auto& e : expected)
    {
        const auto& pad = kit->pads[(size_t) e.pad];
        EXPECT_EQ (samplesOf (pad, folder), e.samples) << e.pad;
        EXPECT_EQ (pad.pick, PadLayers::Pick::cycle) << e.pad;
        EXPECT_EQ (pad.name, e.name) << e.pad;
        // Pads with no volume or pan in the source must have none, not a default value.
        EXPECT_EQ (pad.volume.has_value(), e.volume.has_value()) << e.pad;
        if (pad.volume.has_value() && e.volume.has_value())
        {
            EXPECT_NEAR (*pad.volume, *e.volume, 1.0e-4f) << e.pad;
        }
        EXPECT_EQ (pad.pan.has_value(), e.pan.has_value()) << e.pad;
        if (pad.pan.has_value() && e.pan.has_value())
        {
            EXPECT_NEAR (*pad.pan, *e.pan, 1.0e-4f) << e.pad;
        }
    }
    // Six pads have samples that exist; pad 6 names missing.wav.
    EXPECT_EQ (kit->numPadsWithSamples(), 6);
    // Paths resolve under default_path, so the missing file's path is samples/missing.wav.
    EXPECT_EQ (kit->pads[6].firstSample(), folder.getChildFile ("samples/missing.wav")) << "kept by path, reported when loaded";

    // Each pad on its note: names (f#2 is 42, middle C being c4), numbers and #define.
    const std::vector<int> notes { 30, 36, 38, 42, 46, 49, 50 };
    // Notes are the region keys sorted; $SNARE is 38, f#2 is 42 and the others are numbers.
    for (size_t pad = 0; pad < notes.size(); ++pad)
        EXPECT_EQ (kit->pads[pad].note, notes[pad]) << pad;
    // Pad 7 has no region, so it keeps the default note (−1).
    EXPECT_EQ (kit->pads[7].note, -1);

    // The hats' off_by ties groups 1 and 2: one choke group. The crash follows the
    // #include, so it sits in the included file's last <group> (group=2) and joins them;
    // the kick and snare are in no group.
    EXPECT_EQ (kit->pads[3].chokeGroup, 1);
    // The open hat and the crash share the closed hat's choke group because off_by ties groups 1
    // and 2.
    EXPECT_EQ (kit->pads[4].chokeGroup, 1);
    EXPECT_EQ (kit->pads[5].chokeGroup, 1);
    EXPECT_EQ (kit->pads[1].chokeGroup, 0);
    EXPECT_EQ (kit->pads[2].chokeGroup, 0);

    // Three opcodes outside the subset are listed; default_path, volume, pan, off_by, group, key,
    // lovel/hivel and seq settings count as known.
    EXPECT_EQ (kit->notKept.joinIntoString ("\n"),
               "3 unknown opcodes ignored: <curve>, amp_veltrack, ampeg_release");
}

TEST_F (Import, AFolderOfAudioFilesFillsPadsByName)
{
    const auto folder = temp / "one shots";
    // 18 files, two more than the pads hold.
    for (int i = 1; i <= 18; ++i)
        writeSample (folder.getChildFile ("hit " + juce::String (i) + ".wav"));
    // Not audio, so it neither takes a pad nor appears in the report.
    writeText (folder.getChildFile ("readme.txt"), "not a sample");

    juce::String error;
    const auto kit = KitImport::import (folder, error);
    ASSERT_TRUE (kit.has_value()) << error;

    EXPECT_EQ (samplesOf (kit->pads[0], folder), "hit 1.wav 1-127");
    // Names with numbers sort by number, so "hit 2" comes before "hit 10".
    EXPECT_EQ (samplesOf (kit->pads[1], folder), "hit 2.wav 1-127") << "numbers in names in numeric order";
    EXPECT_EQ (kit->pads[15].name, "hit 16");
    // A folder of files gives no Vol, so the pads keep their default volume.
    EXPECT_FALSE (kit->pads[0].volume.has_value());
    // Only audio files past the 16th are reported, with their file names.
    EXPECT_EQ (kit->notKept.joinIntoString ("\n"), "2 files past 16: hit 17.wav, hit 18.wav");
}

TEST_F (Import, AnImportedKitIsAnOrdinaryKitInTheInstrument)
{
    const auto folder = temp / "Old Kit";
    const auto xml = writeOldHydrogenKit (folder);

    BatterixAudioProcessor processor;
    // A value set before the import; the import must return it to its default.
    processor.parameters.getParameter ("Pitch5")->setValueNotifyingHost (0.9f);

    juce::String error, report;
    ASSERT_TRUE (processor.openDrumKit (xml, error, report)) << error;
    EXPECT_TRUE (report.startsWith ("Imported Hydrogen drum kit \"Old Kit\": 15 of 16 pads.\nNot kept:\n")) << report;
    // The report is returned to the caller, not shown; the one warning box is the engine's message
    // for the missing sample.
    ASSERT_EQ (dialogs.warnings.size(), 1) << "the caller shows the report, once; the missing sample has its own box";
    EXPECT_EQ (dialogs.warnings[0].message, "Can not find sample file for Pad 4, Path not valid!");

    EXPECT_EQ (padFile (processor, 0), folder.getChildFile ("kick-soft.wav").getFullPathName());
    EXPECT_EQ (PadSamplesTree::numExtraLayers (getPadChild (processor.padsTree, 0)), 2);
    EXPECT_EQ (padName (processor, 2), "Closed Hat");
    EXPECT_EQ (processor.getPadChokeGroup (2), 1) << "the kit's mute group, in the engine";
    EXPECT_FLOAT_EQ (parameter (processor, PadParameter::volume, 0), 0.6f);
    EXPECT_FLOAT_EQ (parameter (processor, PadParameter::pan, 1), 0.75f);
    // Parameters the kit does not set go back to their defaults.
    EXPECT_FLOAT_EQ (parameter (processor, PadParameter::pitch, 5), 0.0f) << "everything else is default";
    EXPECT_EQ (padFile (processor, 3), folder.getChildFile ("lost.wav").getFullPathName());
    // Pad 3 is Lost: its path is kept and marked missing.
    EXPECT_TRUE (processor.isPadSampleMissing (3));
    // Pad 15 got a sound loaded, so the last imported instrument reaches the engine.
    EXPECT_GT (processor.synthManager[15].getNumSounds(), 0);

    // Saved, it is a .bxkt like any other, and loads back the same.
    const auto saved = temp / "imported.bxkt";
    // The imported kit is saved and loaded again, keeping Vol and choke group.
    ASSERT_TRUE (processor.saveDrumKit (saved));
    BatterixAudioProcessor again;
    ASSERT_TRUE (again.loadDrumKit (saved));
    EXPECT_EQ (padFile (again, 0), padFile (processor, 0));
    EXPECT_FLOAT_EQ (parameter (again, PadParameter::volume, 0), 0.6f);
    EXPECT_EQ (again.getPadChokeGroup (2), 1);

    // The command line writes the same kit, the report on stderr.
    const auto written = temp / "from-command.bxkt";
    const auto run = runKit ({ "import", xml.getFullPathName(), written.getFullPathName() });
    // The command reports the missing sample through its exit status.
    EXPECT_EQ (run.status, KitCommand::missingSamples) << run.err;
    EXPECT_TRUE (run.err.contains ("batterix-kit: pad 4: sample file not found: " + folder.getChildFile ("lost.wav").getFullPathName() + "\n"))
        << run.err;
    // The command writes the same file the processor saved; only the file's own name in it
    // differs.
    EXPECT_EQ (written.loadFileAsString(), saved.loadFileAsString().replace ("imported.bxkt", "from-command.bxkt"));
    EXPECT_TRUE (run.err.contains ("batterix-kit: import of Hydrogen drum kit \"Old Kit\": not kept: 2 instruments past 16: Tom 16, Tom 17\n"))
        << run.err;
    EXPECT_TRUE (run.out.contains ("(15 of 16 pads from the Hydrogen drum kit \"Old Kit\")")) << run.out;
}

TEST_F (Import, ASampleNamedForAnotherFormatComesInAndAnUnreadableOneIsReportedAndKept)
{
    // As in kits users meet: an AIFF recording named .wav, and a file that is no audio.
    const auto folder = temp / "Renamed Kit";
    writeSample (folder.getChildFile ("kick.wav"));
    juce::AiffAudioFormat aiff;
    // AIFF data under a .wav name; the import must tell the format from the content, not the
    // extension.
    writeAudio (folder.getChildFile ("snare.wav"), aiff, makeBuffer (1, 2400, [] (int, int i) { return 0.4f * std::sin ((float) i * 0.05f); }),
                48000.0);
    writeText (folder.getChildFile ("broken.wav"), "not audio");

    juce::String instruments;
    instruments << hydrogenInstrument (0, "Kick", "<volume>1</volume>" + layer ("kick.wav", 0.0, 1.0));
    instruments << hydrogenInstrument (1, "Snare Rock", "<volume>1</volume>" + layer ("snare.wav", 0.0, 1.0));
    instruments << hydrogenInstrument (2, "Broken", "<volume>1</volume>" + layer ("broken.wav", 0.0, 1.0));
    const auto xml = folder.getChildFile ("drumkit.xml");
    writeText (xml, drumkit ("Renamed", instruments));

    const auto written = temp / "renamed.bxkt";
    const auto run = runKit ({ "import", xml.getFullPathName(), written.getFullPathName() });
    // One pad cannot be decoded, so the import exits with missingSamples.
    EXPECT_EQ (run.status, KitCommand::missingSamples);
    // Stderr holds exactly one line: pad 3 (from 1) is Broken; the AIFF named .wav is not
    // reported.
    EXPECT_EQ (run.err, "batterix-kit: pad 3: sample file cannot be decoded: " + folder.getChildFile ("broken.wav").getFullPathName() + "\n");
    EXPECT_TRUE (run.out.contains ("1 sample missing or unplayable")) << run.out;

    BatterixAudioProcessor processor;
    ASSERT_TRUE (processor.loadDrumKit (written));
    // Pad 1 is the snare written as AIFF.
    EXPECT_FALSE (processor.isPadSampleMissing (1)) << "the AIFF named .wav plays";
    EXPECT_GT (processor.synthManager[1].getNumSounds(), 0);
    EXPECT_TRUE (processor.isPadSampleMissing (2));
    EXPECT_EQ (padName (processor, 2), "Broken") << "the pad keeps its name and the path it should have had";
    EXPECT_EQ (padFile (processor, 2), folder.getChildFile ("broken.wav").getFullPathName());

    // Check reports the same fault from the written kit.
    const auto checked = runKit ({ "check", written.getFullPathName() });
    EXPECT_EQ (checked.status, KitCommand::missingSamples);
    EXPECT_TRUE (checked.err.contains ("pad 3: sample file cannot be decoded: " + folder.getChildFile ("broken.wav").getFullPathName()))
        << checked.err;
}

TEST_F (Import, TheRendererPlaysAKitFromElsewhere)
{
    const auto folder = temp / "sfz";
    writeSample (folder.getChildFile ("kick.wav"), 9600);
    // loop_mode is outside the subset, so it is the one opcode the renderer's import reports.
    writeText (folder.getChildFile ("kit.sfz"), "<region> sample=kick.wav key=36 volume=-6 loop_mode=one_shot\n");

    const auto groove = temp / "groove.mid";
    // One hit on note 36 at velocity 100 at time 0.
    writeMidiFile (groove, { { 36, 100, 0.0 } });

    std::ostringstream out, err;
    // "-q" is passed, yet the import's not-kept line still goes to stderr.
    const auto status = RenderCommand::run ({ folder.getChildFile ("kit.sfz").getFullPathName(), groove.getFullPathName(),
                                              "-o", (temp / "out.wav").getFullPathName(), "-q" }, out, err, false);
    EXPECT_EQ (status, 0) << err.str();
    // The kick at −6 dB still reaches the output, above 0.05.
    EXPECT_GT (peak (readAudioFile (temp / "out.wav").audio), 0.05f);
    // The renderer prefixes its own name and gives the not-kept list on one line.
    EXPECT_EQ (juce::String (err.str()), "batterix-render: import of SFZ file \"kit.sfz\": not kept: 1 unknown opcode ignored: loop_mode\n");
}

TEST_F (Import, KitsBringTheirNotesAndTheRendererAndCheckFollowThem)
{
    // General MIDI's ride bell, second crash and kick 1 lie outside the default notes.
    const auto folder = temp / "gm";
    for (const auto* name : { "kick.wav", "bell.wav", "crash.wav" })
        writeSample (folder.getChildFile (name), 9600);
    writeText (folder.getChildFile ("gm.sfz"), "<region> sample=bell.wav key=53\n"
                                               "<region> sample=crash.wav key=a3\n" // 57
                                               "<region> sample=kick.wav key=35\n");

    BatterixAudioProcessor processor;
    // Sets every pad to note 100 first, so the check below proves the import gives each pad a note
    // and does not keep these.
    for (int pad = 0; pad < numPads; ++pad)
        processor.setPadNote (pad, 100);
    juce::String error, report;
    ASSERT_TRUE (processor.openDrumKit (folder.getChildFile ("gm.sfz"), error, report)) << error;
    EXPECT_EQ (report, "") << "nothing left out";

    // Regions sort to 35, 53, 57 on pads 0 to 2; every other pad returns to its default, 36 + pad,
    // e.g. pad 3 → 39.
    std::vector<int> expected { 35, 53, 57 };
    for (int pad = 3; pad < numPads; ++pad)
        expected.push_back (36 + pad);
    for (int pad = 0; pad < numPads; ++pad)
        EXPECT_EQ (processor.getPadNote (pad), expected[(size_t) pad]) << pad;
    EXPECT_EQ (padName (processor, 0), "kick");

    // Each hit plays the pad on its note; 36 plays nothing now, and the summary says so.
    const auto groove = temp / "groove.mid";
    // Hits at 0, 0.5 and 1.0 s reach pads 0 to 2; the two at 1.5 and 1.75 s are on 36, which no
    // pad plays now.
    writeMidiFile (groove, { { 35, 100, 0.0 }, { 53, 100, 0.5 }, { 57, 100, 1.0 }, { 36, 100, 1.5 }, { 36, 90, 1.75 } });
    std::ostringstream out, err;
    const auto status = RenderCommand::run ({ folder.getChildFile ("gm.sfz").getFullPathName(), groove.getFullPathName(),
                                              "-o", (temp / "out.wav").getFullPathName() }, out, err, false);
    ASSERT_EQ (status, 0) << err.str();
    const auto audio = readAudioFile (temp / "out.wav").audio;
    // Each window is 4800 samples, the first 0.1 s after a hit at 48 kHz.
    for (const double at : { 0.0, 0.5, 1.0 })
        EXPECT_GT (audio.getMagnitude (0, (int) (at * 48000.0), 4800), 0.05f) << at;
    ASSERT_GT (audio.getNumSamples(), (int) (1.75 * 48000.0));
    // From 1.5 s to the end the output is silent, so note 36 reaches no pad.
    EXPECT_EQ (audio.getMagnitude (0, (int) (1.5 * 48000.0), audio.getNumSamples() - (int) (1.5 * 48000.0)), 0.0f);
    // The summary names notes with 60 as C3, so 36 prints as C1; the SFZ key names above use 60 as
    // c4, which is why a3 is 57.
    EXPECT_TRUE (juce::String (out.str()).contains ("notes no pad plays: 36 (C1) 2 hits\n")) << out.str();

    const auto checked = runKit ({ "check", folder.getChildFile ("gm.sfz").getFullPathName() });
    EXPECT_EQ (checked.status, 0) << checked.err;
    // Check numbers pads from 1 and gives a note line before a pad's samples when the note is not
    // its default.
    EXPECT_TRUE (checked.out.startsWith ("pad 1: note 35 (B0)\npad 1: " + folder.getChildFile ("kick.wav").getFullPathName())) << checked.out;
    EXPECT_TRUE (checked.out.contains ("pad 3: note 57 (A2)\n")) << checked.out;
    // Pad 4 (from 1) is empty and on its default note 39, so check prints nothing for it.
    EXPECT_FALSE (checked.out.contains ("pad 4:")) << "an empty pad on its default note";

    // Regions on more than 16 notes: the lowest 16, the rest reported.
    juce::String many;
    // Notes 40 to 57: 18 notes for 16 pads.
    for (int note = 40; note < 58; ++note)
        many << "<region> sample=kick.wav key=" << note << "\n";
    writeText (folder.getChildFile ("many.sfz"), many);
    const auto manyKit = KitImport::import (folder.getChildFile ("many.sfz"), error);
    ASSERT_TRUE (manyKit.has_value()) << error;
    EXPECT_EQ (manyKit->pads[0].note, 40);
    EXPECT_EQ (manyKit->pads[15].note, 55);
    // The lowest 16 notes, 40 to 55, take pads; 56 and 57 are reported.
    EXPECT_EQ (manyKit->notKept.joinIntoString ("\n"), "regions on notes past the 16th: 56, 57");

    // A folder keeps the default notes.
    const auto fromFolder = KitImport::import (folder, error);
    ASSERT_TRUE (fromFolder.has_value()) << error;
    // A folder has no notes of its own, so every pad stays on its default (−1).
    for (const auto& pad : fromFolder->pads)
        EXPECT_EQ (pad.note, -1);
}

TEST_F (Import, AHydrogenInstrumentKeepsItsMidiNoteUnlessTheKitGivesEveryOneTheSame)
{
    struct Case { const char* what; std::vector<const char*> notes; std::vector<int> expected; const char* report; };
    // Empty, out of range (130) and non-numeric ("x") notes fall back to 36 + pad; " 49 " is read
    // with its spaces trimmed; a single instrument's note is kept even though all instruments
    // share it.
    const Case cases[] {
        { "notes where given", { "35", "", "42", "130", " 49 ", "x" }, { 35, 37, 42, 39, 49, 41 }, "" },
        { "the same note for every instrument (older Hydrogens' default)", { "60", "60", "60" }, { 36, 37, 38 },
          "every instrument's MIDI note (60): the pads keep notes 36 to 51" },
        { "one instrument", { "57" }, { 57 }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The first 12 characters are distinct for the three cases, so each case gets its own
        // folder.
        const auto folder = temp / juce::String (c.what).substring (0, 12);
        writeSample (folder.getChildFile ("hit.wav"));
        juce::String instruments;
        for (size_t i = 0; i < c.notes.size(); ++i)
        {
            const juce::String note (c.notes[i]);
            // An empty note string leaves out <midiOutNote>, so no note is given at all.
            instruments << hydrogenInstrument ((int) i, "I" + juce::String ((int) i),
                                               (note.isEmpty() ? juce::String() : "<midiOutNote>" + note + "</midiOutNote>")
                                               + layer ("hit.wav", 0.0, 1.0));
        }
        writeText (folder.getChildFile ("drumkit.xml"), drumkit ("Notes", instruments));

        BatterixAudioProcessor processor;
        juce::String error, report;
        ASSERT_TRUE (processor.openDrumKit (folder.getChildFile ("drumkit.xml"), error, report)) << error;
        for (size_t pad = 0; pad < c.expected.size(); ++pad)
            EXPECT_EQ (processor.getPadNote ((int) pad), c.expected[pad]) << pad;
        // Pad 15 has no instrument in any case and stays on 36 + 15 = 51.
        EXPECT_EQ (processor.getPadNote (15), 51);
        // fromFirstOccurrenceOf gives an empty string when the report has no "Not kept:" section,
        // which the first and last cases expect.
        EXPECT_EQ (report.fromFirstOccurrenceOf ("Not kept:\n", false, false), c.report);
    }
}

TEST_F (Import, BadInputGivesOneLineAndChangesNothing)
{
    const auto folder = temp / "bad";
    writeText (folder.getChildFile ("malformed/drumkit.xml"), "<drumkit_info><name>x</name><instrumentList>");
    writeText (folder.getChildFile ("other.xml"), "<?xml version=\"1.0\"?><song><name>not a kit</name></song>");
    writeText (folder.getChildFile ("empty/drumkit.xml"), "<drumkit_info><name>x</name><instrumentList/></drumkit_info>");
    writeText (folder.getChildFile ("garbage.sfz"), "<region> sample=a.wav key=36\nthis is not sfz\n");
    writeText (folder.getChildFile ("unclosed.sfz"), "<region sample=a.wav key=36\n");
    writeText (folder.getChildFile ("loop-a.sfz"), "<region> sample=a.wav key=36\n#include \"loop-b.sfz\"\n");
    writeText (folder.getChildFile ("loop-b.sfz"), "#include \"loop-a.sfz\"\n");
    writeText (folder.getChildFile ("no-region.sfz"), "<control> default_path=x/\n");
    writeText (folder.getChildFile ("include-missing.sfz"), "#include \"nowhere.sfz\"\n");
    // The length is given as 32 so the file holds exactly these bytes.
    ASSERT_TRUE (folder.getChildFile ("latin1.sfz").replaceWithData ("<region> sample=caf\xe9.wav key=36\n", 32));
    // 16 bytes given explicitly because the literal holds zero bytes that would end it as a C
    // string.
    ASSERT_TRUE (folder.getChildFile ("picture.sfz").replaceWithData ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    ASSERT_TRUE (folder.getChildFile ("not-a-tar.h2drumkit").replaceWithText ("just text"));
    // An empty folder: no drumkit.xml, no .sfz, no audio.
    ASSERT_TRUE (folder.getChildFile ("no folder inside").createDirectory());
    writeText (folder.getChildFile ("notes.txt"), "hello");

    struct Case { const char* source; const char* errorPart; };
    const Case cases[] {
        { "malformed/drumkit.xml", "is not well-formed XML" },
        { "other.xml", "is not a Hydrogen drum kit" },
        { "empty/drumkit.xml", "without instruments" },
        { "garbage.sfz", "garbage.sfz, line 2: expected a header or an opcode, found \"this is not sfz\"" },
        { "unclosed.sfz", "unclosed.sfz, line 1: a header without '>'" },
        { "loop-a.sfz", "#include loop: loop-a.sfz -> loop-b.sfz -> loop-a.sfz" },
        { "no-region.sfz", "it has no <region>" },
        { "include-missing.sfz", "#include file not found" },
        { "latin1.sfz", "is not UTF-8 text" },
        { "picture.sfz", "is not UTF-8 text" },
        { "not-a-tar.h2drumkit", "not a readable tar archive" },
        { "no folder inside", "holds no audio files" },
        { "notes.txt", "is not a drum-kit file" },
        { "nothing-here.sfz", "no such file" },
    };

    // A fresh processor per case, so a failure can only be judged against its own starting state.
    for (const auto& c : cases)
    {
        BatterixAudioProcessor processor;
        juce::MemoryBlock before;
        // The full state before the attempt; a failed open must leave it byte for byte the same.
        processor.getStateInformation (before);

        juce::String error, report;
        EXPECT_FALSE (processor.openDrumKit (folder.getChildFile (c.source), error, report)) << c.source;
        EXPECT_TRUE (error.contains (c.errorPart)) << c.source << ": " << error;
        // Each error is a single line with no carriage return or newline in it.
        EXPECT_FALSE (error.containsAnyOf ("\r\n")) << c.source << ": one line";

        juce::MemoryBlock after;
        processor.getStateInformation (after);
        EXPECT_EQ (after, before) << c.source;
    }

    // No case shows a warning box; errors come back only through the error string.
    EXPECT_TRUE (dialogs.warnings.isEmpty());
    // The unreadable archive leaves no cache folder in the user's data folder.
    EXPECT_FALSE ((temp / "data/batterix-lite/imported/not-a-tar").exists());
}

TEST (ImportRealKits, EveryHydrogenKitDebianShipsImports)
{
    const juce::File kits ("/usr/share/hydrogen/data/drumkits");
    // Skipped where the system folder of Hydrogen drum kits is absent.
    if (! kits.isDirectory())
        GTEST_SKIP() << "hydrogen-drumkits is not installed";

    for (const auto& folder : kits.findChildFiles (juce::File::findDirectories, false))
    {
        juce::String error;
        const auto kit = KitImport::import (folder, error);
        ASSERT_TRUE (kit.has_value()) << folder.getFileName() << ": " << error;
        EXPECT_GT (kit->numPadsWithSamples(), 0) << folder.getFileName();
        // Each kit's report is printed, for reading the test log.
        std::cout << kit->report() << "\n\n";

        // GMRockKit gives each instrument its General MIDI note; the kits of old Hydrogens
        // give all of them 60.
        std::vector<int> notes;
        for (const auto& pad : kit->pads)
            notes.push_back (pad.note);
        // This kit gives each instrument its own note; the kit checked below gives every
        // instrument the same note, so its pads keep their defaults, shown as −1.
        if (folder.getFileName() == "GMRockKit")
            EXPECT_EQ (notes, (std::vector<int> { 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 56, 51, 49, 59, 55 }));
        if (folder.getFileName() == "Audiophob")
            EXPECT_EQ (notes, std::vector<int> (numPads, -1));
    }
}
