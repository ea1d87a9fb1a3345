/*
 * Tests of the layer strip in the waveform edit panel and of the pad grid's layer features. A pad
 * may hold several samples, each with a velocity range. The strip draws one segment per distinct
 * range, with a count where samples share a range and a red frame where a file is missing. It lets
 * the user select, step through, drop, replace, remove and re-range samples. The fixture holds a
 * processor, a pad grid, scripted dialogs and a RecordingInfo standing in for the info label, and
 * builds the WaveformComp on demand. Tests call the strip's mouse handlers with hand-built events,
 * run the message loop so the strip reads tree changes, and check both processor state and
 * rendered pixels.
 */
#include <gtest/gtest.h>

#include "GuiTestHelpers.h"
#include "editor/BatterixAudioProcessorEditor.h"
#include "plugin/BatterixAudioProcessor.h"
#include "look/ALookAndFeel.h"
#include "pads/LayerStripComp.h"
#include "pads/MidiPadsComp.h"
#include "pads/VelocityRangeBox.h"
#include "pads/WaveformComp.h"
#include "state/PadSamples.h"
#include "state/PadsTree.h"
#include "state/UserDialogs.h"
#include "support/TestSupport.h"
#include "tools/host/PluginHost.h"

#include <cmath>

using testing_support::runMessageLoopFor;
using testing_support::runMessageLoopUntil;
using Range = PadLayers::Range;

// Lets gtest print a range as low-high in failure messages.
void PrintTo (const Range& range, std::ostream* out)
{
    *out << range.low << "-" << range.high;
}

namespace
{
    constexpr double testRate = 44100.0;
    // Pad 0's note; the lighting test sends it to hit pad 0 and sends the next note to hit pad 1.
    constexpr int firstNote = 36;

    // The edit panel's sizes on the editor page at 60 %, 100 % and 200 %.
    struct PanelSize { int percent, width, height; };
    // Each entry sets a stand-alone panel's size in the strip tests and the editor's size percent
    // in the whole-editor test.
    constexpr PanelSize panelSizes[] { { 60, 428, 270 }, { 100, 714, 452 }, { 200, 1428, 906 } };

    // Like buildSnapshotFolder, but under artefacts/layers; render writes each image here as well
    // as to the snapshot folder.
    juce::File artefactFolder()
    {
        auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getParentDirectory().getParentDirectory().getChildFile ("artefacts/layers");
        folder.createDirectory();
        return folder;
    }

    // Keeps only the latest InfoText, so a test reads what the strip reported for its last hover.
    struct RecordingInfo final : public InfoDisplay
    {
        void showInfo (const InfoText& info) override { last = info; }
        InfoText last;
    };

    class LayerStripTest : public ::testing::Test
    {
    protected:
        LayerStripTest()
        {
            grid.setBounds (0, 0, 466, 444);
            PluginHost::ignoreXErrors(); // the range box's call-out is a window of its own
        }
        ~LayerStripTest() override
        {
            // Menus opened by right clicks are closed and the panel is deleted, which takes any
            // open call-out with it. The short loop then lets queued messages run while the
            // processor and grid still exist.
            juce::PopupMenu::dismissAllActiveMenus();
            panel.reset();
            runMessageLoopFor (20);
        }

        void openPanel (int width = panelSizes[1].width, int height = panelSizes[1].height)
        {
            // Each call builds a new panel, so a test can reopen it at another size.
            panel = std::make_unique<WaveformComp> (processor, look, grid, info);
            panel->setLookAndFeel (&look);
            panel->setBounds (0, 0, width, height);
        }

        LayerStripComp& strip() { return panel->layerStrip; }

        // A decaying sine whose period tells the samples apart, of its own length.
        juce::File writeSample (const juce::String& name, float period = 40.0f, int numSamples = 22050)
        {
            const auto file = temp / name;
            // Amplitude 0.8 decaying with a 6000-sample time constant, so after 6000 samples it is
            // 0.8 / e, about 0.29. The period makes each picture different: 40 samples at 44100 Hz
            // is about 1102 Hz. The default length of 22050 is half a second.
            testing_support::writeWav (file, testing_support::makeBuffer (1, numSamples, [period] (int, int i) {
                return 0.8f * std::exp (-(float) i / 6000.0f) * std::sin (juce::MathConstants<float>::twoPi * (float) i / period);
            }), testRate);
            return file;
        }

        juce::Array<juce::File> writeSamples (std::initializer_list<const char*> names)
        {
            juce::Array<juce::File> files;
            // The period is raised before each use, so the files get 35, 50, 65 and so on.
            float period = 20.0f;
            for (auto* name : names)
                files.add (writeSample (name, period += 15.0f));
            return files;
        }

        // The state of another instance whose pad held these samples, then the files given
        // deleted, restored here: a session reopened with samples away.
        void restoreWithMissing (const std::function<void (BatterixAudioProcessor&)>& build, const juce::Array<juce::File>& away)
        {
            // A separate instance builds the pad and saves its state. The files are then deleted
            // and the state restored here, so the restore finds their paths invalid.
            BatterixAudioProcessor source;
            build (source);
            juce::MemoryBlock state;
            source.getStateInformation (state);
            for (const auto& file : away)
                file.deleteFile();
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }

        std::vector<Range> ranges (int padIndex)
        {
            std::vector<Range> result;
            // Samples come back in pad order, so entry i is sample i's range.
            for (const auto& sample : processor.getPadSamples (padIndex))
                result.push_back (sample.range);
            return result;
        }

        void setRanges (int padIndex, const std::vector<Range>& newRanges)
        {
            for (size_t i = 0; i < newRanges.size(); ++i)
                ASSERT_TRUE (processor.setPadSampleRange (padIndex, (int) i, newRanges[i]));
        }

        juce::StringArray fileNames (int padIndex)
        {
            juce::StringArray names;
            for (const auto& sample : processor.getPadSamples (padIndex))
                names.add (juce::File (sample.file).getFileName());
            return names;
        }

        // Lets the strip read the tree's news, as the message loop does after any edit.
        void settle() { runMessageLoopFor (30); }

        // Position is in target's coordinates and serves as both the event point and the
        // mouse-down point. The event is a single click and is not marked as dragged.
        juce::MouseEvent event (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {}) const
        {
            const auto now = juce::Time::getCurrentTime();
            return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                     juce::MouseInputSource::defaultTiltY, &target, &target, now, position, now, 1, false };
        }

        // Down and drag events carry the button. Up events carry none, as when a real button is
        // released.
        static juce::ModifierKeys left() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
        static juce::ModifierKeys right() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

        void click (int segmentIndex)
        {
            // Clicks the segment's centre: a left-button down, then an up with no buttons.
            const auto at = strip().getSegmentBounds (segmentIndex).getCentre();
            strip().mouseDown (event (strip(), at, left()));
            strip().mouseUp (event (strip(), at));
        }

        juce::Image render (juce::Component& component, const juce::String& name)
        {
            const auto snapshot = component.createComponentSnapshot (component.getLocalBounds());
            // The snapshot is laid over the editor background, so transparent parts come out as
            // backgroundGrey in pixel checks and saved files.
            auto image = gui_test::blankImage (snapshot.getWidth(), snapshot.getHeight(), look.backgroundGrey);
            {
                juce::Graphics g (image);
                g.drawImageAt (snapshot, 0, 0);
            }
            gui_test::saveSnapshot (image, name);
            gui_test::writePng (image, artefactFolder().getChildFile (name + ".png"));
            return image;
        }

        // Declared first, so the folder outlives everything else here. The grid's arguments are
        // declared before it, so they exist when it is built.
        testing_support::TempFolder temp;
        ScriptedUserDialogs dialogs;
        ScopedUserDialogs scopedDialogs { dialogs };
        BatterixAudioProcessor processor;
        Settings& settings { processor.settings };
        ALookAndFeel look;
        RecordingInfo info;
        MidiPadsComp grid { processor, processor.parameters, look, info };
        std::unique_ptr<WaveformComp> panel;
    };
}

//==============================================================================
TEST_F (LayerStripTest, OnePadOfOneSampleKeepsItsArrowsAndLooksAsBeforeAfterALayerComesAndGoes)
{
    const auto kick = writeSample ("kick.wav");
    ASSERT_TRUE (processor.loadPadSample (0, kick.getFullPathName(), "kick"));
    openPanel();
    settle();

    // With one sample the strip is hidden and the arrows show.
    EXPECT_FALSE (strip().isVisible());
    EXPECT_TRUE (panel->prevButton.isVisible());
    EXPECT_TRUE (panel->nextButton.isVisible());
    const auto before = render (*panel, "layers-one-sample");

    ASSERT_TRUE (processor.addPadSample (0, writeSample ("kick soft.wav", 90.0f)));
    settle();
    EXPECT_TRUE (strip().isVisible());
    // Stays visible with layers.
    EXPECT_FALSE (panel->prevButton.isVisible()) << "the arrows would load the pad anew, dropping its layers";
    EXPECT_TRUE (panel->getBounds().contains (strip().getBounds()));
    // The strip sits inside the panel and covers neither the waveform nor the pad name.
    EXPECT_FALSE (strip().getBounds().intersects (panel->getWaveformBounds()));
    EXPECT_FALSE (strip().getBounds().intersects (panel->padNameLabel.getBounds()));

    ASSERT_TRUE (processor.removePadSample (0, 1));
    settle();
    const auto after = render (*panel, "layers-one-sample-again");
    EXPECT_FALSE (strip().isVisible());
    ASSERT_EQ (after.getBounds(), before.getBounds());
    // Compares pixel for pixel: x and y follow countPixels' row-by-row walk, so each pixel meets
    // the same spot in before. Both images are the same size, as asserted above.
    EXPECT_EQ (gui_test::countPixels (after, [&, x = 0, y = 0] (juce::Colour c) mutable {
                   const auto differs = c != before.getPixelAt (x, y);
                   if (++x == before.getWidth()) { x = 0; ++y; }
                   return differs;
               }), 0) << "a pad back to one sample looks as it did";
}

TEST_F (LayerStripTest, TheStripAtEachSizeShowsOneSegmentPerRangeTheirCountsTheSelectionAndAMissingSample)
{
    // Four ranges; the second shared by three samples (a round robin); the last sample's file away.
    const auto files = writeSamples ({ "hit 1.wav", "hit 2.wav", "hit 3.wav", "hit 4.wav" });
    const auto roundRobin = writeSamples ({ "hit 2b.wav", "hit 2c.wav" });
    restoreWithMissing ([&] (BatterixAudioProcessor& source) {
        ASSERT_TRUE (source.addPadSamples (2, files));
        for (const auto& file : roundRobin)
            ASSERT_TRUE (source.addPadSample (2, file));
        // Samples 1, 4 and 5 share 32-63, so six samples give four distinct ranges.
        const Range wanted[] { { 1, 31 }, { 32, 63 }, { 64, 95 }, { 96, 127 }, { 32, 63 }, { 32, 63 } };
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE (source.setPadSampleRange (2, i, wanted[i]));
    }, { files[3] });
    // The ranges survive the restore even with a file gone.
    ASSERT_EQ (ranges (2), (std::vector<Range> { { 1, 31 }, { 32, 63 }, { 64, 95 }, { 96, 127 }, { 32, 63 }, { 32, 63 } }));
    ASSERT_TRUE (processor.isPadSampleMissing (2, 3));
    // Set directly so each new panel opens on pad 2.
    settings.activePadIndex = 2;

    for (const auto& size : panelSizes)
    {
        SCOPED_TRACE (size.percent);
        openPanel (size.width, size.height);
        settle();
        ASSERT_TRUE (strip().isVisible());
        // Segment 1 lists every sample of its range by index.
        ASSERT_EQ (strip().getSegments().size(), 4u);
        EXPECT_EQ (strip().getSegments()[1].samples, juce::Array<int> ({ 1, 4, 5 }));
        // No ranges overlap, so one lane holds all segments.
        EXPECT_EQ (strip().getNumLanes(), 1);

        // Segments side by side, in velocity order, over the whole bar.
        const auto bar = strip().getBarBounds();
        EXPECT_GT (bar.getWidth(), 0.4f * (float) size.width);
        EXPECT_NEAR (strip().getSegmentBounds (0).getX(), bar.getX(), 0.01f);
        EXPECT_NEAR (strip().getSegmentBounds (3).getRight(), bar.getRight(), 0.01f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (strip().getSegmentBounds (i).getRight(), strip().getSegmentBounds (i + 1).getX(), 0.01f);

        // Sample 4 lights segment 1 even though sample 1 is that segment's first.
        strip().selectSample (4); // the second of the shared range
        ASSERT_NE (panel->getCurrentSound(), nullptr);
        // Waiting for the waveform to load keeps the saved picture complete.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getCurrentSound()->waveform.isFullyLoaded(); }));
        settle();
        const auto image = render (strip(), "layer-strip-" + juce::String (size.percent));
        render (*panel, "layers-panel-" + juce::String (size.percent));

        const auto inSegment = [&] (int segmentIndex, const std::function<bool (juce::Colour)>& what) {
            return gui_test::countPixels (image, strip().getSegmentBounds (segmentIndex).getSmallestIntegerContainer(), what);
        };
        // Builds a predicate that matches pixels within tolerance of colour.
        const auto is = [] (juce::Colour colour, int tolerance) {
            return [=] (juce::Colour c) { return gui_test::sameColour (c, colour, tolerance); };
        };
        EXPECT_GT (inSegment (1, is (look.padHighlight, 0)), 20) << "the selected sample's segment";
        EXPECT_EQ (inSegment (0, is (look.padHighlight, 0)), 0);
        EXPECT_GT (inSegment (1, is (look.brightGrey, 40)), 3) << "the shared segment's count";
        EXPECT_EQ (inSegment (2, is (look.brightGrey, 40)), 0) << "a segment of one sample carries no count";
        // Sample 3, the fourth file, was deleted before the restore, and its segment carries the
        // red frame.
        EXPECT_GT (inSegment (3, is (look.red, 30)), 10) << "the missing sample's frame";
        EXPECT_EQ (inSegment (2, is (look.red, 30)), 0);
    }
}

TEST_F (LayerStripTest, ASelectedSampleIsWhatTheWaveformShowsAndAMissingOneShowsItsFile)
{
    const auto files = writeSamples ({ "tom a.wav", "tom b.wav", "tom c.wav" });
    // The second file is deleted, so only tom a and tom c load.
    restoreWithMissing ([&] (BatterixAudioProcessor& source) { ASSERT_TRUE (source.addPadSamples (1, files)); }, { files[1] });
    settings.activePadIndex = 1;
    openPanel();
    settle();
    ASSERT_EQ (strip().getSegments().size(), 3u);

    // The engine holds the two samples that loaded: the third sample is its second layer.
    std::vector<juce::Image> waveforms;
    struct Case { int segment; const char* file; };
    // Segment 2 comes twice, so two pictures of the same sample can be compared at the end.
    for (const auto& c : { Case { 2, "tom c.wav" }, Case { 0, "tom a.wav" }, Case { 1, nullptr }, Case { 2, "tom c.wav" } })
    {
        click (c.segment);
        EXPECT_EQ (strip().getSelectedSample(), c.segment);
        if (auto sound = panel->getCurrentSound())
            ASSERT_TRUE (runMessageLoopUntil ([&] { return sound->waveform.isFullyLoaded(); }));
        auto image = render (*panel, "layers-selected-" + juce::String (c.segment));

        if (c.file == nullptr)
        {
            // No sound is loaded for a missing sample, and the panel shows its path in red
            // instead.
            EXPECT_EQ (panel->getCurrentSound(), nullptr);
            strip().mouseMove (event (strip(), strip().getSegmentBounds (c.segment).getCentre()));
            EXPECT_EQ (info.last.func, "Missing: tom b.wav");
            EXPECT_GT (gui_test::countPixels (image, panel->getWaveformBounds(),
                                              [&] (juce::Colour p) { return gui_test::sameColour (p, look.red, 40); }), 50)
                << "the missing sample's path in red";
            continue;
        }

        ASSERT_NE (panel->getCurrentSound(), nullptr);
        EXPECT_EQ (panel->getCurrentSound()->file.getFileName(), c.file);
        // Sample 1 did not load, so sample 2 is the engine's second layer and sample 0 its first.
        EXPECT_EQ (panel->getCurrentSound(), processor.synthManager[1].getLayerSound (c.segment == 0 ? 0 : 1).get());
        // Filled by cases 2, 0 and 2: tom c, tom a, tom c.
        waveforms.push_back (image.getClippedImage (panel->getWaveformBounds()).createCopy());
    }

    // The picture is the sample's own: two samples differ, the same one twice does not.
    ASSERT_EQ (waveforms.size(), 3u);
    // Same row-order trick as above; both clips come from the same waveform bounds, so they are
    // the same size.
    const auto differingPixels = [] (const juce::Image& a, const juce::Image& b) {
        return gui_test::countPixels (a, [&, x = 0, y = 0] (juce::Colour c) mutable {
            const auto differs = c != b.getPixelAt (x, y);
            if (++x == a.getWidth()) { x = 0; ++y; }
            return differs;
        });
    };
    EXPECT_GT (differingPixels (waveforms[0], waveforms[1]), 500);
    EXPECT_EQ (differingPixels (waveforms[0], waveforms[2]), 0);

    // Another pad starts at its first sample.
    ASSERT_TRUE (processor.addPadSamples (4, writeSamples ({ "x.wav", "y.wav" })));
    // The panel follows the grid's selection through the message loop, hence the wait.
    grid.selectPad (4);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getCurrentPad() == 4; }));
    settle();
    EXPECT_EQ (strip().getSelectedSample(), 0);
    ASSERT_NE (panel->getCurrentSound(), nullptr);
    EXPECT_EQ (panel->getCurrentSound()->file.getFileName(), "x.wav");
}

TEST_F (LayerStripTest, AFileDroppedOnTheWaveformReplacesTheSelectedSampleAndKeepsTheOthers)
{
    // Two samples added together split the range into 1-63 and 64-127.
    ASSERT_TRUE (processor.addPadSamples (0, writeSamples ({ "ghost.wav", "accent.wav" })));
    openPanel();
    settle();
    click (1);

    const auto rimshot = writeSample ("rimshot.wav", 33.0f);
    const auto inWaveform = panel->getWaveformBounds().getCentre();
    // Dropped on the waveform, the file takes the selected sample's place and keeps its range.
    panel->filesDropped ({ rimshot.getFullPathName() }, inWaveform.x, inWaveform.y);
    settle();

    EXPECT_EQ (fileNames (0), juce::StringArray ({ "ghost.wav", "rimshot.wav" }));
    EXPECT_EQ (ranges (0), (std::vector<Range> { { 1, 63 }, { 64, 127 } }));
    EXPECT_EQ (strip().getSelectedSample(), 1);
    ASSERT_NE (panel->getCurrentSound(), nullptr);
    EXPECT_EQ (panel->getCurrentSound()->file, rimshot);
}

TEST_F (LayerStripTest, ClicksOnASharedSegmentStepThroughItsSamplesAndTheInfoLabelNamesTheSample)
{
    ASSERT_TRUE (processor.addPadSamples (0, writeSamples ({ "soft.wav", "hard 1.wav" })));
    ASSERT_TRUE (processor.addPadSample (0, writeSample ("hard 2.wav", 99.0f)));
    // The two hard samples share 64-127, so there are only two segments.
    setRanges (0, { { 1, 63 }, { 64, 127 }, { 64, 127 } });
    openPanel();
    settle();
    ASSERT_EQ (strip().getSegments().size(), 2u);

    const auto hard = strip().getSegmentBounds (1).getCentre();
    // The first click selects the segment's first sample, 1; later clicks step to 2 and wrap back
    // to 1.
    for (int expected : { 1, 2, 1 })
    {
        click (1);
        EXPECT_EQ (strip().getSelectedSample(), expected);
    }

    strip().mouseMove (event (strip(), hard));
    // The object cell numbers samples from 1, so index 1 reads "SAMPLE 2".
    EXPECT_EQ (info.last.object, "SAMPLE 2");
    EXPECT_EQ (info.last.func, "hard 1.wav");
    EXPECT_EQ (info.last.value, "64-127");

    strip().mouseMove (event (strip(), strip().getSegmentBounds (0).getCentre()));
    EXPECT_EQ (info.last.object, "SAMPLE 1");
    EXPECT_EQ (info.last.func, "soft.wav");
    EXPECT_EQ (info.last.value, "1-63");
}

TEST_F (LayerStripTest, DroppedFilesJoinThePadInNaturalNameOrderSplittingTheRange)
{
    ASSERT_TRUE (processor.addPadSamples (5, writeSamples ({ "a.wav", "b.wav" })));
    settings.activePadIndex = 5;
    openPanel();
    settle();

    const auto dropped = writeSamples ({ "snare 10.wav", "snare 2.wav", "Snare 1.wav" });
    juce::StringArray paths;
    for (const auto& file : dropped)
        paths.add (file.getFullPathName());

    ASSERT_TRUE (strip().isInterestedInFileDrag (paths));
    // Called before the drop, as a real drag would call it.
    strip().fileDragEnter (paths, 5, 5);
    strip().filesDropped (paths, 5, 5);
    settle();

    // Natural order ignores case and reads numbers by value, so "Snare 1" < "snare 2" < "snare
    // 10".
    EXPECT_EQ (fileNames (5), juce::StringArray ({ "a.wav", "b.wav", "Snare 1.wav", "snare 2.wav", "snare 10.wav" }));
    // The old samples keep their ranges. The three new ones split 1-127 into thirds: 1-42, 43-84
    // and 85-127.
    EXPECT_EQ (ranges (5), (std::vector<Range> { { 1, 63 }, { 64, 127 }, { 1, 42 }, { 43, 84 }, { 85, 127 } }));
    EXPECT_EQ (strip().getSelectedSample(), 2) << "the first new sample is selected";
    // The new ranges overlap the old ones, so they get a second lane.
    EXPECT_EQ (strip().getNumLanes(), 2) << "the new ranges overlap the old ones: a lane of their own";
    render (strip(), "layer-strip-after-drop");

    // An unreadable file among them adds none.
    paths.add (temp.folder.getChildFile ("notes.txt").getFullPathName());
    temp.folder.getChildFile ("notes.txt").replaceWithText ("not audio");
    // The text file cannot be read, so the whole drop is refused with one warning and nothing is
    // added.
    strip().filesDropped (paths, 5, 5);
    settle();
    EXPECT_EQ (processor.getPadSamples (5).size(), 5u);
    EXPECT_EQ (dialogs.warnings.size(), 1);
}

TEST_F (LayerStripTest, DraggingABoundaryMovesBothNeighboursRangesAndEachKeepsAVelocity)
{
    ASSERT_TRUE (processor.addPadSamples (0, writeSamples ({ "soft.wav", "hard.wav" })));
    ASSERT_TRUE (processor.addPadSample (0, writeSample ("hard again.wav", 99.0f)));
    setRanges (0, { { 1, 63 }, { 64, 127 }, { 64, 127 } });
    openPanel();
    settle();

    struct Case { int dragTo; Range lower, upper; };
    // Dragging the boundary to velocity v makes the lower range 1..v-1 and the upper one v..127.
    // Both samples of the upper segment move together. Each side keeps at least one velocity, so
    // 200 stops at 127 and -50 stops at 2.
    const Case cases[] {
        { 80, { 1, 79 }, { 80, 127 } },
        { 20, { 1, 19 }, { 20, 127 } },
        { 200, { 1, 126 }, { 127, 127 } }, // past the end: the upper keeps one velocity
        { -50, { 1, 1 }, { 2, 127 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dragTo);
        // Read again each round, since the previous drag moved the boundary.
        const auto boundary = strip().getSegmentBounds (1).getX();
        const auto y = strip().getBarBounds().getCentreY();
        const auto target = strip().xOfVelocity (c.dragTo);

        // A hover just right of the boundary gives the resize cursor before the drag starts.
        strip().mouseMove (event (strip(), { boundary + 1.0f, y }));
        EXPECT_EQ (strip().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));

        const auto selectedBefore = strip().getSelectedSample();
        strip().mouseDown (event (strip(), { boundary + 1.0f, y }, left()));
        strip().mouseDrag (event (strip(), { target, y }, left()));
        strip().mouseUp (event (strip(), { target, y }));
        EXPECT_EQ (strip().getSelectedSample(), selectedBefore) << "a boundary drag selects nothing";
        EXPECT_EQ (ranges (0), (std::vector<Range> { c.lower, c.upper, c.upper }));
    }

    // Away from a boundary the pointer is an ordinary one, and segments that do not touch have none.
    strip().mouseMove (event (strip(), strip().getSegmentBounds (1).getCentre()));
    EXPECT_EQ (strip().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (LayerStripTest, TheSampleMenuReplacesRemovesAndSetsTheRangeOfTheSampleClicked)
{
    ASSERT_TRUE (processor.addPadSamples (3, writeSamples ({ "one.wav", "two.wav", "three.wav" })));
    settings.activePadIndex = 3;
    openPanel();
    settle();

    // Builds the menu for sample 1 without showing it, so its items can be read.
    auto menu = strip().createSampleMenu (1);
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        items.add (it.getItem().text);
        EXPECT_TRUE (it.getItem().isEnabled);
    }
    EXPECT_EQ (items, juce::StringArray ({ "Replace Sample...", "Remove Sample", "Velocity Range..." }));

    // A right click selects the sample under it and opens the menu without waiting for it.
    strip().mouseDown (event (strip(), strip().getSegmentBounds (1).getCentre(), right()));
    EXPECT_EQ (strip().getSelectedSample(), 1);
    // The shared flag is set while the menu is open.
    EXPECT_TRUE (settings.menuOpen.load());
    juce::PopupMenu::dismissAllActiveMenus();
    settle();
    EXPECT_EQ (fileNames (3), juce::StringArray ({ "one.wav", "two.wav", "three.wav" })) << "a dismissed menu does nothing";

    // Replace: the chooser as "Load sample..." asks it; the waveform follows the new file.
    const auto replacement = writeSample ("two new.wav", 120.0f);
    dialogs.chooserAnswers.add (replacement);
    // Applies a menu choice directly, as the menu's callback would.
    strip().sampleMenuResult (1, LayerStripComp::replaceSampleItem);
    ASSERT_EQ (dialogs.chooserRequests.size(), 1);
    // Uses the same file patterns as the grid's Load sample.
    EXPECT_EQ (dialogs.chooserRequests[0].filePatterns, MidiPadsComp::sampleFilePatterns);
    EXPECT_EQ (fileNames (3), juce::StringArray ({ "one.wav", "two new.wav", "three.wav" }));
    // Three samples added together got 1-42, 43-84 and 85-127, so sample 1 keeps 43-84.
    EXPECT_EQ (ranges (3)[1], (Range { 43, 84 })) << "the range stays";
    ASSERT_NE (panel->getCurrentSound(), nullptr);
    EXPECT_EQ (panel->getCurrentSound()->file, replacement);

    // No answer is queued, so the chooser is dismissed and the file stays.
    strip().sampleMenuResult (1, LayerStripComp::replaceSampleItem); // dismissed chooser
    EXPECT_EQ (fileNames (3)[1], "two new.wav");

    // Velocity Range: two value boxes, applied at once, the other bound pushed along.
    strip().sampleMenuResult (0, LayerStripComp::velocityRangeItem);
    auto* box = dynamic_cast<VelocityRangeBox*> (strip().getVelocityRangeBox());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getRange(), (Range { 1, 42 }));
    // Opening the box for sample 0 also selects it.
    EXPECT_EQ (strip().getSelectedSample(), 0);
    render (*box, "layer-velocity-range-box");

    // Each change applies at once. A low value above high lifts high to it, and a high value below
    // low drops low to it: 110 over 1-100 gives 110-110, then 20 gives 20-20, then a low of 12
    // gives 12-20.
    box->highValue.setValue (100, juce::sendNotificationSync);
    EXPECT_EQ (ranges (3)[0], (Range { 1, 100 }));
    box->lowValue.setValue (110, juce::sendNotificationSync);
    EXPECT_EQ (ranges (3)[0], (Range { 110, 110 }));
    box->highValue.setValue (20, juce::sendNotificationSync);
    EXPECT_EQ (ranges (3)[0], (Range { 20, 20 }));
    box->lowValue.setValue (12, juce::sendNotificationSync);
    EXPECT_EQ (ranges (3)[0], (Range { 12, 20 }));
    settle();
    // Segments are ordered by velocity, so 12-20 comes first.
    EXPECT_EQ (strip().getSegments().front().range, (Range { 12, 20 }));

    // Remove: the sample goes (and the box, whose sample may now have another number);
    // the last one left makes the pad a pad of one sample again.
    const juce::Component::SafePointer<juce::Component> callOut (box->getParentComponent());
    ASSERT_NE (callOut.getComponent(), nullptr);
    strip().sampleMenuResult (1, LayerStripComp::removeSampleItem);
    EXPECT_EQ (fileNames (3), juce::StringArray ({ "one.wav", "three.wav" }));
    EXPECT_EQ (strip().getVelocityRangeBox(), nullptr);
    EXPECT_EQ (callOut.getComponent(), nullptr);
    // After the first removal, index 1 is three.wav.
    strip().sampleMenuResult (1, LayerStripComp::removeSampleItem);
    settle();
    EXPECT_EQ (fileNames (3), juce::StringArray ({ "one.wav" }));
    // With one sample left the strip hides, the arrows return and the selection goes back to 0.
    EXPECT_FALSE (strip().isVisible());
    EXPECT_TRUE (panel->nextButton.isVisible());
    EXPECT_EQ (strip().getSelectedSample(), 0);

    // A box still open goes with the panel.
    ASSERT_TRUE (processor.addPadSample (3, writeSample ("four.wav")));
    settle();
    strip().sampleMenuResult (1, LayerStripComp::velocityRangeItem);
    ASSERT_NE (strip().getVelocityRangeBox(), nullptr);
    const juce::Component::SafePointer<juce::Component> lastCallOut (strip().getVelocityRangeBox()->getParentComponent());
    // Deleting the panel also deletes the call-out still open for sample 1.
    panel.reset();
    EXPECT_EQ (lastCallOut.getComponent(), nullptr);
}

TEST_F (LayerStripTest, TheSegmentAHitPlaysLightsWhileItsNoteIsOn)
{
    ASSERT_TRUE (processor.addPadSamples (0, writeSamples ({ "soft.wav", "hard.wav" })));
    openPanel();
    settle();
    // Needed before processBlock will play anything; blocks are 64 samples.
    processor.prepareToPlay (testRate, 64);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 64);
    // Each message is sent at sample 0 of its own block.
    const auto send = [&] (const juce::MidiMessage& message) {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        processor.processBlock (buffer, midi);
    };

    EXPECT_EQ (strip().getLitSegment(), -1);

    struct Case { juce::uint8 velocity; int segment; };
    // 110 falls in 64-127 and lights segment 1; 20 falls in 1-63 and lights segment 0.
    for (const auto& c : { Case { 110, 1 }, Case { 20, 0 } })
    {
        send (juce::MidiMessage::noteOn (10, firstNote, c.velocity));
        // The lit segment reaches the strip through the message loop, hence the polling.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return strip().getLitSegment() == c.segment; }, 2000))
            << "velocity " << (int) c.velocity << " lit " << strip().getLitSegment();
        if (c.segment == 1)
            render (strip(), "layer-strip-lit");

        send (juce::MidiMessage::noteOff (10, firstNote));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return strip().getLitSegment() == -1; }, 2000)) << "the note-off left it lit";
    }

    // Another pad's hit lights nothing here.
    send (juce::MidiMessage::noteOn (10, firstNote + 1, (juce::uint8) 100));
    runMessageLoopFor (150);
    EXPECT_EQ (strip().getLitSegment(), -1);
    // Pairs with prepareToPlay above.
    processor.releaseResources();
}

//==============================================================================
TEST_F (LayerStripTest, ThePadMenuAddsALayerAndPicksCycleOrRandom)
{
    // Lists the items after the Learn Note item, with separators as "---". The Layer Pick
    // submenu's items are added with a leading space and " ticked" when ticked. The flag is set
    // after the check, so the Learn Note item itself is not listed.
    const auto layerItems = [this] (int padIndex) {
        juce::StringArray texts;
        auto menu = grid.createPadMenu (padIndex);
        bool afterNoteItems = false;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (afterNoteItems)
                texts.add (item.isSeparator ? juce::String ("---") : item.text);
            if (item.subMenu != nullptr && item.text == MidiPadsComp::layerPickMenuName)
                for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                    texts.add (" " + sub.getItem().text + (sub.getItem().isTicked ? " ticked" : ""));
            afterNoteItems = afterNoteItems || item.itemID == MidiPadsComp::learnNoteItem;
        }
        return texts;
    };

    EXPECT_TRUE (layerItems (0).isEmpty()) << "an empty pad takes its first sample from Load sample...";

    const auto kick = writeSample ("kick.wav");
    ASSERT_TRUE (processor.loadPadSample (0, kick.getFullPathName(), "kick"));
    // A single-sample pad offers Add Sample Layer and Layer Pick, with Cycle ticked.
    EXPECT_EQ (layerItems (0), juce::StringArray ({ "---", "Add Sample Layer...", "Layer Pick", " Cycle ticked", " Random" }));

    // Add Sample Layer: the new sample takes the upper half of the widest range.
    settings.activePadIndex = 0;
    dialogs.chooserAnswers.add (writeSample ("kick hard.wav", 90.0f));
    grid.padMenuResult (MidiPadsComp::addSampleLayerItem);
    ASSERT_EQ (dialogs.chooserRequests.size(), 1);
    EXPECT_EQ (dialogs.chooserRequests[0].filePatterns, MidiPadsComp::sampleFilePatterns);
    EXPECT_EQ (fileNames (0), juce::StringArray ({ "kick.wav", "kick hard.wav" }));
    // The widest range was 1-127, and the new sample takes its upper half: 1-64 and 65-127.
    EXPECT_EQ (ranges (0), (std::vector<Range> { { 1, 64 }, { 65, 127 } }));
    EXPECT_EQ (getPadChild (processor.padsTree, 0)[PadsTreeIds::padText].toString(), "kick") << "the pad keeps its name";

    // No answer is queued, so no layer is added.
    grid.padMenuResult (MidiPadsComp::addSampleLayerItem); // dismissed
    EXPECT_EQ (processor.getPadSamples (0).size(), 2u);

    grid.padMenuResult (MidiPadsComp::layerPickRandomItem);
    EXPECT_EQ (processor.getPadLayerPick (0), PadLayers::Pick::random);
    // The choice is stored in the pad's tree as text.
    EXPECT_EQ (getPadChild (processor.padsTree, 0)[PadSamplesTree::layerPick].toString(), PadSamplesTree::randomText);
    EXPECT_EQ (layerItems (0).joinIntoString ("|"), "---|Add Sample Layer...|Layer Pick| Cycle| Random ticked");
    grid.padMenuResult (MidiPadsComp::layerPickCycleItem);
    EXPECT_EQ (processor.getPadLayerPick (0), PadLayers::Pick::cycle);
}

TEST_F (LayerStripTest, APadOfSeveralSamplesShowsTheirCountBesideItsChokeGroup)
{
    const auto file = writeSample ("hat.wav");
    for (int pad : { 0, 1 })
        ASSERT_TRUE (processor.loadPadSample (pad, file.getFullPathName(), "Hat"));

    // Sixteen pads in four rows of four, each 200 x 100.
    grid.setSize (800, 400); // cells of 200 x 100
    const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 100.0f);
    // Paints one pad onto a black 200 x 100 image through the grid's own drawPad.
    const auto draw = [&] (int padIndex) {
        return gui_test::draw (200, 100, [&] (juce::Graphics& g) {
            grid.drawPad (padIndex, g, area, false, false, look.brightGrey, false, false);
        }, juce::Colours::black);
    };
    const auto isText = [this] (juce::Colour p) { return gui_test::sameColour (p, look.brightGrey, 60); };
    // The count is looked for in the top-right corner. The body below 35 px must not change.
    const juce::Rectangle<int> topRight (100, 0, 100, 35), body (0, 35, 200, 65);
    // Columns of the top-right area that hold at least one text pixel.
    const auto columnsWithText = [&] (const juce::Image& image) {
        juce::Array<int> columns;
        for (int x = topRight.getX(); x < topRight.getRight(); ++x)
            if (gui_test::countPixels (image, { x, 0, 1, 35 }, isText) > 0)
                columns.add (x);
        return columns;
    };

    const auto single = draw (0);
    EXPECT_EQ (gui_test::countPixels (single, topRight, isText), 0) << "one sample, no count";

    ASSERT_TRUE (processor.addPadSamples (0, writeSamples ({ "hat 2.wav", "hat 3.wav" })));
    const auto layered = draw (0);
    gui_test::saveSnapshot (layered, "pad-sample-count");
    EXPECT_GT (gui_test::countPixels (layered, topRight, isText), 15) << "no count top right";
    // Row by row from y = 35 over a width of 200, matching single's body pixel for pixel.
    EXPECT_EQ (gui_test::countPixels (layered, body, [&, x = 0, y = 35] (juce::Colour c) mutable {
                   const auto differs = c != single.getPixelAt (x, y);
                   if (++x == 200) { x = 0; ++y; }
                   return differs;
               }), 0) << "the rest of the pad as before";

    // With a choke group the count stands left of its mark, the two apart.
    processor.setPadChokeGroup (0, 7);
    processor.setPadChokeGroup (1, 7);
    const auto groupOnly = columnsWithText (draw (1));
    const auto both = columnsWithText (draw (0));
    gui_test::saveSnapshot (draw (0), "pad-sample-count-choke-group");
    ASSERT_FALSE (groupOnly.isEmpty());
    ASSERT_GT (both.size(), groupOnly.size());
    // The rightmost text column left of where the mark starts on pad 1.
    const auto countRight = [&] {
        int right = -1;
        for (auto x : both)
            if (x < groupOnly.getFirst())
                right = x;
        return right;
    }();
    EXPECT_GT (countRight, 0) << "no count left of the group mark";
    EXPECT_GE (groupOnly.getFirst() - countRight, 3) << "the count runs into the group mark";

    // The fixture's grid size again, for the saved picture.
    grid.setSize (466, 444);
    gui_test::saveSnapshot (grid.createComponentSnapshot (grid.getLocalBounds()), "pad-grid-sample-count");
}

TEST_F (LayerStripTest, TheWholeEditorWithALayeredPadAtEachSize)
{
    ASSERT_TRUE (processor.addPadSamples (0, writeSamples ({ "snare 1.wav", "snare 2.wav", "snare 3.wav" })));
    ASSERT_TRUE (processor.addPadSample (0, writeSample ("snare 3b.wav", 77.0f)));
    ASSERT_TRUE (processor.setPadSampleRange (0, 2, { 86, 127 }));
    // The first three samples split 1-127 into thirds. Samples 2 and 3 now share 86-127, leaving
    // three segments.
    ASSERT_TRUE (processor.setPadSampleRange (0, 3, { 86, 127 }));
    processor.setPadChokeGroup (0, 2);
    settings.activePadIndex = 0;

    // Depth-first search of the editor's children, since the test holds no direct reference to the
    // editor's strip.
    const auto findStrip = [] (juce::Component& root) {
        std::function<LayerStripComp* (juce::Component&)> find = [&] (juce::Component& c) -> LayerStripComp* {
            if (auto* strip = dynamic_cast<LayerStripComp*> (&c))
                return strip;
            for (auto* child : c.getChildren())
                if (auto* found = find (*child))
                    return found;
            return nullptr;
        };
        return find (root);
    };

    for (const auto& size : panelSizes)
    {
        SCOPED_TRACE (size.percent);
        // Owned by the loop body, so each size starts with a new editor.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto& batterixEditor = dynamic_cast<BatterixAudioProcessorEditor&> (*editor);
        batterixEditor.setSizePercent (size.percent);
        settle();

        auto* strip = findStrip (*editor);
        ASSERT_NE (strip, nullptr);
        EXPECT_TRUE (strip->isVisible());
        EXPECT_EQ (strip->getSegments().size(), 3u);
        // The strip should span about 57 % of the panel width at every size.
        EXPECT_NEAR ((float) strip->getWidth(), 0.57f * (float) size.width, 2.0f) << "the panel is " << size.width << " wide";

        // Waits for the first layer's waveform, so the saved editor picture is complete.
        if (auto sound = processor.synthManager[0].getLayerSound (0))
            ASSERT_TRUE (runMessageLoopUntil ([&] { return sound->waveform.isFullyLoaded(); }));
        settle();
        render (*editor, "editor-layers-" + juce::String (size.percent));
    }
}
