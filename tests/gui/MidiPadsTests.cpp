/*
 * Drives the sixteen-pad grid component through its drawing, hit testing, mouse handling, menus,
 * file drops, note learning and note box, against a real processor whose keyboard state,
 * parameters and pad data tree the grid reads and writes. A fixture owns the processor, a
 * look-and-feel, an info label and a grid subclass that records every drawPad call together with
 * its clip. Tests can therefore check both what was drawn and how much of the grid a repaint
 * covered. Tests that need the desktop put the grid in a real window and skip when there is no
 * display. Small listener structs capture change broadcasts, keyboard notes and parameter
 * gestures, and running the message loop delivers the asynchronous messages and timer ticks that
 * the grid relies on.
 */
#include <gtest/gtest.h>

#include "GuiTestHelpers.h"
#include "editor/InfoLabelButton.h"
#include "plugin/BatterixAudioProcessor.h"
#include "look/ALookAndFeel.h"
#include "pads/MidiNoteBox.h"
#include "pads/MidiPadsComp.h"
#include "pads/SampleDisplayName.h"
#include "state/PadsTree.h"
#include "state/UserDialogs.h"
#include "support/TestSupport.h"
#include "tools/host/PluginHost.h"

#include <map>

using testing_support::runMessageLoopFor;
using testing_support::runMessageLoopUntil;

namespace
{
    // The tests expect pad i to answer note 36 + i until its note is moved. So pad 7 shows 42, pad
    // 5 shows 40 and pad 16 shows 51.
    constexpr int firstNote = 36;

    // Records what the grid asks drawPad to draw, and the clip of each paint.
    class RecordingPads final : public MidiPadsComp
    {
    public:
        using MidiPadsComp::MidiPadsComp;

        // One drawPad request: the pad index, its four state flags and its text colour as the grid
        // passed them, plus the graphics clip at that moment. The clip shows how much of the grid
        // the surrounding paint covered.
        struct Call
        {
            int pad;
            bool isDown, isOver, isActive, isDropTarget;
            juce::Colour textColour;
            juce::Rectangle<int> clip;
        };

        // The call is recorded first and then drawn through the base class, so snapshots show
        // exactly what the real grid draws. In a partial repaint the clip is the area the window
        // asked for, not the pad rectangle.
        void drawPad (int pad, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                      juce::Colour textColour, bool isActive, bool isDropTarget) override
        {
            calls.push_back ({ pad, isDown, isOver, isActive, isDropTarget, textColour, g.getClipBounds() });
            MidiPadsComp::drawPad (pad, g, area, isDown, isOver, textColour, isActive, isDropTarget);
        }

        // Scans from the newest call backwards, so the latest paint of the pad wins. Returns null
        // if the pad was not drawn since calls was last cleared. The pointer points into calls and
        // stays valid only until calls is cleared or grows.
        const Call* lastCallFor (int pad) const
        {
            for (auto it = calls.rbegin(); it != calls.rend(); ++it)
                if (it->pad == pad)
                    return &*it;
            return nullptr;
        }

        std::vector<Call> calls;
    };

    // Counts change messages per broadcaster. The fixture registers one counter on both the grid
    // and the settings, and the map keeps the two sources apart.
    struct ChangeCounter final : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster* source) override { ++counts[source]; }
        // Reads through the map's operator[], so a broadcaster that never sent anything reads as
        // zero and gains an entry.
        int operator[] (juce::ChangeBroadcaster* source) { return counts[source]; }
        std::map<juce::ChangeBroadcaster*, int> counts;
    };

    struct NoteRecord
    {
        bool on;
        int channel, note;
        float velocity;
    };

    // Keeps every note-on and note-off that the processor's keyboard state reports, in order.
    // Tests use it to check that a gesture gave exactly one note-on and one matching note-off.
    struct NoteRecorder final : public juce::MidiKeyboardState::Listener
    {
        void handleNoteOn (juce::MidiKeyboardState*, int ch, int note, float v) override { notes.push_back ({ true, ch, note, v }); }
        void handleNoteOff (juce::MidiKeyboardState*, int ch, int note, float v) override { notes.push_back ({ false, ch, note, v }); }
        std::vector<NoteRecord> notes;
    };

    // Gestures and values of one parameter, as a host sees them.
    struct GestureRecorder final : public juce::AudioProcessorParameter::Listener
    {
        // One decimal place keeps the recorded text stable, so a toggle reads "value 1.0" or
        // "value 0.0".
        void parameterValueChanged (int, float value) override { events.add ("value " + juce::String (value, 1)); }
        void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
        juce::StringArray events;
    };

    // Member order matters. The temp folder, the dialogs and the processor are built before the
    // grid and destroyed after it, because the grid is built from the processor, its parameters,
    // the look and the info label. ScopedUserDialogs routes file choosers and warnings to the
    // scripted dialogs for as long as the fixture lives.
    class MidiPadsTest : public ::testing::Test
    {
    protected:
        // The grid starts at 400 x 400, so each cell is 100 x 100 and row borders fall on
        // multiples of 100. Many pointer positions in the tests are chosen from that.
        MidiPadsTest()
        {
            grid = std::make_unique<RecordingPads> (processor, processor.parameters, look, infoLabel);
            grid->setBounds (0, 0, 400, 400);
            grid->setVisible (true);
            grid->addChangeListener (&changes);
            settings.addChangeListener (&changes);
        }

        // The grid is reset by hand so that it goes before the window member that may hold it. The
        // settings listener is removed here because the counter is destroyed before the processor
        // that owns the settings; otherwise the settings would keep a dangling listener.
        ~MidiPadsTest() override
        {
            if (window != nullptr)
                window->removeFromDesktop();
            grid.reset();
            settings.removeChangeListener (&changes);
        }

        // Hit tests ask the desktop whether the point is really on the grid: put the
        // grid in a window, away from where a virtual server's pointer rests.
        bool showInWindow (juce::Rectangle<int> gridBounds = { 6, 6, 400, 400 })
        {
            // Without a primary display no window can be shown; callers then skip their test.
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
                return false;

            PluginHost::ignoreXErrors();
            window = std::make_unique<juce::Component>();
            // The window reaches 6 pixels past the grid's right and bottom edges. With the default
            // bounds the grid sits at 6, 6 inside a 412 x 412 window.
            window->setBounds (0, 0, gridBounds.getRight() + 6, gridBounds.getBottom() + 6);
            grid->setBounds (gridBounds);
            window->addAndMakeVisible (*grid);
            window->addToDesktop (0);
            window->setVisible (true);
            // Gives the window system 100 ms to show the window before any hit test asks the
            // desktop about it.
            runMessageLoopFor (100);
            return true;
        }

        // The keys, and menus, go to the window in focus; other tests' windows share the screen.
        void takeFocus()
        {
            // Brings the window to the front and waits up to 2 s for the process to come to the
            // foreground, then 50 ms more for the focus to settle.
            window->toFront (true);
            EXPECT_TRUE (runMessageLoopUntil ([] { return juce::Process::isForegroundProcess(); }, 2000));
            runMessageLoopFor (50);
        }

        // Builds a single-click mouse event at a point in grid coordinates from the main mouse
        // source. The grid is both the event component and the originator, and one time serves for
        // both the event and the press. mods says which buttons are held; an empty set stands for
        // a release.
        juce::MouseEvent event (juce::Point<float> position, juce::ModifierKeys mods = {}) const
        {
            const auto now = juce::Time::getCurrentTime();
            return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                     juce::MouseInputSource::defaultTiltY, grid.get(), grid.get(), now, position, now, 1, false };
        }

        // Modifier sets that hold only the left button or only the right button, which is what
        // mouseDown tells apart.
        static juce::ModifierKeys left() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
        static juce::ModifierKeys right() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

        // A pad's centre lies well inside the pad, clear of the margins, so a press there always
        // hits that pad.
        juce::Point<float> padCentre (int padIndex) const { return grid->getPadBounds (padIndex).getCentre(); }

        // Writes 4410 samples at 44100 Hz, a tenth of a second. The wave switches between 0.5 and
        // -0.5 every 50 samples, so the file is readable, non-silent audio.
        juce::File makeSample (const juce::String& name)
        {
            const auto file = temp / name;
            testing_support::writeWav (file, testing_support::makeBuffer (1, 4410, [] (int, int i) { return (i % 100) < 50 ? 0.5f : -0.5f; }),
                                       44100.0);
            return file;
        }

        // Plain text under an audio extension. The file exists but cannot be read as a sample,
        // which drives the warning paths.
        juce::File makeUnreadable (const juce::String& name)
        {
            const auto file = temp / name;
            file.replaceWithText ("not audio at all");
            return file;
        }

        // One pad alone in a cell of 200 x 100, as the grid draws it at 800 x 400, over black.
        juce::Image drawTile (int padIndex, bool isDown = false)
        {
            // Draws one pad into a 200 x 100 image over black with the grid's own drawPad. The pad
            // is not hovered, not active and not a drop target, so pixel checks see only its
            // resting look, or its sounding look when isDown is set.
            return gui_test::draw (200, 100, [&] (juce::Graphics& g) {
                grid->drawPad (padIndex, g, { 0.0f, 0.0f, 200.0f, 100.0f }, isDown, false, look.brightGrey, false, false);
            }, juce::Colours::black);
        }

        // One block through the audio callback, as a host sends it.
        void sendBlock (std::initializer_list<juce::MidiMessage> messages = {})
        {
            // 64 samples per block, the same block size passed to prepareToPlay elsewhere. Every
            // event goes at sample position 0.
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 64);
            juce::MidiBuffer midi;
            for (const auto& message : messages)
                midi.addEvent (message, 0);
            processor.processBlock (buffer, midi);
        }

        // Pad data lives in the processor's pads tree, one child per pad. These helpers read it
        // directly so tests can compare what the grid did with what was stored.
        juce::ValueTree padChild (int padIndex) { return getPadChild (processor.padsTree, padIndex); }
        juce::String padFile (int padIndex) { return padChild (padIndex)[PadsTreeIds::padFile].toString(); }
        // Sounds in the synth manager are named "pad" plus the zero-based index. No sound means
        // the pad holds no loaded sample.
        bool hasSound (int padIndex) { return processor.synthManager.findSound ("pad" + juce::String (padIndex)) != nullptr; }

        juce::RangedAudioParameter& parameter (PadParameter kind, int padIndex)
        {
            // The lookup result is dereferenced without a check, so kind and padIndex must name an
            // existing parameter.
            return *processor.parameters.getParameter (padParameterId (kind, padIndex));
        }

        void resetCounts()
        {
            // Change messages arrive asynchronously. Running the loop first delivers anything
            // still pending from setup, so the counts that follow belong only to the action under
            // test.
            runMessageLoopFor (20);
            changes.counts.clear();
        }

        testing_support::TempFolder temp;
        ScriptedUserDialogs dialogs;
        ScopedUserDialogs scopedDialogs { dialogs };
        BatterixAudioProcessor processor;
        Settings& settings { processor.settings };
        ALookAndFeel look;
        InfoLabelButton infoLabel { processor, look };
        ChangeCounter changes;
        std::unique_ptr<RecordingPads> grid;
        std::unique_ptr<juce::Component> window;
    };
}

//==============================================================================
TEST (SampleDisplayName, FileNameWithoutItsExtension)
{
    // Each case pairs a path with the name the pad should show. The failure message prints the
    // path, so an empty expected name can still be told apart.
    struct Case { const char* path; const char* name; };
    const Case cases[] {
        { "/kits/Kick 01.wav", "Kick 01" },
        { "/kits/snare", "snare" },
        { "/kits/.hidden", ".hidden" },
        { "loop.aif", "loop" },
        { "/kits/a.b.flac", "a.b" },
        { "/kits.v2/snare", "snare" },       // a dot in a folder name is no extension
        { "/kits/tom.", "tom" },
        { ".wav", ".wav" },
        { "/kits/", "" },
        { "", "" },
        { "C:\\kits\\Kick 01.wav", "C:\\kits\\Kick 01" }, // only "/" separates folders here
    };

    for (const auto& c : cases)
        EXPECT_EQ (sampleDisplayName (c.path), juce::String (c.name)) << c.path;
}

//==============================================================================
TEST_F (MidiPadsTest, PadRectanglesRunFromBottomLeftToTopRightWithMarginsAtSeveralSizes)
{
    // The grid sizes of the editor at 60, 100 and 200 %, and a wide one.
    const juce::Rectangle<int> sizes[] { { 280, 266 }, { 466, 444 }, { 928, 886 }, { 600, 200 } };

    // For each size the margin m is 1 % of the grid height, and each cell is a quarter of the
    // width by a quarter of the height. Every pad is its cell shrunk by m on all sides, so
    // neighbouring pads are 2m apart.
    for (const auto size : sizes)
    {
        grid->setSize (size.getWidth(), size.getHeight());
        const auto w = (float) size.getWidth(), h = (float) size.getHeight();
        // At 466 x 444, m is 4.44, so a pad is 116.5 - 8.88 = 107.62 wide and 111 - 8.88 = 102.12
        // high.
        const auto m = h * 0.01f;
        const auto what = juce::String (size.getWidth()) + " x " + juce::String (size.getHeight());

        // Index 0 is pad 1 at the bottom left and index 15 is pad 16 at the top right. Indices run
        // left to right along a row, and rows run upward.
        const auto pad1 = grid->getPadBounds (0);
        const auto pad16 = grid->getPadBounds (15);
        EXPECT_NEAR (pad1.getX(), m, 1.0e-3f) << what;
        EXPECT_NEAR (pad1.getBottom(), h - m, 1.0e-3f) << what << ": pad 1 is not at the bottom";
        EXPECT_NEAR (pad16.getY(), m, 1.0e-3f) << what;
        EXPECT_NEAR (pad16.getRight(), w - m, 1.0e-3f) << what << ": pad 16 is not at the right";

        for (int i = 0; i < 16; ++i)
        {
            const auto r = grid->getPadBounds (i);
            EXPECT_NEAR (r.getWidth(), w * 0.25f - 2.0f * m, 1.0e-3f) << what << " pad " << i + 1;
            EXPECT_NEAR (r.getHeight(), h * 0.25f - 2.0f * m, 1.0e-3f) << what << " pad " << i + 1;

            if (i % 4 != 3) // the next pad in the row sits to the right, 2 margins away
            {
                EXPECT_NEAR (grid->getPadBounds (i + 1).getX() - r.getRight(), 2.0f * m, 1.0e-3f) << what << " pad " << i + 1;
            }
            if (i < 12) // the pad four further on sits above, 2 margins away
            {
                EXPECT_NEAR (r.getY() - grid->getPadBounds (i + 4).getBottom(), 2.0f * m, 1.0e-3f) << what << " pad " << i + 1;
            }
        }
    }

    // At the 100 % grid size, in figures.
    grid->setSize (466, 444);
    // Index 5 is the second column of the second row from the bottom. So x = 116.5 + 4.44 =
    // 120.94, and since its row is third from the top, y = 2 × 111 + 4.44 = 226.44.
    const auto pad6 = grid->getPadBounds (5);
    EXPECT_NEAR (pad6.getX(), 120.94f, 1.0e-3f);
    EXPECT_NEAR (pad6.getY(), 226.44f, 1.0e-3f);
    EXPECT_NEAR (pad6.getWidth(), 107.62f, 1.0e-3f);
    EXPECT_NEAR (pad6.getHeight(), 102.12f, 1.0e-3f);
}

TEST_F (MidiPadsTest, HitTestFindsPadsNotGapsAndTakesVelocityFromTheRemainderOfTheRow)
{
    // 430 high: cells of 107.5 pixels, whose whole-pixel part (107) is what the
    // remainder is taken by, so rows drift against the cells.
    if (! showInWindow ({ 6, 6, 400, 430 }))
        GTEST_SKIP() << "needs an X display";

    // Velocity is 1 minus the distance below the row's top divided by the cell height, where the
    // distance is y modulo the whole-pixel height 107. For example, 425 % 107 = 104, giving 1 -
    // 104 / 107.5. A point on no pad returns -1 and sets velocity to 0.
    struct Case { float x, y; int pad; float velocity; };
    const Case cases[] {
        { 50.0f, 327.0f, 0, 1.0f - 6.0f / 107.5f },   // pad 1, top of the bottom row: 327 % 107 = 6
        { 50.0f, 425.0f, 0, 1.0f - 104.0f / 107.5f }, // pad 1, near its bottom edge
        { 150.0f, 220.0f, 5, 1.0f - 6.0f / 107.5f },  // pad 6
        { 350.0f, 5.0f, 15, 1.0f - 5.0f / 107.5f },   // pad 16, top right
        { 350.0f, 90.0f, 15, 1.0f - 90.0f / 107.5f },
        { 100.0f, 50.0f, -1, 0.0f },                   // the strip between two columns
        { 50.0f, 322.5f, -1, 0.0f },                   // the strip between two rows
        { 2.0f, 50.0f, -1, 0.0f },                     // the margin at the left edge
        { 450.0f, 50.0f, -1, 0.0f },                   // outside the grid
    };

    for (const auto& c : cases)
    {
        // Velocity starts at -1 so that every case, misses included, proves padAtPosition writes
        // it.
        float velocity = -1.0f;
        EXPECT_EQ (grid->padAtPosition ({ c.x, c.y }, velocity), c.pad) << c.x << ", " << c.y;
        EXPECT_NEAR (velocity, c.velocity, 1.0e-5f) << c.x << ", " << c.y;
    }

    // A component in front of the grid takes the point away from it.
    juce::Component cover;
    // The cover spans window pixels 6 to 126 over the grid's top-left pad. Grid point 50, 50 is
    // window point 56, 56, inside the cover, so the desktop finds the cover there and the grid
    // reports no pad.
    cover.setBounds (6, 6, 120, 120);
    window->addAndMakeVisible (cover);
    float velocity = -1.0f;
    EXPECT_EQ (grid->padAtPosition ({ 50.0f, 50.0f }, velocity), -1);
    EXPECT_EQ (velocity, 0.0f);
}

TEST_F (MidiPadsTest, HitTestOnACellUnderOnePixelGivesFullVelocity)
{
    // A 3 x 3 grid has cells of 0.75 pixels, so the whole-pixel part of the cell height is 0 and
    // no remainder can be taken.
    if (! showInWindow ({ 6, 6, 3, 3 }))
        GTEST_SKIP() << "needs an X display";

    float velocity = 0.0f;
    // y 2.3 falls in the bottom row, which spans 2.25 to 3, and x 0.1 in the first column, so the
    // hit is pad 1.
    const auto pad = grid->padAtPosition ({ 0.1f, 2.3f }, velocity);
    EXPECT_EQ (pad, 0);
    EXPECT_EQ (velocity, 1.0f);
}

//==============================================================================
TEST_F (MidiPadsTest, DrawPadColoursRingFillsNumberNameAndMarks)
{
    // The kick goes on the second pad, so the cases can contrast an empty pad (index 0) with a
    // loaded one (index 1).
    makeSample ("kick.wav");
    ASSERT_TRUE (processor.loadPadSample (1, (temp / "kick.wav").getFullPathName(), "kick"));
    ASSERT_TRUE (hasSound (1));

    const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 100.0f); // c = 4
    const auto paddingColour = juce::Colours::black;
    // Each variant paints one pad over black, so any pixel outside the pad's ring and body stays
    // black.
    const auto draw = [&] (int padIndex, bool isDown, bool isOver, bool isActive, bool isDropTarget) {
        return gui_test::draw (200, 100, [&] (juce::Graphics& g) {
            grid->drawPad (padIndex, g, area, isDown, isOver, look.brightGrey, isActive, isDropTarget);
        }, paddingColour);
    };

    struct Case
    {
        const char* what;
        int padIndex;
        bool isDown, isOver, isActive, isDropTarget;
        juce::Colour body;
    };
    // Hover brightens the loaded colour even on an empty pad. Active wins over hover. A drop
    // target shows the darkened highlight whatever the other flags are. A sounding pad keeps its
    // plain body colour, even when hovered, and gains a ring.
    const Case cases[] {
        { "empty", 0, false, false, false, false, look.padEmpty },
        { "loaded", 1, false, false, false, false, look.padLoaded },
        { "active", 0, false, false, true, false, look.padHighlight },
        { "sounding", 1, true, false, false, false, look.padLoaded },
        { "hovered empty", 0, false, true, false, false, look.padLoaded.brighter (0.4f) },
        { "hovered loaded", 1, false, true, false, false, look.padLoaded.brighter (0.4f) },
        { "hovered active", 1, false, true, true, false, look.padHighlight },
        { "sounding and hovered", 0, true, true, false, false, look.padEmpty },
        { "drop target", 0, false, false, false, true, look.padHighlight.darker (1.0f) },
        { "hovered drop target", 1, false, true, true, true, look.padHighlight.darker (1.0f) },
    };

    for (const auto& c : cases)
    {
        const auto image = draw (c.padIndex, c.isDown, c.isOver, c.isActive, c.isDropTarget);
        // Snapshot names come from the case text with spaces turned into dashes.
        gui_test::saveSnapshot (image, juce::String ("pad-") + juce::String (c.what).replaceCharacter (' ', '-'));

        // A body pixel clear of the number, the name and the mark.
        EXPECT_TRUE (gui_test::sameColour (image.getPixelAt (160, 25), c.body, 1))
            << c.what << ": " << gui_test::describe (image.getPixelAt (160, 25));

        // The ring lies around the body (from 1 to 5 pixels in) in the body's own colour.
        const auto ringPixel = image.getPixelAt (100, 2);
        // Only a sounding pad draws the ring. Otherwise pixel 100, 2 must still show the black
        // padding.
        if (c.isDown)
            EXPECT_TRUE (gui_test::sameColour (ringPixel, c.body, 2)) << c.what << ": " << gui_test::describe (ringPixel);
        else
            EXPECT_TRUE (gui_test::sameColour (ringPixel, paddingColour)) << c.what << ": no ring expected";
    }

    // The number sits bottom left, the note's name bottom right, small; the name is
    // centred and only drawn when there is one.
    const auto isText = [this] (juce::Colour p) { return gui_test::sameColour (p, look.brightGrey, 40); };
    // Text regions in a 200 x 100 tile: the number within x 0 to 40 and the note name within x 150
    // to 200, both between y 60 and 100. Nothing may sit between them. The name sits in the middle
    // block, x 60 to 140 and y 30 to 70.
    const auto loaded = draw (1, false, false, false, false);
    const auto empty = draw (0, false, false, false, false);
    EXPECT_GT (gui_test::countPixels (loaded, { 0, 60, 40, 40 }, isText), 5) << "no number bottom left";
    EXPECT_GT (gui_test::countPixels (loaded, { 150, 60, 50, 40 }, isText), 5) << "no note name bottom right";
    EXPECT_EQ (gui_test::countPixels (loaded, { 60, 60, 90, 40 }, isText), 0) << "text between the corners at the bottom";
    EXPECT_GT (gui_test::countPixels (loaded, { 60, 30, 80, 40 }, isText), 20) << "no name in the middle";
    EXPECT_EQ (gui_test::countPixels (empty, { 60, 30, 80, 40 }, isText), 0) << "a name on an empty pad";

    // The mark: top-left corner of the body. With no cell size set, the mark is
    // sized from the grid's cells, so lay the grid out at 800 x 400 (cells 200 x 100).
    grid->setSize (800, 400);
    // Pixel 10, 10 lies in the mark at the body's top-left corner.
    const auto markPixel = [&] (int padIndex) { return draw (padIndex, false, false, false, false).getPixelAt (10, 10); };
    // With nothing soloed or muted the mark area shows the plain loaded body.
    EXPECT_TRUE (gui_test::sameColour (markPixel (1), look.padLoaded, 1)) << "a mark on a pad neither soloed nor silenced";

    parameter (PadParameter::isMute, 0).setValueNotifyingHost (1.0f);
    EXPECT_TRUE (gui_test::sameColour (markPixel (0), look.red, 1)) << "muted pad: " << gui_test::describe (markPixel (0));

    // Once any pad is soloed, every other pad shows red, including pad 3, which is empty.
    parameter (PadParameter::isSolo, 1).setValueNotifyingHost (1.0f); // the manager listens: pad 2 holds a sample
    EXPECT_TRUE (gui_test::sameColour (markPixel (1), look.yellow, 1)) << "soloed pad";
    EXPECT_TRUE (gui_test::sameColour (markPixel (2), look.red, 1)) << "pad silenced by another's solo";

    parameter (PadParameter::isMute, 1).setValueNotifyingHost (1.0f);
    // Solo wins over mute in the mark.
    EXPECT_TRUE (gui_test::sameColour (markPixel (1), look.yellow, 1)) << "a soloed pad that is also muted still shows solo";
}

TEST_F (MidiPadsTest, PaintPassesEachPadItsStateAndTheSnapshotShowsThem)
{
    grid->setSize (466, 444);
    // Names of very different lengths go into the saved grid snapshot. Each display name is made
    // by sampleDisplayName from the file path.
    for (auto [pad, name] : { std::pair { 0, "Kick 01" }, { 1, "Snare with a very long name indeed" }, { 4, "Hat" }, { 5, "Tom" } })
    {
        const auto file = makeSample (juce::String (name) + ".wav");
        ASSERT_TRUE (processor.loadPadSample (pad, file.getFullPathName(), sampleDisplayName (file.getFullPathName())));
    }

    settings.activePadIndex = 2;
    // Note 40 on channel 10 belongs to the fifth pad, so index 4 must be drawn down even though
    // the note did not come from channel 1.
    processor.keyboardState.noteOn (10, firstNote + 4, 1.0f); // a host note on another channel
    parameter (PadParameter::isSolo, 5).setValueNotifyingHost (1.0f);
    parameter (PadParameter::isMute, 0).setValueNotifyingHost (1.0f);

    // A snapshot paints the whole component, so the 16 pads are each drawn once, in index order.
    const auto image = grid->createComponentSnapshot (grid->getLocalBounds());
    gui_test::saveSnapshot (image, "pad-grid");

    ASSERT_EQ (grid->calls.size(), 16u);
    for (int i = 0; i < 16; ++i)
    {
        const auto& call = grid->calls[(size_t) i];
        EXPECT_EQ (call.pad, i);
        EXPECT_EQ (call.isDown, i == 4) << "pad " << i + 1;
        EXPECT_EQ (call.isActive, i == 2) << "pad " << i + 1;
        EXPECT_FALSE (call.isOver);
        EXPECT_FALSE (call.isDropTarget);
        EXPECT_EQ (call.textColour, look.brightGrey);
    }

    // Pad 1 bottom left is loaded (and muted), pad 16 top right is empty, pad 3 is active.
    const auto pixelOf = [&] (int padIndex) {
        const auto r = grid->getPadBounds (padIndex);
        // A point 80 % across and 25 % down lies in the body, away from the number, name and mark
        // corners.
        return image.getPixelAt ((int) (r.getX() + r.getWidth() * 0.8f), (int) (r.getY() + r.getHeight() * 0.25f));
    };
    EXPECT_TRUE (gui_test::sameColour (pixelOf (0), look.padLoaded, 1));
    EXPECT_TRUE (gui_test::sameColour (pixelOf (15), look.padEmpty, 1));
    EXPECT_TRUE (gui_test::sameColour (pixelOf (2), look.padHighlight, 1));
}

//==============================================================================
TEST_F (MidiPadsTest, LeftPressSelectsAndPlaysTheNoteUntilRelease)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    processor.prepareToPlay (44100.0, 64); // before the press: preparing resets the keyboard state
    NoteRecorder recorder;
    processor.keyboardState.addListener (&recorder);
    // Clears the counts so that only the press's messages are counted.
    resetCounts();

    // Pad 3 (bottom row, third column), 30 pixels below the row's top at y 300.
    const juce::Point<float> press (250.0f, 330.0f);
    // In the 400-high grid, (250, 330) is column 3 of the bottom row, 30 pixels below the row's
    // top, so velocity = 1 - 30 / 100 = 0.7.
    grid->mouseDown (event (press, left()));

    EXPECT_EQ (settings.activePadIndex, 2);
    ASSERT_EQ (recorder.notes.size(), 1u);
    EXPECT_TRUE (recorder.notes[0].on);
    // Notes played on the grid go out on channel 1, whatever channel host notes arrive on.
    EXPECT_EQ (recorder.notes[0].channel, 1);
    EXPECT_EQ (recorder.notes[0].note, firstNote + 2);
    EXPECT_NEAR (recorder.notes[0].velocity, 0.7f, 1.0e-6f);
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, firstNote + 2));

    runMessageLoopFor (30);
    // The selection brings one message from the grid and one from the settings.
    EXPECT_EQ (changes[grid.get()], 1);
    EXPECT_EQ (changes[&settings], 1);

    // The processor hands the note to the host, as a note-on on channel 1.
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 64);
    juce::MidiBuffer midi;
    // The MIDI buffer goes in empty and comes back holding the keyboard state's note, which is
    // what the host receives.
    processor.processBlock (buffer, midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    const auto message = (*midi.begin()).getMessage();
    EXPECT_TRUE (message.isNoteOn());
    EXPECT_EQ (message.getChannel(), 1);
    EXPECT_EQ (message.getNoteNumber(), firstNote + 2);
    // The float velocity reaches the host as a MIDI byte through JUCE's own conversion.
    EXPECT_EQ (message.getVelocity(), juce::MidiMessage::floatValueToMidiByte (0.7f));

    // Holding still on the pad keeps it sounding.
    grid->mouseDrag (event (press + juce::Point<float> (5.0f, 5.0f), left()));
    EXPECT_EQ (recorder.notes.size(), 1u);

    // The release event holds no buttons.
    grid->mouseUp (event (press + juce::Point<float> (5.0f, 5.0f)));
    ASSERT_EQ (recorder.notes.size(), 2u);
    EXPECT_FALSE (recorder.notes[1].on);
    EXPECT_EQ (recorder.notes[1].note, firstNote + 2);
    // Mask 0xffff covers all 16 channels, so the note is off on every channel.
    EXPECT_FALSE (processor.keyboardState.isNoteOnForChannels (0xffff, firstNote + 2));

    processor.keyboardState.removeListener (&recorder);
}

TEST_F (MidiPadsTest, LeavingThePadStopsItsNoteAndDraggingNeverPlaysAnotherPad)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    NoteRecorder recorder;
    processor.keyboardState.addListener (&recorder);

    // x 100 is the strip between columns 1 and 2, taken at pad 1's height.
    const auto pad1 = padCentre (0), pad2 = padCentre (1), gap = juce::Point<float> (100.0f, pad1.y);
    grid->mouseDown (event (pad1, left()));
    ASSERT_EQ (recorder.notes.size(), 1u);

    grid->mouseDrag (event (gap, left()));  // into the strip between pads 1 and 2
    ASSERT_EQ (recorder.notes.size(), 2u);
    EXPECT_FALSE (recorder.notes[1].on);
    EXPECT_EQ (recorder.notes[1].note, firstNote);

    // Once a drag has left the pressed pad, neither entering another pad nor coming back plays
    // anything; only a fresh press does.
    grid->mouseDrag (event (pad2, left()));
    grid->mouseDrag (event (pad1, left())); // back onto the pressed pad: it does not play again
    grid->mouseUp (event (pad1));
    EXPECT_EQ (recorder.notes.size(), 2u) << "a drag played a pad";
    // The selection made by the press outlives the drag.
    EXPECT_EQ (settings.activePadIndex, 0);

    // A fresh press plays again; leaving the grid with the button held stops it.
    grid->mouseDown (event (pad2, left()));
    // Leaving the grid with the button held counts like leaving the pad and sends the note-off.
    grid->mouseExit (event ({ -3.0f, pad2.y }, left()));
    ASSERT_EQ (recorder.notes.size(), 4u);
    EXPECT_TRUE (recorder.notes[2].on);
    EXPECT_FALSE (recorder.notes[3].on);
    EXPECT_EQ (recorder.notes[3].note, firstNote + 1);

    // Presses in a gap, with the middle button, and wheel turns do nothing.
    const auto active = settings.activePadIndex = 7;
    grid->mouseDown (event (gap, left()));
    grid->mouseUp (event (gap));
    grid->mouseDown (event (pad1, juce::ModifierKeys (juce::ModifierKeys::middleButtonModifier)));
    grid->mouseUp (event (pad1));
    grid->mouseWheelMove (event (pad1), {});
    EXPECT_EQ (recorder.notes.size(), 4u);
    EXPECT_EQ (settings.activePadIndex, active);

    processor.keyboardState.removeListener (&recorder);
}

TEST_F (MidiPadsTest, ASecondPointerOnAHeldPadNeitherReplaysNorStopsIt)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    NoteRecorder recorder;
    processor.keyboardState.addListener (&recorder);
    const auto pad4 = padCentre (3);

    // The arguments are a grid position, whether the button is down, and the index of the mouse
    // source. Sources 0 and 1 act as two pointers on the same pad.
    grid->updatePadUnderMouse (pad4, true, 0);
    grid->updatePadUnderMouse (pad4, true, 1);
    EXPECT_EQ (recorder.notes.size(), 1u) << "the second pointer played the pad again";

    // The second pointer never took the pad: its release sends nothing, the first one's stops it.
    grid->updatePadUnderMouse (pad4, false, 1);
    EXPECT_EQ (recorder.notes.size(), 1u);
    grid->updatePadUnderMouse (pad4, false, 0);
    ASSERT_EQ (recorder.notes.size(), 2u);
    EXPECT_FALSE (recorder.notes[1].on);

    // A source beyond those the grid tracks is ignored.
    grid->updatePadUnderMouse (pad4, true, MidiPadsComp::maxMouseSources);
    EXPECT_EQ (recorder.notes.size(), 2u);

    processor.keyboardState.removeListener (&recorder);
}

TEST_F (MidiPadsTest, RightPressSelectsAndOpensTheMenuWithoutPlaying)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    NoteRecorder recorder;
    processor.keyboardState.addListener (&recorder);
    resetCounts();

    // Both buttons reported: the left one wins.
    grid->mouseDown (event (padCentre (9), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier)));
    grid->mouseUp (event (padCentre (9)));
    // The left button won, so the press played and the release stopped it, giving two notes and no
    // menu.
    EXPECT_EQ (recorder.notes.size(), 2u);
    EXPECT_FALSE (settings.menuOpen.load());
    resetCounts();

    // A right press selects the fifth pad, and its menu is already open when mouseDown returns.
    grid->mouseDown (event (padCentre (4), right()));
    EXPECT_EQ (settings.activePadIndex, 4);
    EXPECT_TRUE (settings.menuOpen.load());
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu was open";

    grid->mouseUp (event (padCentre (4)));
    EXPECT_EQ (recorder.notes.size(), 2u) << "a right press played";

    // The selection sends one message each; the dismissed menu one more from the grid.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return changes[grid.get()] >= 2; }, 2000));
    runMessageLoopFor (30);
    EXPECT_EQ (changes[grid.get()], 2);
    EXPECT_EQ (changes[&settings], 1);

    processor.keyboardState.removeListener (&recorder);
}

TEST_F (MidiPadsTest, AMenuClosingAfterTheGridIsGoneDoesNothing)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    // The menu is opened for the fourth pad, then the grid is destroyed while it shows. Dismissing
    // it afterwards must not reach the destroyed grid, and the active pad stays 3.
    grid->showPadMenu (3);
    window->removeFromDesktop();
    grid.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoopFor (50);
    EXPECT_EQ (settings.activePadIndex, 3);
}

//==============================================================================
TEST_F (MidiPadsTest, HostNotesLightPadsOnTheNextTimerTickByTheirOwnRectangle)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    // Prepares the processor before any block goes through the audio callback.
    processor.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 64);
    juce::MidiBuffer midi;
    // Reuses one buffer and one MIDI buffer, clearing the MIDI each time so each block carries
    // just one message.
    const auto send = [&] (const juce::MidiMessage& message) {
        midi.clear();
        midi.addEvent (message, 0);
        processor.processBlock (buffer, midi);
    };

    // The window system may ask for a whole repaint at any time, and a paint it asks
    // for while the pad's repaint is pending merges the two: what counts is that the
    // timer asks for the pad alone. Other tests' windows on the same display can cause
    // such a merge; a real fault repeats, so a merged paint is looked at again.
    const auto padArea = grid->getPadBounds (6).getSmallestIntegerContainer();
    const auto padAloneRepainted = [&] {
        for (const auto& call : grid->calls)
            if (call.pad == 6 && call.isDown && padArea.contains (call.clip))
                return true;
        return false;
    };
    bool litByItsOwnRectangle = false;
    // Up to three hits, stopping at the first one painted by the pad's own rectangle. Each attempt
    // first runs the loop for 100 ms so that earlier repaints settle.
    for (int attempt = 0; attempt < 3 && ! litByItsOwnRectangle; ++attempt)
    {
        runMessageLoopFor (100);
        grid->calls.clear();

        // A host note on channel 10 passes through the audio callback.
        send (juce::MidiMessage::noteOn (10, firstNote + 6, (juce::uint8) 100));
        litByItsOwnRectangle = runMessageLoopUntil (padAloneRepainted, 2000);
        // Even a merged paint must draw pad 7 at some point, or the note never reached the grid.
        ASSERT_NE (grid->lastCallFor (6), nullptr) << "the hit never lit the pad";

        grid->calls.clear();
        send (juce::MidiMessage::noteOff (10, firstNote + 6));
        // The note-off must be followed by a paint of the pad not down, which also leaves the pad
        // dark for the next attempt.
        ASSERT_TRUE (runMessageLoopUntil ([&] {
            const auto* last = grid->lastCallFor (6);
            return last != nullptr && ! last->isDown;
        }, 2000)) << "the note-off left the pad lit";
    }
    EXPECT_TRUE (litByItsOwnRectangle) << "three hits each repainted more than the pad";

    // Notes outside the pads' range light nothing.
    runMessageLoopFor (100);
    grid->calls.clear();
    // 36 + 16 = 52 is one past pad 16's note, so no pad matches it.
    send (juce::MidiMessage::noteOn (1, firstNote + 16, (juce::uint8) 100));
    runMessageLoopFor (200);
    for (const auto& call : grid->calls)
        EXPECT_FALSE (call.isDown) << "a note past the pads lit pad " << call.pad + 1;
}

TEST_F (MidiPadsTest, ARepaintOfOnePadDrawsThatPadAloneAndLeavesTheRestUntouched)
{
    // The grid at 60 %, 100 % and 200 %; a corner pad, an inner one and the opposite corner.
    for (const auto size : { juce::Point<int> (280, 266), { 466, 444 }, { 928, 886 } })
    {
        grid->setSize (size.x, size.y);
        const auto whole = grid->createComponentSnapshot (grid->getLocalBounds());

        // A corner pad (index 0), an inner pad (index 6) and the opposite corner (index 15).
        for (const int padIndex : { 0, 6, 15 })
        {
            SCOPED_TRACE (size.toString() + " pad " + juce::String (padIndex + 1));
            const auto padArea = grid->getPadBounds (padIndex).getSmallestIntegerContainer();

            // As the window paints a pad's repaint: the grid under a clip of that pad.
            grid->calls.clear();
            auto image = gui_test::blankImage (size.x, size.y);
            {
                juce::Graphics g (image);
                // Clipping to the pad's rectangle mimics a window painting that pad's pending
                // repaint. The grid must skip every pad whose rectangle misses the clip, leaving
                // exactly one drawPad call.
                g.reduceClipRegion (padArea);
                grid->paintEntireComponent (g, false);
            }

            ASSERT_EQ (grid->calls.size(), 1u);
            EXPECT_EQ (grid->calls[0].pad, padIndex);

            // What was drawn is what a whole paint shows there, and nothing outside it.
            int different = 0, outside = 0;
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                {
                    // Inside the pad's rectangle the pixels must equal the full paint. Outside it
                    // nothing may be drawn, which the blank image shows as transparent.
                    if (padArea.contains (x, y))
                        different += image.getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;
                    else
                        outside += image.getPixelAt (x, y).isTransparent() ? 0 : 1;
                }

            EXPECT_EQ (different, 0);
            EXPECT_EQ (outside, 0);
        }
    }
}

TEST_F (MidiPadsTest, MuteAndSoloChangesAndPadDataRedrawTheWholeGrid)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    const auto file = makeSample ("snare.wav");
    ASSERT_TRUE (processor.loadPadSample (1, file.getFullPathName(), "snare"));
    // 150 ms lets the redraw caused by the load pass before the calls are cleared.
    runMessageLoopFor (150);
    grid->calls.clear();

    // Solo from the host: the synth manager flags it, the timer redraws.
    parameter (PadParameter::isSolo, 1).setValueNotifyingHost (1.0f);
    // Sixteen calls mean the timer redrew the whole grid, not one pad.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return grid->calls.size() >= 16; }, 2000));
    // The timer's redraw leaves the settings' padsChanged flag cleared.
    EXPECT_FALSE (settings.padsChanged.load());
    // A full redraw paints under a clip of the grid's whole bounds.
    EXPECT_EQ (grid->lastCallFor (0)->clip, grid->getLocalBounds());

    const auto image = grid->createComponentSnapshot (grid->getLocalBounds());
    gui_test::saveSnapshot (image, "pad-grid-solo");
    const auto markOf = [&] (int padIndex) {
        const auto r = grid->getPadBounds (padIndex);
        // 10 pixels in from a pad's top-left corner lies in its mark.
        return image.getPixelAt ((int) r.getX() + 10, (int) r.getY() + 10);
    };
    EXPECT_TRUE (gui_test::sameColour (markOf (1), look.yellow, 1));
    // With the second pad soloed, pads 1, 3, 8 and 16 all show red, whether loaded or not.
    for (int i : { 0, 2, 7, 15 })
        EXPECT_TRUE (gui_test::sameColour (markOf (i), look.red, 1)) << "pad " << i + 1;

    // A name typed for pad 9 reaches the grid through the pad data tree.
    runMessageLoopFor (100);
    grid->calls.clear();
    // Setting the name on the pad's tree child is enough: the grid redraws in full and getPadText
    // returns the new name.
    padChild (8).setProperty (PadsTreeIds::padText, "Clap", nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return grid->calls.size() >= 16; }, 2000));
    EXPECT_EQ (grid->getPadText (8), "Clap");
}

TEST_F (MidiPadsTest, HoverShowsThePadNumberNameAndNoteInTheInfoLabel)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    padChild (3).setProperty (PadsTreeIds::padText, "Rim", nullptr);
    // Old texts are set first so the test can see the hover replace all three.
    infoLabel.showInfo ({ "old", "old", "old value" });

    // Pad 7 has no name, shown as "-". The value shows the note's name with its number in
    // brackets.
    grid->mouseMove (event (padCentre (6)));
    EXPECT_EQ (infoLabel.getObjectLabel().getText(), "PAD 7");
    EXPECT_EQ (infoLabel.getFuncLabel().getText(), "-");
    EXPECT_EQ (infoLabel.getValueLabel().getText(), "F#1 (42)");

    // Moving the note to 60 changes the value line to C3 (60) on the next hover.
    processor.setPadNote (3, 60);
    grid->mouseMove (event (padCentre (3)));
    EXPECT_EQ (infoLabel.getObjectLabel().getText(), "PAD 4");
    EXPECT_EQ (infoLabel.getFuncLabel().getText(), "Rim");
    EXPECT_EQ (infoLabel.getValueLabel().getText(), "C3 (60)");

    // The pad under the pointer is drawn hovered; a move into a gap leaves the label alone.
    grid->calls.clear();
    grid->createComponentSnapshot (grid->getLocalBounds());
    EXPECT_TRUE (grid->lastCallFor (3)->isOver);
    EXPECT_FALSE (grid->lastCallFor (6)->isOver);

    // A move into a gap keeps the last pad's label but clears the hover from every pad.
    grid->mouseMove (event ({ 100.0f, 50.0f }));
    EXPECT_EQ (infoLabel.getObjectLabel().getText(), "PAD 4");
    grid->calls.clear();
    grid->createComponentSnapshot (grid->getLocalBounds());
    EXPECT_FALSE (grid->lastCallFor (3)->isOver);
}

//==============================================================================
TEST_F (MidiPadsTest, PadMenuItemsFollowThePad)
{
    struct Item { int id; juce::String text; bool enabled, ticked; };
    // Flattens the top-level menu. Separators become "---", and the choke group submenu counts as
    // a single entry with ID 0.
    const auto itemsOf = [this] (int padIndex) {
        std::vector<Item> items;
        auto menu = grid->createPadMenu (padIndex);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({ item.itemID, item.isSeparator ? juce::String ("---") : item.text, item.isEnabled, item.isTicked });
        }
        return items;
    };

    const auto empty = itemsOf (0);
    ASSERT_EQ (empty.size(), 9u);
    // The expected layout, with item IDs 1 to 4, then 6 and 7; headers and separators carry ID 0.
    const std::pair<int, const char*> layout[] { { 1, "Load sample..." }, { 2, "Clear Pad" }, { 0, "---" }, { 3, "Mute" }, { 4, "Solo" },
                                                 { 0, "Choke Group" }, { 0, "---" }, { 6, "MIDI Note..." }, { 7, "Learn MIDI Note" } };
    for (size_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ (empty[i].id, layout[i].first);
        EXPECT_EQ (empty[i].text, layout[i].second);
        EXPECT_FALSE (empty[i].ticked);
    }
    EXPECT_TRUE (empty[0].enabled);
    EXPECT_TRUE (empty[1].enabled);
    // On an empty pad Mute, Solo and Choke Group are disabled, while the note items stay enabled.
    EXPECT_FALSE (empty[3].enabled) << "Mute offered on an empty pad";
    EXPECT_FALSE (empty[4].enabled) << "Solo offered on an empty pad";
    EXPECT_FALSE (empty[5].enabled) << "Choke Group offered on an empty pad";
    EXPECT_TRUE (empty[7].enabled) << "an empty pad has a note too";
    EXPECT_TRUE (empty[8].enabled);

    const auto file = makeSample ("kick.wav");
    ASSERT_TRUE (processor.loadPadSample (0, file.getFullPathName(), "kick"));
    // Muting the loaded pad should show as a tick on Mute.
    parameter (PadParameter::isMute, 0).setValueNotifyingHost (1.0f);

    const auto loaded = itemsOf (0);
    EXPECT_TRUE (loaded[3].enabled);
    EXPECT_TRUE (loaded[4].enabled);
    EXPECT_TRUE (loaded[3].ticked) << "Mute is on";
    EXPECT_FALSE (loaded[4].ticked);
    EXPECT_TRUE (loaded[5].enabled);
}

TEST_F (MidiPadsTest, TheChokeGroupSubMenuTicksThePadsGroupAndItsResultSetsIt)
{
    const auto file = makeSample ("hat.wav");
    ASSERT_TRUE (processor.loadPadSample (2, file.getFullPathName(), "hat"));
    ASSERT_TRUE (processor.loadPadSample (3, file.getFullPathName(), "hat"));
    // The third pad is put in group 5; the fourth stays in none.
    processor.setPadChokeGroup (2, 5);

    // None, then 1 to 16; only the pad's own group ticked.
    const auto groupItems = [this] (int padIndex) {
        auto menu = grid->createPadMenu (padIndex);
        juce::PopupMenu::MenuItemIterator it (menu);
        while (it.next())
            if (it.getItem().subMenu != nullptr)
                return std::make_pair (it.getItem().text, *it.getItem().subMenu);
        return std::make_pair (juce::String(), juce::PopupMenu());
    };

    for (auto [padIndex, group] : { std::pair { 2, 5 }, { 3, 0 } })
    {
        const auto [name, subMenu] = groupItems (padIndex);
        EXPECT_EQ (name, "Choke Group");

        int count = 0;
        for (juce::PopupMenu::MenuItemIterator it (subMenu); it.next(); ++count)
        {
            const auto& item = it.getItem();
            // Submenu IDs run on from chokeGroupNoneItem: offset 0 is None and offset n is group
            // n.
            EXPECT_EQ (item.itemID, MidiPadsComp::chokeGroupNoneItem + count);
            EXPECT_EQ (item.text, count == 0 ? juce::String ("None") : juce::String (count));
            EXPECT_TRUE (item.isEnabled);
            EXPECT_EQ (item.isTicked, count == group) << "pad " << padIndex << ", item " << item.text;
        }
        // None plus groups 1 to 16 gives 17 items.
        EXPECT_EQ (count, 17);
    }

    // The result applies to the active pad, and the grid announces it like every result.
    settings.activePadIndex = 3;
    resetCounts();
    // The group goes to the active pad (index 3) and is stored in the tree as the text "16".
    grid->padMenuResult (MidiPadsComp::chokeGroupNoneItem + 16);
    EXPECT_EQ (processor.getPadChokeGroup (3), 16);
    EXPECT_EQ (getPadChild (processor.padsTree, 3)[PadsTreeIds::chokeGroup].toString(), "16");
    runMessageLoopFor (30);
    EXPECT_EQ (changes[grid.get()], 1);

    grid->padMenuResult (MidiPadsComp::chokeGroupNoneItem + 1);
    EXPECT_EQ (processor.getPadChokeGroup (3), 1);
    grid->padMenuResult (MidiPadsComp::chokeGroupNoneItem);
    EXPECT_EQ (processor.getPadChokeGroup (3), 0);
    // Offset 17 is past the last group, so the pad keeps 0. The third pad's group 5 is untouched
    // by every result here.
    grid->padMenuResult (MidiPadsComp::chokeGroupNoneItem + 17); // no such item
    EXPECT_EQ (processor.getPadChokeGroup (3), 0);
    EXPECT_EQ (processor.getPadChokeGroup (2), 5);
}

TEST_F (MidiPadsTest, APadInAChokeGroupShowsItsNumberSmallInTheTopRightCorner)
{
    const auto file = makeSample ("hat.wav");
    for (int pad : { 0, 1 })
        ASSERT_TRUE (processor.loadPadSample (pad, file.getFullPathName(), "Hat"));

    grid->setSize (800, 400); // cells of 200 x 100
    const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 100.0f);
    const auto draw = [&] (int padIndex) {
        return gui_test::draw (200, 100, [&] (juce::Graphics& g) {
            grid->drawPad (padIndex, g, area, false, false, look.brightGrey, false, false);
        }, juce::Colours::black);
    };
    const auto isText = [this] (juce::Colour p) { return gui_test::sameColour (p, look.brightGrey, 60); };
    // The top-right region of a 200 x 100 tile, x 140 to 200 and y 0 to 35.
    const juce::Rectangle<int> topRight (140, 0, 60, 35);

    const auto plain = draw (0);
    EXPECT_EQ (gui_test::countPixels (plain, topRight, isText), 0) << "a pad in no group";

    processor.setPadChokeGroup (0, 12);
    const auto grouped = draw (0);
    gui_test::saveSnapshot (grouped, "pad-choke-group");
    EXPECT_GT (gui_test::countPixels (grouped, topRight, isText), 15) << "no group number top right";

    // Small, and the rest of the pad as before.
    int top = 100, bottom = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 140; x < 200; ++x)
            if (isText (grouped.getPixelAt (x, y)) && grouped.getPixelAt (x, y) != plain.getPixelAt (x, y))
            {
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    // Fewer than 20 rows tall and ending above row 35 keeps the number small and in the corner.
    EXPECT_LT (bottom - top + 1, 20) << "the mark is " << bottom - top + 1 << " pixels high";
    EXPECT_LT (bottom, 35);
    // From row 35 down the tile must match the ungrouped one exactly, so the group number changes
    // nothing else.
    for (int y = 35; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (grouped.getPixelAt (x, y), plain.getPixelAt (x, y)) << x << ", " << y;

    // The whole grid with groups, for a person to look at.
    grid->setSize (466, 444);
    // Two pads share group 3 in the saved full-grid snapshot.
    processor.setPadChokeGroup (1, 3);
    processor.setPadChokeGroup (5, 3);
    gui_test::saveSnapshot (grid->createComponentSnapshot (grid->getLocalBounds()), "pad-grid-choke-groups");
}

TEST_F (MidiPadsTest, APadWhoseSampleIsAwayShowsItsNameAndAMissingMarkUntilASampleReplacesIt)
{
    // A state naming a sample that is not there: the pad keeps its name and path.
    BatterixAudioProcessor source;
    auto sourcePad = getPadChild (source.padsTree, 2);
    sourcePad.setProperty (PadsTreeIds::padText, "Snare", nullptr);
    sourcePad.setProperty (PadsTreeIds::padFile, (temp / "drive/snare.wav").getFullPathName(), nullptr);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (processor.isPadSampleMissing (2));

    grid->setSize (800, 400);
    const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 100.0f);
    const auto draw = [&] (int padIndex) {
        return gui_test::draw (200, 100, [&] (juce::Graphics& g) {
            grid->drawPad (padIndex, g, area, false, false, look.brightGrey, false, false);
        }, juce::Colours::black);
    };
    const auto isRed = [this] (juce::Colour p) { return gui_test::sameColour (p, look.red, 60); };
    const auto isText = [this] (juce::Colour p) { return gui_test::sameColour (p, look.brightGrey, 60); };
    // The missing mark is looked for in the top middle, x 50 to 150 and y 0 to 35; the name in the
    // middle band, y 35 to 65.
    const juce::Rectangle<int> topMiddle (50, 0, 100, 35), middle (20, 35, 160, 30);

    const auto missing = draw (2);
    gui_test::saveSnapshot (missing, "pad-sample-missing");
    EXPECT_GT (gui_test::countPixels (missing, topMiddle, isRed), 15) << "the mark says why the pad is silent";
    EXPECT_GT (gui_test::countPixels (missing, middle, isText), 30) << "the pad keeps its name";
    // The fourth pad never had a file, so it shows no missing mark.
    EXPECT_EQ (gui_test::countPixels (draw (3), topMiddle, isRed), 0) << "an empty pad misses nothing";

    ASSERT_TRUE (processor.loadPadSample (2, makeSample ("new snare.wav").getFullPathName(), "new snare"));
    EXPECT_EQ (gui_test::countPixels (draw (2), topMiddle, isRed), 0) << "a sample loaded onto the pad replaces the missing one";

    grid->setSize (466, 444);
    // The missing state is loaded again only for the full-grid snapshot.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    gui_test::saveSnapshot (grid->createComponentSnapshot (grid->getLocalBounds()), "pad-grid-sample-missing");
}

TEST_F (MidiPadsTest, LoadSampleFromTheMenuAsksTheChooserAndLoadsOntoTheActivePad)
{
    const auto kick = makeSample ("Kick 01.wav");
    // The folder is recorded before loading so the test can check that the chooser opens there.
    const auto startFolder = settings.lastDirectory;
    settings.activePadIndex = 6;
    resetCounts();

    // Each chooser request takes the next queued answer. The second request below has none queued,
    // which this test treats as a dismissed chooser.
    dialogs.chooserAnswers.add (kick);
    grid->padMenuResult (MidiPadsComp::loadSampleItem);

    ASSERT_EQ (dialogs.chooserRequests.size(), 1);
    const auto& request = dialogs.chooserRequests[0];
    EXPECT_FALSE (request.forSaving);
    EXPECT_EQ (request.title, "Select the sample you want to load...");
    EXPECT_EQ (request.initialLocation, startFolder);
    // The patterns the chooser offers, separated by semicolons.
    EXPECT_EQ (request.filePatterns, "*.wav;*.aiff;*.aif;*.flac;*.ogg;*.mp3;*.wma");

    EXPECT_TRUE (hasSound (6));
    EXPECT_EQ (padFile (6), kick.getFullPathName());
    // The pad's name is the file name without its extension.
    EXPECT_EQ (padChild (6)[PadsTreeIds::padText].toString(), "Kick 01");
    // The last folder moves to the chosen file's folder, so the next chooser opens there.
    EXPECT_EQ (settings.lastDirectory, temp.folder);
    EXPECT_TRUE (dialogs.warnings.isEmpty());

    // Dismissing the chooser changes nothing; an unreadable choice warns and keeps the pad.
    settings.activePadIndex = 7;
    grid->padMenuResult (MidiPadsComp::loadSampleItem);
    EXPECT_EQ (dialogs.chooserRequests.size(), 2);
    EXPECT_EQ (dialogs.chooserRequests[1].initialLocation, temp.folder);
    EXPECT_FALSE (hasSound (7));

    settings.activePadIndex = 6;
    dialogs.chooserAnswers.add (makeUnreadable ("fake.wav"));
    grid->padMenuResult (MidiPadsComp::loadSampleItem);
    ASSERT_EQ (dialogs.warnings.size(), 1);
    // The unreadable choice brings exactly one warning, and the pad keeps its earlier file.
    EXPECT_EQ (dialogs.warnings[0].message, "Unsupported sample format!");
    EXPECT_EQ (padFile (6), kick.getFullPathName());

    // One change message from the grid after each result (coalesced while the loop sleeps).
    runMessageLoopFor (30);
    EXPECT_EQ (changes[grid.get()], 1);
    // No message from the settings is expected after the reset, despite the assignments to the
    // active pad in between.
    EXPECT_EQ (changes[&settings], 0);
}

TEST_F (MidiPadsTest, ClearMuteSoloAndDismissedMenuResults)
{
    const auto file = makeSample ("kick.wav");
    ASSERT_TRUE (processor.loadPadSample (3, file.getFullPathName(), "kick"));
    settings.activePadIndex = 3;
    // Volume is moved off its default so the test can see the clear restore it.
    parameter (PadParameter::volume, 3).setValueNotifyingHost (0.1f);

    // Every result, a dismissed menu and an unknown ID included, ends with the grid's message.
    for (int itemId : { 0, 99, (int) MidiPadsComp::muteItem, (int) MidiPadsComp::soloItem, (int) MidiPadsComp::clearPadItem })
    {
        resetCounts();
        grid->padMenuResult (itemId);
        runMessageLoopFor (30);
        EXPECT_EQ (changes[grid.get()], 1) << "item " << itemId;
    }

    EXPECT_FALSE (hasSound (3));
    EXPECT_EQ (padFile (3), "");
    EXPECT_NEAR (parameter (PadParameter::volume, 3).getValue(), parameter (PadParameter::volume, 3).getDefaultValue(), 1.0e-6f);
    // Mute was turned on earlier in the loop; the clear brought it back to its default of 0.
    EXPECT_EQ (parameter (PadParameter::isMute, 3).getValue(), 0.0f) << "the clear returns mute to its default";
    // None of these results opens a chooser.
    EXPECT_TRUE (dialogs.chooserRequests.isEmpty());

    // Mute and solo each toggle as one host gesture, on and off again.
    for (auto [kind, itemId] : { std::pair { PadParameter::isMute, (int) MidiPadsComp::muteItem },
                                 std::pair { PadParameter::isSolo, (int) MidiPadsComp::soloItem } })
    {
        GestureRecorder recorder;
        auto& p = parameter (kind, 3);
        p.addListener (&recorder);
        grid->padMenuResult (itemId);
        EXPECT_EQ (p.getValue(), 1.0f);
        grid->padMenuResult (itemId);
        EXPECT_EQ (p.getValue(), 0.0f);
        p.removeListener (&recorder);
        // Each toggle is a single gesture: begin, the new value, end.
        EXPECT_EQ (recorder.events.joinIntoString (", "), "begin, value 1.0, end, begin, value 0.0, end");
    }
}

//==============================================================================
TEST_F (MidiPadsTest, FileDragHighlightsThePadUnderThePointer)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    const juce::StringArray files { (temp / "a.wav").getFullPathName() };
    EXPECT_TRUE (grid->isInterestedInFileDrag (files));
    // Interest depends neither on the file's existence nor its extension; the drop is where a file
    // gets read.
    EXPECT_TRUE (grid->isInterestedInFileDrag ({ "/no/such/file.txt" }));

    // Drag positions are whole pixels in grid coordinates.
    grid->fileDragMove (files, (int) padCentre (9).x, (int) padCentre (9).y);
    EXPECT_EQ (grid->getDragOverPad(), 9);
    grid->calls.clear();
    grid->createComponentSnapshot (grid->getLocalBounds());
    // Only pad index 9 is drawn as the drop target.
    for (const auto& call : grid->calls)
        EXPECT_EQ (call.isDropTarget, call.pad == 9);

    grid->fileDragMove (files, 100, 50);
    // A gap gives no pad index from 0 to 15.
    EXPECT_FALSE (juce::isPositiveAndBelow (grid->getDragOverPad(), 16)) << "a gap highlights a pad";

    grid->fileDragMove (files, (int) padCentre (2).x, (int) padCentre (2).y);
    // Leaving the drag clears the highlight to -1.
    grid->fileDragExit (files);
    EXPECT_EQ (grid->getDragOverPad(), -1);
}

TEST_F (MidiPadsTest, DroppedFilesLoadTheFirstOntoThePadUnderThePointer)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    const auto first = makeSample ("first.wav"), second = makeSample ("second.wav"), third = makeSample ("third.wav");
    // Moves to the drop point first, as a real drag does, then drops there.
    const auto dropAt = [&] (juce::StringArray files, juce::Point<float> p) {
        grid->fileDragMove (files, (int) p.x, (int) p.y);
        grid->filesDropped (files, (int) p.x, (int) p.y);
    };

    // Three files on pad 5: the first loads and pad 5 becomes active.
    resetCounts();
    // Only the first of the three files loads; the other two are ignored.
    dropAt ({ first.getFullPathName(), second.getFullPathName(), third.getFullPathName() }, padCentre (4));
    EXPECT_EQ (padFile (4), first.getFullPathName());
    EXPECT_EQ (padChild (4)[PadsTreeIds::padText].toString(), "first");
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (hasSound (i), i == 4) << "pad " << i + 1;
    EXPECT_EQ (settings.activePadIndex, 4);
    // The drop clears the highlight.
    EXPECT_EQ (grid->getDragOverPad(), -1);
    runMessageLoopFor (30);
    EXPECT_EQ (changes[grid.get()], 1);
    EXPECT_EQ (changes[&settings], 1);

    // An unreadable file warns, keeps the pad as it was and the active pad where it was.
    resetCounts();
    // One file has an audio extension and one a text extension. Both fail to read, each brings a
    // warning, and neither changes the pads or the active pad.
    dropAt ({ makeUnreadable ("broken.wav").getFullPathName() }, padCentre (4));
    dropAt ({ makeUnreadable ("notes.txt").getFullPathName() }, padCentre (11));
    EXPECT_EQ (dialogs.warnings.size(), 2);
    EXPECT_EQ (padFile (4), first.getFullPathName());
    EXPECT_FALSE (hasSound (11));
    EXPECT_EQ (settings.activePadIndex, 4);
    EXPECT_EQ (grid->getDragOverPad(), -1);
    runMessageLoopFor (30);
    // Failed drops send no change message from either broadcaster.
    EXPECT_EQ (changes[grid.get()], 0);
    EXPECT_EQ (changes[&settings], 0);

    // A drop between pads or beside the grid is ignored, and leaves no highlight.
    grid->fileDragMove ({ second.getFullPathName() }, (int) padCentre (1).x, (int) padCentre (1).y);
    // The drag highlighted the second pad, but the drop at x 100 lands in a gap. It is ignored and
    // still clears the highlight.
    grid->filesDropped ({ second.getFullPathName() }, 100, (int) padCentre (1).y);
    EXPECT_EQ (grid->getDragOverPad(), -1);
    // x 2 is in the margin at the grid's left edge.
    dropAt ({ second.getFullPathName() }, { 2.0f, 50.0f });
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (hasSound (i), i == 4) << "pad " << i + 1;
    EXPECT_EQ (dialogs.warnings.size(), 2);
    EXPECT_EQ (settings.activePadIndex, 4);
}

//==============================================================================
TEST_F (MidiPadsTest, EachTileShowsItsNotesNameSmallInTheBottomRightCorner)
{
    grid->setSize (800, 400); // cells of 200 x 100
    const auto isText = [this] (juce::Colour p) { return gui_test::sameColour (p, look.brightGrey, 60); };
    // The bottom-right region of a 200 x 100 tile, x 130 to 200 and y 60 to 100.
    const juce::Rectangle<int> corner (130, 60, 70, 40);

    // Notes 36 and 51, the defaults of pads 1 and 16, read C1 and D#2.
    EXPECT_EQ (grid->getNoteCornerText (0), "C1");
    EXPECT_EQ (grid->getNoteCornerText (15), "D#2");
    const auto onDefault = drawTile (0);
    gui_test::saveSnapshot (onDefault, "pad-note-name");

    // Small, as the choke group's mark is.
    int top = 100, bottom = -1;
    for (int y = corner.getY(); y < corner.getBottom(); ++y)
        for (int x = corner.getX(); x < corner.getRight(); ++x)
            if (isText (onDefault.getPixelAt (x, y)))
            {
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    ASSERT_GE (bottom, top) << "no note name bottom right";
    EXPECT_LT (bottom - top + 1, 20) << "the name is " << bottom - top + 1 << " pixels high";

    // A moved note changes the corner and nothing else; pads on one note show the same name.
    processor.setPadNote (0, 53);
    processor.setPadNote (5, 53);
    EXPECT_EQ (grid->getNoteCornerText (0), "F2");
    const auto moved = drawTile (0), other = drawTile (5);
    int changed = 0;
    // Outside the corner, the moved tile must match the default one. Inside it, the tile must
    // match the other pad on the same note, so equal notes draw equal corners.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
        {
            if (! corner.contains (x, y))
                ASSERT_EQ (moved.getPixelAt (x, y), onDefault.getPixelAt (x, y)) << x << ", " << y;
            else
            {
                changed += moved.getPixelAt (x, y) != onDefault.getPixelAt (x, y) ? 1 : 0;
                ASSERT_EQ (moved.getPixelAt (x, y), other.getPixelAt (x, y)) << x << ", " << y;
            }
        }
    // More than 10 changed pixels show the corner really changed.
    EXPECT_GT (changed, 10);

    // Beside every other mark of a tile, and the grid with moved notes for a person to look at.
    for (auto [pad, name] : { std::pair { 0, "Kick" }, { 1, "Kick 2" }, { 2, "Snare" }, { 6, "Hat closed" }, { 7, "Hat open" } })
        ASSERT_TRUE (processor.loadPadSample (pad, makeSample (juce::String (name) + ".wav").getFullPathName(), name));
    // A second sample goes onto the snare pad for the snapshot.
    ASSERT_TRUE (processor.addPadSample (2, makeSample ("Snare 2.wav")));
    processor.setPadChokeGroup (6, 1);
    processor.setPadChokeGroup (7, 1);
    // Includes several pads sharing note 36 and the extremes 0 and 127.
    for (auto [pad, note] : { std::pair { 0, 36 }, { 1, 36 }, { 2, 38 }, { 5, 36 }, { 6, 42 }, { 7, 46 }, { 12, 0 }, { 15, 127 } })
        processor.setPadNote (pad, note);

    grid->setSize (466, 444);
    gui_test::saveSnapshot (grid->createComponentSnapshot (grid->getLocalBounds()), "pad-grid-moved-notes");
    // The extremes read C-2 for 0 and G8 for 127.
    EXPECT_EQ (grid->getNoteCornerText (12), "C-2");
    EXPECT_EQ (grid->getNoteCornerText (15), "G8");
}

TEST_F (MidiPadsTest, PadsOnOneNoteAllLightWhenItArrivesAndAMovedPadFollowsItsNewNote)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    processor.prepareToPlay (44100.0, 64);
    // The third and tenth pads are both moved to note 60.
    processor.setPadNote (2, 60);
    processor.setPadNote (9, 60);
    runMessageLoopFor (100);

    // Paints the whole grid and lists every pad drawn down.
    const auto litPads = [this] {
        juce::Array<int> lit;
        grid->calls.clear();
        grid->createComponentSnapshot (grid->getLocalBounds());
        for (const auto& call : grid->calls)
            if (call.isDown)
                lit.add (call.pad);
        return lit;
    };
    const auto drawnDown = [this] (int pad) { const auto* call = grid->lastCallFor (pad); return call != nullptr && call->isDown; };

    // Pad 3's old note is nobody's now.
    sendBlock ({ juce::MidiMessage::noteOn (10, 38, (juce::uint8) 100) });
    EXPECT_EQ (litPads(), juce::Array<int>());

    // The timer repaints every pad on the note.
    grid->calls.clear();
    // Note 60 must light both pads that share it.
    sendBlock ({ juce::MidiMessage::noteOn (10, 60, (juce::uint8) 100) });
    EXPECT_TRUE (runMessageLoopUntil ([&] { return drawnDown (2) && drawnDown (9); }, 2000)) << "not every pad on the note lit";
    EXPECT_EQ (litPads(), juce::Array<int> ({ 2, 9 }));
    gui_test::saveSnapshot (grid->createComponentSnapshot (grid->getLocalBounds()), "pad-grid-shared-note-lit");

    // Pad 10 moved off the sounding note goes dark; when its new note sounds, it lights again.
    grid->calls.clear();
    // Moving the tenth pad off the sounding note 60 must darken it.
    processor.setPadNote (9, 61);
    EXPECT_TRUE (runMessageLoopUntil ([&] { const auto* call = grid->lastCallFor (9); return call != nullptr && ! call->isDown; }, 2000));
    runMessageLoopFor (100);
    grid->calls.clear();
    sendBlock ({ juce::MidiMessage::noteOn (10, 61, (juce::uint8) 100) });
    EXPECT_TRUE (runMessageLoopUntil ([&] { return drawnDown (9); }, 2000)) << "the moved pad stayed dark on its new note";

    // The note-off for 60 darkens the third pad; the tenth stays lit by 61.
    sendBlock ({ juce::MidiMessage::noteOff (10, 60) });
    EXPECT_TRUE (runMessageLoopUntil ([&] { const auto* call = grid->lastCallFor (2); return call != nullptr && ! call->isDown; }, 2000));
    EXPECT_EQ (litPads(), juce::Array<int> ({ 9 }));
}

TEST_F (MidiPadsTest, AClickSendsThePadsNoteAndItsNoteOffGoesWhereTheNoteOnWent)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    NoteRecorder recorder;
    processor.keyboardState.addListener (&recorder);
    // Drains the recorder into text such as "on 70, off 70" and leaves it empty for the next
    // check.
    const auto sent = [&] {
        juce::StringArray events;
        for (const auto& n : recorder.notes)
            events.add ((n.on ? "on " : "off ") + juce::String (n.note));
        recorder.notes.clear();
        return events.joinIntoString (", ");
    };

    // The note moves while the pad is held: the note-off still stops what sounds.
    processor.setPadNote (2, 70);
    grid->mouseDown (event (padCentre (2), left()));
    EXPECT_EQ (sent(), "on 70");
    // The note moves while the pad is held, yet the release sends the note-off for 70, the note
    // that went on.
    processor.setPadNote (2, 71);
    grid->mouseUp (event (padCentre (2)));
    EXPECT_EQ (sent(), "off 70");
    for (int note : { 70, 71 })
        EXPECT_FALSE (processor.keyboardState.isNoteOnForChannels (0xffff, note)) << note;

    // Two pads on one note are one key: the second pointer neither replays nor stops it.
    processor.setPadNote (0, 71);
    grid->updatePadUnderMouse (padCentre (0), true, 0);
    grid->updatePadUnderMouse (padCentre (2), true, 1);
    grid->updatePadUnderMouse (padCentre (2), false, 1);
    EXPECT_EQ (sent(), "on 71");
    grid->updatePadUnderMouse (padCentre (0), false, 0);
    EXPECT_EQ (sent(), "off 71");

    processor.keyboardState.removeListener (&recorder);
}

TEST_F (MidiPadsTest, TheMidiNoteBoxSetsThePadsNoteTypedOrSteppedAndKeepsWithin0To127)
{
    PluginHost::ignoreXErrors(); // the call-out is a window of its own
    settings.activePadIndex = 4;
    grid->setSize (466, 444);
    // Opens the note box for the active pad, index 4.
    grid->padMenuResult (MidiPadsComp::midiNoteItem);

    auto* box = dynamic_cast<MidiNoteBox*> (grid->getMidiNoteBox());
    ASSERT_NE (box, nullptr);
    // The fifth pad's default note is 40, E1.
    EXPECT_EQ (box->getNote(), 40);
    EXPECT_EQ (box->getNoteName(), "E1");

    juce::StringArray texts;
    for (auto* child : box->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            texts.add (label->getText());
    // The box's title names the pad by its one-based number.
    EXPECT_TRUE (texts.contains ("Pad 5 MIDI Note")) << texts.joinIntoString (", ");

    // The snapshot is drawn onto a blank image before saving.
    auto image = gui_test::blankImage (box->getWidth(), box->getHeight());
    {
        juce::Graphics g (image);
        g.drawImageAt (box->createComponentSnapshot (box->getLocalBounds()), 0, 0);
    }
    gui_test::saveSnapshot (image, "pad-midi-note-box");

    // Typed into the value box as a person types: its editor, then Return.
    const auto type = [box] (const juce::String& text) {
        return [box, text] {
            box->noteValue.showTextBox();
            for (auto* child : box->noteValue.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getCurrentTextEditor() != nullptr)
                {
                    label->getCurrentTextEditor()->setText (text, false);
                    label->hideEditor (false);
                    return;
                }
            FAIL() << "no editor for typing";
        };
    };
    // triggerClick posts the click as a message, so the loop must run before the note changes.
    const auto click = [] (juce::Button& button) {
        return [&button] { button.triggerClick(); runMessageLoopFor (20); };
    };

    struct Step { const char* what; std::function<void()> act; int note; const char* name; };
    // The steps run in order and each starts from the note the previous one left. Typed values
    // clamp to 127 and 0, steps at the ends stay put, and " d#1 " is trimmed and read as a note
    // name, giving 39.
    const Step steps[] {
        { "typed 53", type ("53"), 53, "F2" },
        { "up", click (box->upButton), 54, "F#2" },
        { "down", click (box->downButton), 53, "F2" },
        { "typed past the top", type ("200"), 127, "G8" },
        { "up at the top", click (box->upButton), 127, "G8" },
        { "typed below the bottom", type ("-5"), 0, "C-2" },
        { "down at the bottom", click (box->downButton), 0, "C-2" },
        { "typed as a name", type (" d#1 "), 39, "D#1" },
    };

    for (const auto& step : steps)
    {
        step.act();
        EXPECT_EQ (box->getNote(), step.note) << step.what;
        EXPECT_EQ (box->getNoteName(), step.name) << step.what;
        EXPECT_EQ (processor.getPadNote (4), step.note) << step.what;
        // The tree stores the note as text.
        EXPECT_EQ (padChild (4)[PadsTreeIds::note].toString(), juce::String (step.note)) << step.what;
    }
    // The fourth pad keeps its default 39.
    EXPECT_EQ (processor.getPadNote (3), 39) << "another pad moved";

    // A note that reaches the pad another way shows in the open box.
    processor.setPadNote (4, 60);
    EXPECT_EQ (box->getNote(), 60);
    EXPECT_EQ (box->getNoteName(), "C3");

    // The box goes with the grid.
    const juce::Component::SafePointer<juce::Component> callOut (box->getParentComponent());
    ASSERT_NE (callOut.getComponent(), nullptr);
    grid.reset();
    EXPECT_EQ (callOut.getComponent(), nullptr);
}

TEST_F (MidiPadsTest, ALearnTakesTheNextNoteThatComesInButNoneThatTheGridPlays)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    processor.prepareToPlay (44100.0, 64);
    // The grid needs focus to receive Escape while a learn waits.
    takeFocus();
    settings.activePadIndex = 3;
    // Starts a learn for the active pad, index 3.
    grid->padMenuResult (MidiPadsComp::learnNoteItem);
    ASSERT_EQ (processor.getNoteLearnPad(), 3);
    EXPECT_TRUE (grid->hasKeyboardFocus (false)) << "Escape would not reach the grid";

    // The waiting tile: a yellow ring and "Learn" in yellow where its note's name was.
    grid->setSize (800, 400);
    const auto isYellow = [this] (juce::Colour p) { return gui_test::sameColour (p, look.yellow, 60); };
    const auto waiting = drawTile (3);
    gui_test::saveSnapshot (waiting, "pad-learning");
    EXPECT_EQ (grid->getNoteCornerText (3), "Learn");
    // Pixels on the tile's top edge and left edge belong to the yellow ring.
    EXPECT_TRUE (isYellow (waiting.getPixelAt (100, 2))) << gui_test::describe (waiting.getPixelAt (100, 2));
    EXPECT_TRUE (isYellow (waiting.getPixelAt (2, 50)));
    EXPECT_GT (gui_test::countPixels (waiting, { 130, 60, 70, 40 }, isYellow), 10) << "no yellow word bottom right";
    // A tile that is not waiting shows no yellow anywhere.
    EXPECT_EQ (gui_test::countPixels (drawTile (2), isYellow), 0) << "another pad looks as if it waits";
    grid->setSize (400, 400);
    gui_test::saveSnapshot (grid->createComponentSnapshot (grid->getLocalBounds()), "pad-grid-learning");

    // A pad played on the grid meanwhile sounds, and is not taken.
    grid->mouseDown (event (padCentre (4), left()));
    sendBlock();
    grid->mouseUp (event (padCentre (4)));
    sendBlock();
    // Calling the timer directly applies any learned note now instead of waiting for a tick.
    grid->timerCallback();
    EXPECT_EQ (processor.getNoteLearnPad(), 3);
    EXPECT_EQ (processor.getPadNote (3), 39);

    // The host's next note is: the pad moves there at the next tick and shows its name.
    sendBlock ({ juce::MidiMessage::noteOn (10, 53, (juce::uint8) 90), juce::MidiMessage::noteOn (10, 57, (juce::uint8) 90) });
    grid->timerCallback();
    EXPECT_EQ (processor.getNoteLearnPad(), -1);
    EXPECT_EQ (processor.getPadNote (3), 53);
    EXPECT_EQ (padChild (3)[PadsTreeIds::note].toString(), "53");
    EXPECT_EQ (grid->getNoteCornerText (3), "F2");
    grid->setSize (800, 400);
    EXPECT_EQ (gui_test::countPixels (drawTile (3), isYellow), 0) << "the pad still looks as if it waits";

    // Later notes leave it there.
    sendBlock ({ juce::MidiMessage::noteOn (10, 62, (juce::uint8) 90) });
    grid->timerCallback();
    EXPECT_EQ (processor.getPadNote (3), 53);
}

TEST_F (MidiPadsTest, TheMenuTicksTheWaitingPadAndEscapeASecondClickOrTheItemAgainCancels)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    processor.prepareToPlay (44100.0, 64);
    takeFocus();
    NoteRecorder recorder;
    processor.keyboardState.addListener (&recorder);
    // Reports whether the Learn MIDI Note item is ticked in the pad's menu, and records a failure
    // if the item is missing.
    const auto learnTicked = [this] (int padIndex) {
        auto menu = grid->createPadMenu (padIndex);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == MidiPadsComp::learnNoteItem)
                return it.getItem().isTicked;
        ADD_FAILURE() << "no Learn MIDI Note item";
        return false;
    };

    // Escape as the window hands it on: to the component that has the keys, then up.
    const auto escapeToWindow = [this] { return window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)); };
    // A small button in the window can take the keys in the second case.
    juce::TextButton other;
    other.setBounds (0, 0, 5, 5);
    window->addAndMakeVisible (other);

    struct Case { const char* what; std::function<bool()> cancel; };
    const Case cases[] {
        { "Escape", [&] {
              EXPECT_TRUE (grid->hasKeyboardFocus (false));
              return escapeToWindow();
          } },
        { "Escape while another component has the keys", [&] {
              other.grabKeyboardFocus(); // as a window given its focus back hands it round
              EXPECT_TRUE (other.hasKeyboardFocus (false));
              return escapeToWindow();
          } },
        { "a second click", [&] {
              grid->mouseDown (event (padCentre (6), left()));
              grid->mouseUp (event (padCentre (6)));
              return true;
          } },
        { "the item again", [&] { grid->padMenuResult (MidiPadsComp::learnNoteItem); return true; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case starts a learn on the seventh pad, index 6.
        settings.activePadIndex = 6;
        grid->padMenuResult (MidiPadsComp::learnNoteItem);
        ASSERT_EQ (processor.getNoteLearnPad(), 6);
        EXPECT_TRUE (learnTicked (6));
        EXPECT_FALSE (learnTicked (5));

        recorder.notes.clear();
        EXPECT_TRUE (c.cancel());
        EXPECT_EQ (processor.getNoteLearnPad(), -1);
        EXPECT_FALSE (learnTicked (6));
        // The cancelling click must not play the pad.
        EXPECT_TRUE (recorder.notes.empty()) << "the cancelling click played the pad";
        // The corner goes back from "Learn" to the pad's own note name, F#1 for 42.
        EXPECT_EQ (grid->getNoteCornerText (6), "F#1");

        // A host note after the cancel must leave the pad at 42. The note-off then clears the
        // keyboard state for the next case.
        sendBlock ({ juce::MidiMessage::noteOn (10, 53, (juce::uint8) 90) });
        grid->timerCallback();
        EXPECT_EQ (processor.getPadNote (6), 42);
        sendBlock ({ juce::MidiMessage::noteOff (10, 53) });
    }

    // Escape with no pad waiting is not the grid's: it passes on.
    EXPECT_FALSE (grid->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (escapeToWindow());

    // Another pad's learn takes over the wait; a click on a pad that does not wait plays it.
    grid->padMenuResult (MidiPadsComp::learnNoteItem);
    settings.activePadIndex = 8;
    grid->padMenuResult (MidiPadsComp::learnNoteItem);
    EXPECT_EQ (processor.getNoteLearnPad(), 8);
    EXPECT_FALSE (learnTicked (6));
    EXPECT_TRUE (learnTicked (8));
    recorder.notes.clear();
    // A click on a pad that is not waiting plays it, note-on and note-off, and leaves the ninth
    // pad waiting.
    grid->mouseDown (event (padCentre (6), left()));
    grid->mouseUp (event (padCentre (6)));
    EXPECT_EQ (recorder.notes.size(), 2u);
    EXPECT_EQ (processor.getNoteLearnPad(), 8);

    processor.keyboardState.removeListener (&recorder);
}

TEST_F (MidiPadsTest, TheGridGoingCancelsTheLearnItStartedOnly)
{
    // The active pad defaults to 0, so the grid starts a learn for the first pad.
    grid->padMenuResult (MidiPadsComp::learnNoteItem);
    ASSERT_EQ (processor.getNoteLearnPad(), 0);
    // Destroying the grid cancels the learn it started.
    grid.reset();
    EXPECT_EQ (processor.getNoteLearnPad(), -1);

    // One started elsewhere is not the grid's to cancel.
    grid = std::make_unique<RecordingPads> (processor, processor.parameters, look, infoLabel);
    processor.startNoteLearn (4);
    grid.reset();
    EXPECT_EQ (processor.getNoteLearnPad(), 4);
    // Cancels the learn so the processor is left without one.
    processor.cancelNoteLearn();
}

TEST_F (MidiPadsTest, ThePadMenuWithItsNoteItemsForAPersonToLookAt)
{
    if (! showInWindow())
        GTEST_SKIP() << "needs an X display";

    ASSERT_TRUE (processor.loadPadSample (5, makeSample ("Tom.wav").getFullPathName(), "Tom"));
    // The learn makes the Learn item ticked in the saved menu snapshot.
    processor.startNoteLearn (5);

    auto& desktop = juce::Desktop::getInstance();
    // Returns the first desktop component named "menu" that is showing, or null.
    const auto findMenu = [&desktop]() -> juce::Component* {
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isShowing())
                return c;
        return nullptr;
    };

    // A menu closes at once in a program that has no window in focus.
    takeFocus();
    grid->showPadMenu (5);
    juce::Component* menu = nullptr;
    // Waits up to 2 s; the lambda stores the found menu as it checks.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return (menu = findMenu()) != nullptr; }, 2000));
    gui_test::saveSnapshot (menu->createComponentSnapshot (menu->getLocalBounds()), "pad-menu");
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoopFor (50);
    // Cancels the learn started above, leaving the processor without one.
    processor.cancelNoteLearn();
}
