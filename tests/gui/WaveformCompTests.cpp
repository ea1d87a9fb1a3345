/*
 * Tests the pad sample panel (WaveformComp) inside a fixture that builds a processor, a look, an
 * info label and a pad grid as members, and creates the panel only when a test calls openPanel,
 * after loading samples and setting parameters. The tests cover layout at 60, 100 and 200 %;
 * binding the controls to whichever pad the grid selects without writing any parameter; keeping
 * the start marker at or before the end; reset gestures; what an empty, missing or loaded pad
 * shows; renaming; stepping through a sample's folder; file drops; restores and kit loads; the
 * panel's hold on the sound it shows; and the painting, caching and partial repainting of the
 * waveform picture. Dialogs are scripted, so warnings are collected in dialogs.warnings instead of
 * shown.
 */
#include <gtest/gtest.h>

#include "GuiTestHelpers.h"
#include "editor/InfoLabelButton.h"
#include "plugin/BatterixAudioProcessor.h"
#include "look/ALookAndFeel.h"
#include "pads/MidiPadsComp.h"
#include "pads/WaveformComp.h"
#include "state/PadsTree.h"
#include "state/UserDialogs.h"
#include "support/TestSupport.h"
#include "tools/host/PluginHost.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

using testing_support::runMessageLoopFor;
using testing_support::runMessageLoopUntil;

namespace
{
    // Every sample written here uses this rate, so 22050 samples last half a second and 441000
    // samples last ten.
    constexpr double testRate = 44100.0;

    // Panel sizes on the editor page at 100 %, 60 % and 200 %.
    constexpr int panelWidth100 = 714, panelHeight100 = 452;
    // Roughly 60 % of the 100 % size (714 × 0.6 = 428.4), rounded to whole pixels.
    constexpr int panelWidth60 = 428, panelHeight60 = 270;
    // Twice the 100 % size.
    constexpr int panelWidth200 = 1428, panelHeight200 = 906;

    // build/artefacts/panel beside the test program's bin folder: the pictures are
    // kept with the build.
    juce::File artefactFolder()
    {
        // Two levels up from the executable's path, which the comment above places beside bin, and
        // then into artefacts/panel.
        auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getParentDirectory().getParentDirectory().getChildFile ("artefacts/panel");
        // createDirectory succeeds if the folder already exists, so each render can call this
        // helper again.
        folder.createDirectory();
        return folder;
    }

    // Members are declared in order of dependence: the scripted dialogs come before the processor,
    // and the grid needs the processor, look and label. The panel, created last, refers to all of
    // them.
    class WaveformCompTest : public ::testing::Test
    {
    protected:
        // The grid gets a size without being shown; the panel is then laid out independently of
        // it.
        WaveformCompTest()
        {
            grid.setBounds (0, 0, 466, 444);
        }

        // The panel is destroyed before any member it refers to, so it can unregister from the
        // grid, settings and tree while they still exist.
        ~WaveformCompTest() override
        {
            panel.reset();
        }

        // The size defaults to the 100 % panel. Calling this again replaces the panel, whose old
        // instance unregisters as it goes.
        void openPanel (int width = panelWidth100, int height = panelHeight100)
        {
            // The panel reads the active pad from the processor's settings while it is built, so
            // tests set activePadIndex before calling this.
            panel = std::make_unique<WaveformComp> (processor, look, grid, infoLabel);
            panel->setLookAndFeel (&look); // the editor's look, which the panel inherits there
            panel->setBounds (0, 0, width, height);
        }

        // The default generator is a sine of amplitude 0.8 decaying with a time constant of 4000
        // samples; 22050 samples last half a second at testRate. The same generator fills every
        // channel unless another one is given.
        juce::File writeSample (const juce::String& name, int numChannels = 1,
                                const std::function<float (int, int)>& generator = {}, int numSamples = 22050)
        {
            // The file goes in the fixture's temporary folder, so writing the same name twice
            // overwrites it.
            const auto file = temp / name;
            testing_support::writeWav (file, testing_support::makeBuffer (numChannels, numSamples,
                generator ? generator : [] (int, int i) { return 0.8f * std::exp (-(float) i / 4000.0f) * std::sin ((float) i * 0.05f); }),
                testRate);
            return file;
        }

        // Plain text under an audio name, for the paths that must reject a file they cannot read.
        juce::File writeUnreadable (const juce::String& name)
        {
            const auto file = temp / name;
            file.replaceWithText ("not audio at all");
            return file;
        }

        // Loads through the processor as the rest of the program does, taking the file name
        // without its extension as the pad's name.
        bool load (int padIndex, const juce::File& file)
        {
            return processor.loadPadSample (padIndex, file.getFullPathName(), file.getFileNameWithoutExtension());
        }

        // Looks a parameter up by the pad's parameter ID; the dereference assumes the ID exists.
        juce::RangedAudioParameter& parameter (PadParameter kind, int padIndex)
        {
            return *processor.parameters.getParameter (padParameterId (kind, padIndex));
        }

        // Returns the plain value, such as 0.6 for a marker or 5 for output 6, not the normalised
        // 0 to 1 value the host sees.
        float value (PadParameter kind, int padIndex)
        {
            auto& p = parameter (kind, padIndex);
            return p.convertFrom0to1 (p.getValue());
        }

        // Converts to the normalised range and notifies the host, as an automation change would.
        void setValue (PadParameter kind, int padIndex, float newValue)
        {
            auto& p = parameter (kind, padIndex);
            p.setValueNotifyingHost (p.convertTo0to1 (newValue));
        }

        // Normalised values in the processor's parameter order; changedSince relies on that order
        // staying the same.
        std::vector<float> allParameterValues()
        {
            std::vector<float> values;
            for (auto* p : processor.getParameters())
                values.push_back (p->getValue());
            return values;
        }

        // The identifiers of the parameters whose values differ from a snapshot.
        juce::StringArray changedSince (const std::vector<float>& before)
        {
            // Compares normalised values exactly, so even a write that rounds a value away from
            // where it was counts as a change.
            juce::StringArray changed;
            const auto& params = processor.getParameters();
            // Parameters without an ID could never be named, so they are skipped even when they
            // differ.
            for (int i = 0; i < params.size(); ++i)
                if (params[i]->getValue() != before[(size_t) i])
                    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]))
                        changed.add (withId->getParameterID());
            return changed;
        }

        // As a click in the grid does it; returns once the panel shows the pad.
        void selectPad (int padIndex)
        {
            // The grid tells the panel about the selection through a message, so the helper waits
            // until the panel reports the new pad.
            grid.selectPad (padIndex);
            ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getCurrentPad() == padIndex; }));
            // The extra 30 ms let any asynchronous parameter writes caused by the binding land, so
            // the checks after it can see them.
            runMessageLoopFor (30); // and anything the binding may have set off
        }

        // The waveform summary fills in the background; picture and draw-count tests wait for it
        // so that later paints do not differ only because it has grown.
        void waitForWaveform()
        {
            // With no sound shown there is nothing to wait for, and the helper fails at once.
            ASSERT_NE (panel->getCurrentSound(), nullptr);
            ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getCurrentSound()->waveform.isFullyLoaded(); }));
            runMessageLoopFor (20);
        }

        // Reads the path stored in the pad tree, which changes only when a load succeeds.
        juce::String padFile (int padIndex)
        {
            return getPadChild (processor.padsTree, padIndex)[PadsTreeIds::padFile].toString();
        }

        // The panel as it looks on the page, saved for a person to look at.
        juce::Image render (const juce::String& name)
        {
            // The snapshot can hold translucent pixels.
            const auto snapshot = panel->createComponentSnapshot (panel->getLocalBounds());
            // Drawing the snapshot over the page's background grey makes each pixel the colour a
            // person would see, which is what the colour checks compare against.
            auto image = gui_test::blankImage (snapshot.getWidth(), snapshot.getHeight(), look.backgroundGrey);
            {
                juce::Graphics g (image);
                g.drawImageAt (snapshot, 0, 0);
            }
            gui_test::saveSnapshot (image, name);
            gui_test::writePng (image, artefactFolder().getChildFile (name + ".png"));
            return image;
        }

        // Builds a left-button press with Ctrl held at the component's centre. It is sent straight
        // to the control, with the press time equal to the event time.
        static juce::MouseEvent ctrlClick (juce::Component& component)
        {
            const auto centre = component.getLocalBounds().getCentre().toFloat();
            const auto now = juce::Time::getCurrentTime();
            // Both flags are set, as a real press reports the button together with the held key.
            const juce::ModifierKeys mods (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
            return { juce::Desktop::getInstance().getMainMouseSource(), centre, mods,
                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                     juce::MouseInputSource::defaultTiltY, &component, &component, now, centre, now, 1, false };
        }

        // Returns the text the field would show for its current value, such as "60.00" for 0.6.
        juce::String shownText (juce::Slider& slider) { return slider.getTextFromValue (slider.getValue()); }

        // The temporary folder is declared first, so it is removed only after everything that may
        // still refer to its files.
        testing_support::TempFolder temp;
        ScriptedUserDialogs dialogs;
        ScopedUserDialogs scopedDialogs { dialogs };
        BatterixAudioProcessor processor;
        // A reference into the processor, so writes to it are what the panel and grid read.
        Settings& settings { processor.settings };
        ALookAndFeel look;
        InfoLabelButton infoLabel { processor, look };
        MidiPadsComp grid { processor, processor.parameters, look, infoLabel };
        // Null until openPanel, so a test can prepare the processor before the panel reads it.
        std::unique_ptr<WaveformComp> panel;
    };

    // One row of an expected-layout table: a name for failure messages, the component, and its
    // exact bounds.
    struct Placed
    {
        const char* what;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };

    // Compares exact bounds and prints the real ones on a mismatch, so a changed layout can be
    // read off the failure output.
    void expectPlaced (std::initializer_list<Placed> table)
    {
        for (const auto& item : table)
            EXPECT_EQ (item.component->getBounds(), item.bounds) << item.what << ": " << item.component->getBounds().toString();
    }
}

//==============================================================================
TEST_F (WaveformCompTest, LayoutOfThe714By452PanelIsTheWorkedExample)
{
    // 714 × 452 is the panel at 100 %.
    openPanel (panelWidth100, panelHeight100);
    auto& p = *panel;

    // The upper part takes 348 of the 452 pixels; the knob row below starts at 358.
    EXPECT_EQ (p.getPanelBounds(), juce::Rectangle<int> (0, 0, 714, 348));
    EXPECT_EQ (p.getWaveformBounds(), juce::Rectangle<int> (0, 55, 714, 238));
    // Both heights equal 7 % of the upper part: 348 × 0.07 = 24.36.
    EXPECT_NEAR (p.getFontHeight(), 24.36f, 1.0e-4f);
    EXPECT_NEAR (p.padTitleLabel.getFont().getHeight(), 24.36f, 1.0e-4f);
    EXPECT_NEAR (p.padNameLabel.getFont().getHeight(), 24.36f, 1.0e-4f);

    // The top row fits 15 %, 5 % and 10 % truncated: 714 × 0.15 = 107.1 gives the title 107, 714 ×
    // 0.05 = 35.7 gives each arrow 35, and 348 × 0.1 = 34.8 gives the height 34. The name takes
    // the remaining 714 − 107 − 70 = 537.
    expectPlaced ({
        { "title", &p.padTitleLabel, { 0, 0, 107, 34 } },
        { "name", &p.padNameLabel, { 107, 0, 537, 34 } },
        { "prev", &p.prevButton, { 644, 0, 35, 34 } },
        { "next", &p.nextButton, { 679, 0, 35, 34 } },
        { "start marker", &p.sampleStartSlider, { 0, 34, 714, 278 } },
        { "end marker", &p.sampleEndSlider, { 0, 34, 714, 278 } },
        { "mute", &p.muteButton, { 25, 374, 60, 26 } },
        { "solo", &p.soloButton, { 87, 374, 60, 26 } },
        { "output", &p.outputBox, { 25, 409, 122, 26 } },
        { "volume", &p.volumeKnob, { 182, 358, 74, 94 } },
        { "pan", &p.panKnob, { 256, 358, 74, 94 } },
        { "pitch", &p.pitchKnob, { 330, 358, 74, 94 } },
        { "low-pass", &p.lowPassKnob, { 435, 358, 74, 94 } },
        { "high-pass", &p.highPassKnob, { 509, 358, 74, 94 } },
        { "velocity", &p.velocityKnob, { 613, 358, 74, 94 } },
    });

    // The value row: 13 cells of 54 from x = 6; the fifth and the last stay empty.
    const std::pair<int, juce::Component*> cells[] {
        { 0, &p.startLabel }, { 1, &p.sampleStartValue }, { 2, &p.endLabel }, { 3, &p.sampleEndValue },
        { 5, &p.envButton }, { 6, &p.attackLabel }, { 7, &p.attackValue }, { 8, &p.holdLabel },
        { 9, &p.holdValue }, { 10, &p.decayLabel }, { 11, &p.decayValue },
    };

    // 6 + 13 × 54 + 6 = 714, so the row has equal 6-pixel margins; cell 11 starts at 6 + 54 × 11 =
    // 600.
    for (const auto& [cell, component] : cells)
        EXPECT_EQ (component->getBounds(), juce::Rectangle<int> (6 + 54 * cell, 318, 54, 24)) << "cell " << cell;

    // The marker sliders are exempt because they span the whole waveform area.
    for (auto* child : p.getChildren())
        for (const int emptyCell : { 4, 12 })
            EXPECT_FALSE (child->getBounds().intersects (juce::Rectangle<int> (6 + 54 * emptyCell, 318, 54, 24)) && child != &p.sampleStartSlider
                          && child != &p.sampleEndSlider)
                << "something in empty cell " << emptyCell << ": " << child->getBounds().toString();
}

// At 428 × 270 the same rules give 207 for the upper part and 207 × 0.07 = 14.49 for the font.
TEST_F (WaveformCompTest, LayoutOfThe60PercentPanel)
{
    openPanel (panelWidth60, panelHeight60);
    auto& p = *panel;

    // The waveform area starts at 33 and is 141 high.
    EXPECT_EQ (p.getPanelBounds(), juce::Rectangle<int> (0, 0, 428, 207));
    EXPECT_EQ (p.getWaveformBounds(), juce::Rectangle<int> (0, 33, 428, 141));
    // 207 × 0.07 = 14.49.
    EXPECT_NEAR (p.getFontHeight(), 14.49f, 1.0e-4f);

    // 428 × 0.15 = 64.2 gives the title 64, 428 × 0.05 = 21.4 gives each arrow 21, and 207 × 0.1 =
    // 20.7 gives the row 20. The name takes 428 − 64 − 42 = 322.
    expectPlaced ({
        { "title", &p.padTitleLabel, { 0, 0, 64, 20 } },
        { "name", &p.padNameLabel, { 64, 0, 322, 20 } },
        { "prev", &p.prevButton, { 386, 0, 21, 20 } },
        { "next", &p.nextButton, { 407, 0, 21, 20 } },
        { "start marker", &p.sampleStartSlider, { 0, 20, 428, 165 } },
        { "end marker", &p.sampleEndSlider, { 0, 20, 428, 165 } },
        { "mute", &p.muteButton, { 15, 223, 35, 14 } },
        { "solo", &p.soloButton, { 52, 223, 35, 14 } },
        { "output", &p.outputBox, { 15, 243, 72, 14 } },
        { "volume", &p.volumeKnob, { 108, 214, 44, 56 } },
        { "pan", &p.panKnob, { 152, 214, 44, 56 } },
        { "pitch", &p.pitchKnob, { 196, 214, 44, 56 } },
        { "low-pass", &p.lowPassKnob, { 259, 214, 44, 56 } },
        { "high-pass", &p.highPassKnob, { 303, 214, 44, 56 } },
        { "velocity", &p.velocityKnob, { 365, 214, 44, 56 } },
    });

    // 420 pixels in 13 cells: each 32 or 33 wide, together covering the row from x = 4.
    const juce::Component* row[] { &p.startLabel, &p.sampleStartValue, &p.endLabel, &p.sampleEndValue, nullptr,
                                   &p.envButton, &p.attackLabel, &p.attackValue, &p.holdLabel, &p.holdValue,
                                   &p.decayLabel, &p.decayValue };
    // Only the first 12 cells are checked, since cell 12 stays empty; the null entry is cell 4.
    for (int cell = 0; cell < 12; ++cell)
    {
        // Cell 4 has no component, so there is nothing to place there.
        if (row[cell] == nullptr)
            continue;
        const auto b = row[cell]->getBounds();
        // The cells are fractional, 420 / 13 ≈ 32.3 wide: cell 1, for example, should start near 4
        // + 32.3 = 36.3, so one pixel of rounding is allowed at each edge.
        EXPECT_NEAR (b.getX(), 4.0 + 420.0 * cell / 13.0, 1.0) << "cell " << cell;
        EXPECT_NEAR (b.getRight(), 4.0 + 420.0 * (cell + 1) / 13.0, 1.0) << "cell " << cell;
        // The row's top and height are whole numbers at this size and are compared exactly.
        EXPECT_EQ (b.getY(), 189) << "cell " << cell;
        EXPECT_EQ (b.getHeight(), 14) << "cell " << cell;
    }
}

// Layout must never give a child a negative size, even when the panel is too small for its parts,
// and painting must still run.
TEST_F (WaveformCompTest, TinyAndEmptySizesLayOutWithoutNegativeSizes)
{
    // Opening at zero size runs the first layout with nothing to share out.
    openPanel (0, 0);
    // The cases are empty, a single pixel, tall and narrow, and wide and flat.
    for (const juce::Rectangle<int> size : { juce::Rectangle<int> (0, 0), { 1, 1 }, { 3, 200 }, { 300, 5 } })
    {
        // setSize runs the layout again for each case.
        panel->setSize (size.getWidth(), size.getHeight());
        for (auto* child : panel->getChildren())
        {
            EXPECT_GE (child->getWidth(), 0) << size.toString();
            EXPECT_GE (child->getHeight(), 0) << size.toString();
        }
        EXPECT_GE (panel->getWaveformBounds().getHeight(), 0);
        // The snapshot area is at least 1 × 1 so an image can be made; the call checks only that
        // painting at this size completes.
        panel->createComponentSnapshot (panel->getLocalBounds().withSize (juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight())));
    }
}

//==============================================================================
TEST_F (WaveformCompTest, OpeningChangesNoParameterAndShowsThePadsOwnValues)
{
    // Pad 3 is loaded and given non-default values before the panel exists, so opening must show
    // them and not overwrite them.
    ASSERT_TRUE (load (3, writeSample ("kick.wav")));
    setValue (PadParameter::outChannel, 3, 5.0f);     // "Output: 6"
    setValue (PadParameter::sampleStart, 3, 0.6f);    // after where a fresh end marker stands
    setValue (PadParameter::sampleEnd, 3, 0.9f);
    setValue (PadParameter::volume, 3, 1.5f);
    setValue (PadParameter::isEnvAHD, 3, 1.0f);
    setValue (PadParameter::attack, 3, 0.25f);
    // The panel reads this when it is built and binds to pad 3.
    settings.activePadIndex = 3;

    // The snapshot is taken before opening, so any parameter the panel writes while binding shows
    // up in changedSince.
    const auto before = allParameterValues();
    openPanel();
    // Lets any asynchronous write caused by opening land before the comparison.
    runMessageLoopFor (50);

    // The message lists the IDs of any parameters that changed.
    EXPECT_TRUE (changedSince (before).isEmpty()) << changedSince (before).joinIntoString (", ");
    EXPECT_EQ (panel->getCurrentPad(), 3);
    EXPECT_EQ (panel->padTitleLabel.getText(), "PAD 4");
    EXPECT_EQ (panel->padNameLabel.getText(), "kick");
    // Combo IDs start at 1 for channel 0, so channel 5 is ID 6.
    EXPECT_EQ (panel->outputBox.getSelectedId(), 6);
    EXPECT_EQ (panel->outputBox.getText(), "Output: 6");
    EXPECT_EQ (panel->outputBox.getNumItems(), 16);
    EXPECT_EQ (panel->outputBox.getItemText (0), "Output: 1");
    EXPECT_EQ (panel->outputBox.getItemText (15), "Output: 16");
    EXPECT_NEAR (panel->sampleStartSlider.getValue(), 0.6, 1.0e-6);
    EXPECT_NEAR (panel->sampleEndSlider.getValue(), 0.9, 1.0e-6);
    // The fields show the fraction times 100 with two decimals.
    EXPECT_EQ (shownText (panel->sampleStartValue), "60.00");
    EXPECT_EQ (shownText (panel->sampleEndValue), "90.00");
    EXPECT_DOUBLE_EQ (panel->volumeKnob.getValue(), 1.5);
    EXPECT_TRUE (panel->envButton.getToggleState());
    EXPECT_TRUE (panel->attackValue.isEnabled());

    // The only report made by opening is the envelope switch's.
    EXPECT_EQ (infoLabel.getFuncLabel().getText(), "AHD Envelope");
    EXPECT_EQ (infoLabel.getValueLabel().getText(), "ON");

    // Choosing an output is written to the pad's parameter.
    panel->outputBox.setSelectedId (12, juce::sendNotificationSync);
    // ID 12 is stored as channel 11 and reported as "12".
    EXPECT_EQ (value (PadParameter::outChannel, 3), 11.0f);
    EXPECT_EQ (infoLabel.getFuncLabel().getText(), "Output Channel");
    EXPECT_EQ (infoLabel.getValueLabel().getText(), "12");
}

// Pad index 4 is titled "PAD 5" in the panel, while its parameter IDs end in 4, such as "Vol4".
// After the selection, each control must write only its own parameter of that pad.
TEST_F (WaveformCompTest, AfterSelectingPad5TheVolumeKnobMovesOnlyVol4)
{
    // Pad 0 is loaded too, so a control still bound to it would have something to change.
    for (int pad : { 0, 4 })
        ASSERT_TRUE (load (pad, writeSample ("s" + juce::String (pad) + ".wav")));

    // The panel opens on the active pad, 0, and then moves to 4 through the grid.
    openPanel();
    selectPad (4);
    EXPECT_EQ (panel->padTitleLabel.getText(), "PAD 5");

    // The parameters' normalised values before the volume knob is moved.
    const auto before = allParameterValues();
    // A synchronous notification writes the parameter inside the call; the loop that follows
    // catches anything posted afterwards.
    panel->volumeKnob.setValue (0.4, juce::sendNotificationSync);
    runMessageLoopFor (30);

    // Exactly one ID may change.
    EXPECT_EQ (changedSince (before), juce::StringArray ("Vol4"));
    EXPECT_FLOAT_EQ (value (PadParameter::volume, 4), 0.4f);
    EXPECT_EQ (infoLabel.getObjectLabel().getText(), "PAD 5");
    EXPECT_EQ (infoLabel.getFuncLabel().getText(), "Volume");
    // 0.4 is reported as a percentage with two decimals.
    EXPECT_EQ (infoLabel.getValueLabel().getText(), "40.00");

    // Every control of the panel is attached to pad 5's parameter of its name.
    const std::pair<juce::Component*, PadParameter> controls[] {
        { &panel->sampleStartSlider, PadParameter::sampleStart }, { &panel->sampleEndSlider, PadParameter::sampleEnd },
        { &panel->attackValue, PadParameter::attack }, { &panel->holdValue, PadParameter::hold },
        { &panel->decayValue, PadParameter::decay }, { &panel->muteButton, PadParameter::isMute },
        { &panel->soloButton, PadParameter::isSolo }, { &panel->envButton, PadParameter::isEnvAHD },
        { &panel->outputBox, PadParameter::outChannel }, { &panel->panKnob, PadParameter::pan },
        { &panel->pitchKnob, PadParameter::pitch }, { &panel->lowPassKnob, PadParameter::lowPass },
        { &panel->highPassKnob, PadParameter::highPass }, { &panel->velocityKnob, PadParameter::velToAmp },
    };

    // Each control is moved in its own way, and exactly its own parameter of pad 4 must change.
    for (const auto& [control, kind] : controls)
    {
        const auto snapshot = allParameterValues();
        // Sliders go to 30 % of their range, so the new value differs from any value at either end
        // of the range.
        if (auto* slider = dynamic_cast<juce::Slider*> (control))
            slider->setValue (slider->getMinimum() + 0.3 * (slider->getMaximum() - slider->getMinimum()), juce::sendNotificationSync);
        else if (auto* button = dynamic_cast<juce::Button*> (control))
            button->triggerClick();
        else if (auto* box = dynamic_cast<juce::ComboBox*> (control))
            box->setSelectedId (9);
        // A button's triggerClick and a combo's setSelectedId with no notification argument both
        // act asynchronously in JUCE, so the loop must run before the check.
        runMessageLoopFor (30);

        // The expected ID is built the same way as the processor builds it, here for pad index 4.
        EXPECT_EQ (changedSince (snapshot), juce::StringArray (padParameterId (kind, 4))) << control->getName();
    }
}

// Binding to a pad must only read its parameters. Many switches, including one to an empty pad,
// must leave every value as it was and show each pad's own values.
TEST_F (WaveformCompTest, SwitchingPadsBackAndForthChangesNoParameter)
{
    struct Range { float start, end; };
    // Pad 3's start lies after its end, so the panel must show the values as they are and not put
    // them in order.
    const Range ranges[] { { 0.2f, 0.4f }, { 0.6f, 0.9f }, { 0.1f, 0.15f }, { 0.7f, 0.3f } }; // the last pad's markers are crossed

    // Each pad gets its own markers, its own output (0, 3, 6 and 9) and an envelope that is off
    // for even pads and on for odd ones.
    for (int pad = 0; pad < 4; ++pad)
    {
        ASSERT_TRUE (load (pad, writeSample ("s" + juce::String (pad) + ".wav")));
        setValue (PadParameter::sampleStart, pad, ranges[pad].start);
        setValue (PadParameter::sampleEnd, pad, ranges[pad].end);
        // The plain channel number; the box shows it plus one.
        setValue (PadParameter::outChannel, pad, (float) (pad * 3));
        setValue (PadParameter::isEnvAHD, pad, (float) (pad % 2));
    }

    // The panel opens on pad 0, the default active pad.
    openPanel();
    // Taken after opening, so the switches are judged only against what was set before any switch.
    const auto before = allParameterValues();

    // Pad 5 was never loaded, so the list includes a switch to an empty pad.
    for (const int pad : { 1, 0, 1, 2, 1, 3, 0, 3, 2, 5, 1, 0 })
    {
        selectPad (pad);
        // Checked after each switch, so the message names the pad whose binding changed a value.
        EXPECT_TRUE (changedSince (before).isEmpty()) << "pad " << pad << ": " << changedSince (before).joinIntoString (", ");

        EXPECT_EQ (panel->padTitleLabel.getText(), "PAD " + juce::String (pad + 1));
        EXPECT_FLOAT_EQ ((float) panel->sampleStartSlider.getValue(), value (PadParameter::sampleStart, pad)) << pad;
        EXPECT_FLOAT_EQ ((float) panel->sampleEndSlider.getValue(), value (PadParameter::sampleEnd, pad)) << pad;
        // The fields show the stored fraction times 100 with two decimals, the same text
        // juce::String makes here.
        EXPECT_EQ (shownText (panel->sampleStartValue), juce::String (value (PadParameter::sampleStart, pad) * 100.0, 2)) << pad;
        EXPECT_EQ (shownText (panel->sampleEndValue), juce::String (value (PadParameter::sampleEnd, pad) * 100.0, 2)) << pad;
        // A plain channel of 6 must show as ID 7.
        EXPECT_EQ (panel->outputBox.getSelectedId(), (int) value (PadParameter::outChannel, pad) + 1) << pad;
        EXPECT_EQ (panel->envButton.getToggleState(), value (PadParameter::isEnvAHD, pad) > 0.5f) << pad;
    }

    // The binding made no report of its own: the last one is still the envelope switch's.
    EXPECT_EQ (infoLabel.getFuncLabel().getText(), "AHD Envelope");
}

// Moving a marker or a field so that the start would pass the end stops it at the other one, and
// the parameters follow. A value set by the host is shown unchanged.
TEST_F (WaveformCompTest, StartNeverStaysAfterEnd)
{
    ASSERT_TRUE (load (0, writeSample ("kick.wav")));
    setValue (PadParameter::sampleStart, 0, 0.2f);
    setValue (PadParameter::sampleEnd, 0, 0.5f);
    openPanel();
    auto& p = *panel;

    // A scripted step: which slider to move, where to, and the start and end expected afterwards.
    struct Step
    {
        const char* what;
        juce::Slider* slider;
        double moveTo;
        float start, end;
    };
    // Traced: a start moved to 0.8 past an end of 0.5 stops at 0.5; an end moved to 0.05 before a
    // start of 0.1 stops at 0.1; a start field moved to 0.95 past an end of 0.9 stops at 0.9. Each
    // step starts from the previous one's result.
    const Step steps[] {
        { "start marker past the end", &p.sampleStartSlider, 0.8, 0.5f, 0.5f },
        { "start marker back", &p.sampleStartSlider, 0.1, 0.1f, 0.5f },
        { "end marker before the start", &p.sampleEndSlider, 0.05, 0.1f, 0.1f },
        { "end field to 90 %", &p.sampleEndValue, 0.9, 0.1f, 0.9f },
        { "start field past the end", &p.sampleStartValue, 0.95, 0.9f, 0.9f },
        { "start field to 12.5 %", &p.sampleStartValue, 0.125, 0.125f, 0.9f },
        { "end field before the start", &p.sampleEndValue, 0.0, 0.125f, 0.125f },
    };

    // The markers and the fields are sliders on the same 0 to 1 scale, so every step is a setValue
    // followed by the same checks on both.
    for (const auto& step : steps)
    {
        {
            // A user's move of a marker comes wrapped in drag notifications (mouse, wheel).
            std::unique_ptr<juce::Slider::ScopedDragNotification> drag;
            // The fields are moved without drag notifications, as a typed value would be.
            if (step.slider == &p.sampleStartSlider || step.slider == &p.sampleEndSlider)
                drag = std::make_unique<juce::Slider::ScopedDragNotification> (*step.slider);
            step.slider->setValue (step.moveTo, juce::sendNotificationSync);
        }
        // Lets any asynchronous writes from the step land before the parameters are compared.
        runMessageLoopFor (30);

        EXPECT_FLOAT_EQ (value (PadParameter::sampleStart, 0), step.start) << step.what;
        EXPECT_FLOAT_EQ (value (PadParameter::sampleEnd, 0), step.end) << step.what;
        EXPECT_FLOAT_EQ ((float) p.sampleStartSlider.getValue(), step.start) << step.what;
        EXPECT_FLOAT_EQ ((float) p.sampleEndSlider.getValue(), step.end) << step.what;
        EXPECT_EQ (shownText (p.sampleStartValue), juce::String (step.start * 100.0, 2)) << step.what;
        EXPECT_EQ (shownText (p.sampleEndValue), juce::String (step.end * 100.0, 2)) << step.what;
    }

    // The last step leaves the start at 0.125, which the field shows as "12.50".
    EXPECT_EQ (shownText (p.sampleStartValue), "12.50");
    // The report comes from the last control touched, the end field.
    EXPECT_EQ (infoLabel.getFuncLabel().getText(), "Sample End");

    // The mouse: pressing the start marker and dragging it far right stops it at the end.
    setValue (PadParameter::sampleEnd, 0, 0.6f);
    // An end of 0.6 gives the drag below a limit that is not at either end of the range.
    runMessageLoopFor (30);
    // Builds a left-button event on the start marker at height centre. Its press position stays at
    // 12.5 % of the width, where the drag began.
    const auto mouse = [&] (float x) {
        const juce::Point<float> at { x, (float) p.sampleStartSlider.getHeight() * 0.5f };
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &p.sampleStartSlider, &p.sampleStartSlider,
                                 now, { 0.125f * (float) p.getWidth(), at.y }, now, 1, false);
    };
    // The marker spans the whole panel width, so a fraction of it is a position on the sample.
    const auto w = (float) p.getWidth();
    // Pressing at 0.125 of the width lands on the marker, which stands at 0.125 after the steps
    // above.
    p.sampleStartSlider.mouseDown (mouse (0.125f * w));
    p.sampleStartSlider.mouseDrag (mouse (0.4f * w));
    // 0.9 of the width is past the end at 0.6, so the start must stop at 0.6.
    p.sampleStartSlider.mouseDrag (mouse (0.9f * w));
    p.sampleStartSlider.mouseUp (mouse (0.9f * w));
    runMessageLoopFor (30);
    // The marker stops at 0.6 and the stored parameter matches it.
    EXPECT_FLOAT_EQ (value (PadParameter::sampleStart, 0), 0.6f);
    EXPECT_FLOAT_EQ ((float) p.sampleStartSlider.getValue(), 0.6f);
    EXPECT_EQ (shownText (p.sampleStartValue), "60.00");

    // A host (or a restore) crossing the markers is shown as it is, not written back.
    setValue (PadParameter::sampleStart, 0, 0.8f);
    // A host write arrives as a parameter change, not a user move, so the panel shows the crossed
    // value and writes nothing back.
    runMessageLoopFor (30);
    // Still 0.8: the panel did not pull it back to the end.
    EXPECT_FLOAT_EQ (value (PadParameter::sampleStart, 0), 0.8f);
    EXPECT_FLOAT_EQ ((float) p.sampleStartSlider.getValue(), 0.8f);
    EXPECT_EQ (shownText (p.sampleStartValue), "80.00");
}

// Each value field and knob returns to its own value on a double-click or a Ctrl-click. The marker
// sliders do not, since a return from them would act as a click on the waveform.
TEST_F (WaveformCompTest, DoubleClickAndCtrlClickReturnEachControlToItsValue)
{
    ASSERT_TRUE (load (2, writeSample ("kick.wav")));
    setValue (PadParameter::isEnvAHD, 2, 1.0f); // the envelope fields take clicks only when on
    settings.activePadIndex = 2;
    openPanel();
    selectPad (0);
    selectPad (2); // the values are set each time the panel binds to a pad
    auto& p = *panel;

    // value is the expected return value; elsewhere is a value different from it to move to first.
    struct Case { const char* what; juce::Slider* slider; double value; double elsewhere; };
    const Case cases[] {
        { "start field", &p.sampleStartValue, 0.0, 0.3 },
        { "end field", &p.sampleEndValue, 1.0, 0.7 },
        { "attack", &p.attackValue, 0.0, 0.4 },
        { "hold", &p.holdValue, 1.0, 0.4 },
        { "decay", &p.decayValue, 0.0, 0.4 },
        { "volume", &p.volumeKnob, 1.0, 0.3 },
        { "pan", &p.panKnob, 0.0, -0.5 },
        { "pitch", &p.pitchKnob, 0.0, 7.0 },
        { "low-pass", &p.lowPassKnob, 20000.0, 800.0 },
        { "high-pass", &p.highPassKnob, 20.0, 900.0 },
        { "velocity", &p.velocityKnob, 1.0, 0.2 },
    };

    // For each control the return value is checked first, then the control is moved away and
    // Ctrl-clicked back.
    for (const auto& c : cases)
    {
        // Returning to a value on double-click is enabled on each control, and its return value is
        // checked.
        EXPECT_TRUE (c.slider->isDoubleClickReturnEnabled()) << c.what;
        EXPECT_DOUBLE_EQ (c.slider->getDoubleClickReturnValue(), c.value) << c.what;

        // The control is moved away from its return value first, so the return is visible.
        c.slider->setValue (c.elsewhere, juce::sendNotificationSync);
        runMessageLoopFor (20);
        // If moving away had not worked, the Ctrl-click check would pass without testing anything,
        // so the test stops here.
        ASSERT_NE (c.slider->getValue(), c.value) << c.what;

        // The click is sent to mouseDown only, since the return is expected on the press.
        c.slider->mouseDown (ctrlClick (*c.slider));
        runMessageLoopFor (20);
        EXPECT_DOUBLE_EQ (c.slider->getValue(), c.value) << c.what << ": Ctrl-click";
    }

    // The two fields act through the markers, the rest through their parameters.
    EXPECT_FLOAT_EQ (value (PadParameter::sampleStart, 2), 0.0f);
    EXPECT_FLOAT_EQ (value (PadParameter::sampleEnd, 2), 1.0f);
    EXPECT_FLOAT_EQ (value (PadParameter::lowPass, 2), 20000.0f);
    EXPECT_FLOAT_EQ (value (PadParameter::highPass, 2), 20.0f);

    // The markers must not have a double-click return value at all.
    for (auto* marker : { &p.sampleStartSlider, &p.sampleEndSlider })
        EXPECT_FALSE (marker->isDoubleClickReturnEnabled()) << marker->getName();
}

//==============================================================================
TEST_F (WaveformCompTest, EmptyPadShowsTitleAndCaptionsOnly)
{
    // Pad 0 stays empty and pad 1 is loaded, so the panel can be seen in both states.
    ASSERT_TRUE (load (1, writeSample ("kick.wav")));
    openPanel();
    auto& p = *panel;

    // Which parts show and which take input depend on whether the pad has a sound and whether its
    // envelope is on: the captions and the toggles always show; the sample controls show only with
    // a sound; the controls are enabled only with a sound; and the envelope fields are enabled
    // only with both.
    const auto expectShown = [&p] (bool hasSound, bool envelopeOn, const char* what)
    {
        for (auto* c : std::initializer_list<juce::Component*> { &p.padTitleLabel, &p.startLabel, &p.endLabel, &p.attackLabel,
                                                                &p.holdLabel, &p.decayLabel, &p.muteButton, &p.soloButton,
                                                                &p.envButton, &p.outputBox, &p.volumeKnob, &p.velocityKnob })
            EXPECT_TRUE (c->isVisible()) << what;

        // The sample's own controls: its name, arrows, markers and fields.
        for (auto* c : std::initializer_list<juce::Component*> { &p.padNameLabel, &p.prevButton, &p.nextButton,
                                                                &p.sampleStartSlider, &p.sampleEndSlider, &p.sampleStartValue,
                                                                &p.sampleEndValue, &p.attackValue, &p.holdValue, &p.decayValue })
            EXPECT_EQ (c->isVisible(), hasSound) << what << " " << c->getName();

        // These stay visible on an empty pad but are disabled.
        for (auto* c : std::initializer_list<juce::Component*> { &p.muteButton, &p.soloButton, &p.envButton, &p.outputBox,
                                                                &p.volumeKnob, &p.panKnob, &p.pitchKnob, &p.lowPassKnob,
                                                                &p.highPassKnob, &p.velocityKnob })
            EXPECT_EQ (c->isEnabled(), hasSound) << what << " " << c->getName();

        // The envelope fields are enabled only when the pad has a sound and its envelope is on.
        for (auto* c : { &p.attackValue, &p.holdValue, &p.decayValue })
            EXPECT_EQ (c->isEnabled(), hasSound && envelopeOn) << what << " " << c->getName();
    };

    // The panel opens on pad 0, which has no sample.
    expectShown (false, false, "empty pad 1");
    EXPECT_EQ (p.padTitleLabel.getText(), "PAD 1");

    // Pad 1 has a sample, with its envelope off by default.
    selectPad (1);
    expectShown (true, false, "pad 2 with a sample");

    // triggerClick posts the click, so the loop runs before the parameter is read.
    p.envButton.triggerClick();
    runMessageLoopFor (30);
    EXPECT_FLOAT_EQ (value (PadParameter::isEnvAHD, 1), 1.0f);
    expectShown (true, true, "envelope switched on");

    // Clearing through the grid's menu hides the sample controls again.
    grid.padMenuResult (MidiPadsComp::clearPadItem);
    // The clear comes through the grid's menu handler, and the panel learns of it through a
    // message.
    runMessageLoopFor (30);
    expectShown (false, false, "pad 2 cleared");
}

// Renaming in the label writes the pad tree's text and marks it as custom. The name then survives
// a new sample, follows renames from another thread, and ignores renames of other pads.
TEST_F (WaveformCompTest, RenamingThePadSetsItsTextForGood)
{
    const auto first = writeSample ("kick.wav");
    ASSERT_TRUE (load (0, first));
    openPanel();
    auto& name = panel->padNameLabel;

    // The label is edited only on a double-click, and losing focus keeps what was typed.
    EXPECT_FALSE (name.isEditableOnSingleClick());
    EXPECT_TRUE (name.isEditableOnDoubleClick());
    EXPECT_FALSE (name.doesLossOfFocusDiscardChanges());

    // Opens the editor directly, as a double-click would.
    name.showEditor();
    ASSERT_NE (name.getCurrentTextEditor(), nullptr);
    name.getCurrentTextEditor()->setText ("Big Kick", false);
    // Passing false keeps the typed text, so the label commits "Big Kick".
    name.hideEditor (false);

    // Reads the tree the processor owns, not the label, to check the rename was stored.
    const auto pad = getPadChild (processor.padsTree, 0);
    EXPECT_EQ (pad[PadsTreeIds::padText].toString(), "Big Kick");
    // The custom flag is what lets the name survive the load below.
    EXPECT_TRUE ((bool) pad[PadsTreeIds::padCustomText]);
    EXPECT_EQ (grid.getPadText (0), "Big Kick");

    // Another sample on the pad keeps the name.
    ASSERT_TRUE (load (0, writeSample ("snare.wav")));
    EXPECT_EQ (name.getText(), "Big Kick");

    // A rename from a host's thread reaches the label on the message thread.
    std::thread ([&] { getPadChild (processor.padsTree, 0).setProperty (PadsTreeIds::padText, "From host", nullptr); }).join();
    // The tree is changed off the message thread, so the label may change only later; the loop
    // waits for it.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return name.getText() == "From host"; }));

    // Renaming another pad leaves the shown name alone.
    getPadChild (processor.padsTree, 5).setProperty (PadsTreeIds::padText, "Other", nullptr);
    // Pad 5 is not the shown pad, so its rename must not reach the label.
    EXPECT_EQ (name.getText(), "From host");
}

// Each arrow draws white normally, blue under the pointer and white when pressed. The toggles
// report themselves on hover and when switched, each in its own colour.
TEST_F (WaveformCompTest, ArrowsTurnBlueUnderThePointerAndTogglesReportThemselves)
{
    ASSERT_TRUE (load (0, writeSample ("kick.wav")));
    openPanel();

    // Both arrows are checked in the same way; their names tell them apart.
    for (auto* arrow : { &panel->prevButton, &panel->nextButton })
    {
        EXPECT_EQ (arrow->getName(), arrow == &panel->prevButton ? "prev" : "next");
        EXPECT_EQ (arrow->getStyle(), juce::DrawableButton::ImageFitted);
        ASSERT_NE (arrow->getNormalImage(), nullptr);
        ASSERT_NE (arrow->getOverImage(), nullptr);
        ASSERT_NE (arrow->getDownImage(), nullptr);

        // Draws one of the button's images into a blank 40 × 40 image, so its colours can be
        // counted apart from the panel.
        const auto drawn = [] (const juce::Drawable* d) {
            return gui_test::draw (40, 40, [d] (juce::Graphics& g) { d->drawWithin (g, { 40.0f, 40.0f }, juce::RectanglePlacement::centred, 1.0f); });
        };
        // Counts pixels within a tolerance of 2 of the given colour.
        const auto count = [&] (const juce::Drawable* d, juce::Colour colour) {
            return gui_test::countPixels (drawn (d), [colour] (juce::Colour p) { return gui_test::sameColour (p, colour, 2); });
        };
        // The image on show carries a fitting transform of its own, so it draws smaller here.
        EXPECT_GT (count (arrow->getNormalImage(), look.white), 5);
        // The normal image must hold no blue at all.
        EXPECT_EQ (count (arrow->getNormalImage(), look.blue), 0);
        // The over image has more than 100 blue pixels and no white ones.
        EXPECT_GT (count (arrow->getOverImage(), look.blue), 100);
        EXPECT_EQ (count (arrow->getOverImage(), look.white), 0);
        EXPECT_GT (count (arrow->getDownImage(), look.white), 100);
    }

    // Hovering over a toggle reports it; so does switching it.
    panel->muteButton.setState (juce::Button::buttonOver);
    // setState to buttonOver is enough to make the toggle report itself, with pad 0 named "PAD 1".
    EXPECT_EQ (infoLabel.getObjectLabel().getText(), "PAD 1");
    EXPECT_EQ (infoLabel.getFuncLabel().getText(), "Mute");
    EXPECT_EQ (infoLabel.getValueLabel().getText(), "OFF");

    // Solo is clicked, and after the loop it reads "ON".
    panel->soloButton.triggerClick();
    // The click is posted, so the loop must run before the parameter is read.
    runMessageLoopFor (30);
    EXPECT_FLOAT_EQ (value (PadParameter::isSolo, 0), 1.0f);
    EXPECT_EQ (infoLabel.getFuncLabel().getText(), "Solo");
    EXPECT_EQ (infoLabel.getValueLabel().getText(), "ON");

    // Each toggle's text and the colour it uses when switched on.
    const std::tuple<ButtonAComp*, const char*, juce::Colour> toggles[] {
        { &panel->muteButton, "Mute", look.red }, { &panel->soloButton, "Solo", look.yellow }, { &panel->envButton, "Env", look.white },
    };
    for (const auto& [button, text, colour] : toggles)
    {
        EXPECT_EQ (button->getButtonText(), text);
        EXPECT_TRUE (button->getClickingTogglesState()) << text;
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOnId), colour) << text;
    }
}

//==============================================================================
TEST_F (WaveformCompTest, ArrowsStepPastUnreadableFilesAndWrap)
{
    // Four files, of which b.wav holds text, so stepping must skip it whichever way it goes.
    const auto folder = temp.folder.getChildFile ("kit");
    folder.createDirectory();
    // The unreadable file is written like the others, so the folder list still has four entries.
    for (auto n : { "a.wav", "b.wav", "c.wav", "d.wav" })
    {
        // A plain comparison on the name, since n is a C string.
        if (juce::String (n) == "b.wav")
            folder.getChildFile (n).replaceWithText ("not audio");
        else
            testing_support::writeWav (folder.getChildFile (n), testing_support::makeBuffer (1, 2000, [] (int, int i) { return (i % 50) * 0.01f; }), testRate);
    }

    // Loading a file from the folder gives the pad a list of the folder's files.
    ASSERT_TRUE (load (0, folder.getChildFile ("a.wav")));
    openPanel();

    // The list the processor keeps for pad 0, in its own order.
    const auto& list = processor.synthManager[0].folderFiles;
    ASSERT_EQ (list.size(), 4);
    // The test knows which file is bad; the panel has to find out by trying it.
    const auto readable = [] (const juce::File& f) { return f.getFileName() != "b.wav"; };

    // Walk the folder in its own order both ways, checking every stop.
    for (const bool forwards : { true, false })
    {
        // Seven presses go round the four files more than once, so the wrap is crossed in both
        // directions.
        for (int press = 0; press < 7; ++press)
        {
            // The position comes from the file the pad holds now, so each press is checked from
            // where the last one left it.
            const auto here = list.indexOf (juce::File (padFile (0)));
            ASSERT_GE (here, 0);

            // Traced forwards from a.wav: b.wav is unreadable and skipped, giving c.wav, then
            // d.wav, then a wrap back to a.wav. Backwards from a.wav: d.wav, c.wav, and then b.wav
            // is skipped, giving a.wav.
            auto expected = here;
            // Adding size − 1 steps back one place without going below zero: from index 0 of 4 it
            // gives 3.
            do
                expected = (expected + (forwards ? 1 : list.size() - 1)) % list.size();
            while (! readable (list[expected]));

            // Steps directly, without going through the buttons.
            panel->stepSample (forwards);
            EXPECT_EQ (padFile (0), list[expected].getFullPathName()) << (forwards ? "next" : "previous") << " press " << press;
            EXPECT_EQ (panel->getCurrentSound(), processor.synthManager.findSound ("pad0"));
            EXPECT_EQ (panel->padNameLabel.getText(), list[expected].getFileNameWithoutExtension());
        }
    }

    // The unreadable file is skipped without any warning.
    EXPECT_TRUE (dialogs.warnings.isEmpty()) << dialogs.warnings[0].message;

    // The arrow buttons do the same.
    const auto before = padFile (0);
    // The button steps through a posted click, so the test waits for the pad's file to change.
    panel->nextButton.triggerClick();
    // The previous button must bring back the file that was there before the next press.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return padFile (0) != before; }));
    panel->prevButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return padFile (0) == before; }));
}

// When every other file in the folder is gone, a press keeps the pad's sound, file and folder
// position and warns once. A folder with only the pad's file, or a pad with no folder, changes
// nothing and gives no warning.
TEST_F (WaveformCompTest, ArrowsLeaveThePadAsItWasWhenNothingLoads)
{
    // Three readable files, with the pad starting in the middle one.
    const auto folder = temp.folder.getChildFile ("gone");
    folder.createDirectory();
    for (auto n : { "a.wav", "b.wav", "c.wav" })
        testing_support::writeWav (folder.getChildFile (n), testing_support::makeBuffer (1, 2000, [] (int, int) { return 0.1f; }), testRate);

    ASSERT_TRUE (load (0, folder.getChildFile ("b.wav")));
    openPanel();
    auto* sound = panel->getCurrentSound();
    // The position within the folder list before the files are deleted.
    const auto index = processor.synthManager[0].folderIndex;

    // Deleting every file, the loaded one included, after loading: the sound stays in memory, but
    // no step can load anything.
    for (const auto& f : processor.synthManager[0].folderFiles)
        f.deleteFile();

    // One press in each direction.
    for (const bool forwards : { true, false })
    {
        // Each press tries the files it can reach, and none of them load.
        panel->stepSample (forwards);
        EXPECT_EQ (processor.synthManager.findSound ("pad0"), sound);
        EXPECT_EQ (padFile (0), folder.getChildFile ("b.wav").getFullPathName());
        // The folder position must not move when nothing loads.
        EXPECT_EQ (processor.synthManager[0].folderIndex, index) << "the position in the folder moved";
    }

    // One warning per press, not one per file tried.
    ASSERT_EQ (dialogs.warnings.size(), 2);
    EXPECT_EQ (dialogs.warnings[0].title, "Warning!");
    EXPECT_EQ (dialogs.warnings[0].message, "Unsupported sample format!");

    // A folder holding only the pad's own file: a press changes nothing and says nothing.
    const auto alone = temp.folder.getChildFile ("alone");
    // The folder holds only the pad's own file, so there is no other file to step to.
    alone.createDirectory();
    testing_support::writeWav (alone.getChildFile ("only.wav"), testing_support::makeBuffer (1, 2000, [] (int, int) { return 0.1f; }), testRate);
    // Loading gives pad 0 a new one-file folder list.
    ASSERT_TRUE (load (0, alone.getChildFile ("only.wav")));
    sound = processor.synthManager.findSound ("pad0");
    // The only file in the folder is the one already loaded, so the press changes nothing.
    panel->stepSample (true);
    EXPECT_EQ (processor.synthManager.findSound ("pad0"), sound);
    // Still the two warnings from before.
    EXPECT_EQ (dialogs.warnings.size(), 2);

    // A pad that never had a folder: nothing to step to.
    selectPad (7);
    // Pad 7 has no folder list.
    panel->stepSample (true);
    // Still no sound on pad 7 after the press.
    EXPECT_EQ (processor.synthManager.findSound ("pad7"), nullptr);
    EXPECT_EQ (dialogs.warnings.size(), 2);
}

//==============================================================================
TEST_F (WaveformCompTest, OnlyTheWaveformAreaTakesDrops)
{
    // Pad 6 is empty, so a drop must also bring its controls into view.
    openPanel();
    selectPad (6);
    auto& p = *panel;
    const auto file = writeSample ("tom.wav");
    const juce::StringArray files { file.getFullPathName(), writeSample ("other.wav").getFullPathName() };
    const auto inside = p.getWaveformBounds().getCentre();
    // (300, 20) lies in the title row and (300, 400) in the knob row, both outside the waveform
    // area.
    const juce::Point<int> above { 300, 20 }, below { 300, 400 };

    // The panel takes any list of files; where they may land is decided by position.
    EXPECT_TRUE (p.isInterestedInFileDrag (files));

    // Entering outside the area shows no veil.
    p.fileDragEnter (files, above.x, above.y);
    EXPECT_FALSE (p.isFileDragOver());
    p.fileDragMove (files, inside.x, inside.y);
    EXPECT_TRUE (p.isFileDragOver());
    // Moving out during the drag takes the veil away again.
    p.fileDragMove (files, below.x, below.y);
    EXPECT_FALSE (p.isFileDragOver()) << "leaving the area removes the veil";
    p.fileDragMove (files, inside.x, inside.y);
    EXPECT_TRUE (p.isFileDragOver()) << "coming back shows it again";
    p.fileDragExit (files);
    EXPECT_FALSE (p.isFileDragOver());

    // Outside the area: nothing happens.
    p.fileDragEnter (files, below.x, below.y);
    // A drop outside the area loads nothing and warns of nothing.
    p.filesDropped (files, below.x, below.y);
    // Pad 6 still has no sound after the drop outside the area.
    EXPECT_EQ (processor.synthManager.findSound ("pad6"), nullptr);
    EXPECT_TRUE (dialogs.warnings.isEmpty());

    // An unreadable file: its warning, the veil gone, the pad still empty.
    const juce::StringArray bad { writeUnreadable ("bad.wav").getFullPathName() };
    // The drag must first enter the area, so the drop lands where the panel accepts it.
    p.fileDragEnter (bad, inside.x, inside.y);
    p.filesDropped (bad, inside.x, inside.y);
    EXPECT_FALSE (p.isFileDragOver());
    EXPECT_EQ (processor.synthManager.findSound ("pad6"), nullptr);
    // Exactly one warning for the bad file.
    EXPECT_EQ (dialogs.warnings.size(), 1);
    EXPECT_FALSE (p.sampleStartSlider.isVisible());

    // Inside the area of the empty pad: the first file loads onto the shown pad.
    p.fileDragEnter (files, inside.x, inside.y);
    EXPECT_TRUE (p.isFileDragOver());
    // Only the first of the two files loads.
    p.filesDropped (files, inside.x, inside.y);
    EXPECT_FALSE (p.isFileDragOver());
    ASSERT_NE (processor.synthManager.findSound ("pad6"), nullptr);
    EXPECT_EQ (padFile (6), file.getFullPathName());
    EXPECT_EQ (p.getCurrentSound(), processor.synthManager.findSound ("pad6"));
    EXPECT_TRUE (p.sampleStartSlider.isVisible());
    EXPECT_TRUE (p.volumeKnob.isEnabled());
    EXPECT_EQ (p.padNameLabel.getText(), "tom");
    // Loading by a drop makes the shown pad the active one.
    EXPECT_EQ (settings.activePadIndex, 6);
}

// A restored state that names another active pad moves the panel there and binds its controls. A
// kit load sets pad 0 active, which is empty here.
TEST_F (WaveformCompTest, ARestoreThatMakesAnotherPadActiveMovesThePanelThere)
{
    ASSERT_TRUE (load (7, writeSample ("ride.wav")));
    setValue (PadParameter::volume, 7, 0.7f);
    settings.activePadIndex = 7;
    // Saved with pad 7 active and its volume at 0.7.
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // The panel opens on pad 0, so the restore has to move it.
    settings.activePadIndex = 0;
    openPanel();
    ASSERT_EQ (panel->getCurrentPad(), 0);

    // The panel learns of the restore through a message, so the loop waits for it.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    // After it, the panel's controls are bound to pad 7.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getCurrentPad() == 7; }));
    runMessageLoopFor (30);

    // Pad 7 is titled "PAD 8".
    EXPECT_EQ (panel->padTitleLabel.getText(), "PAD 8");
    EXPECT_EQ (panel->padNameLabel.getText(), "ride");
    EXPECT_TRUE (panel->volumeKnob.isEnabled());
    EXPECT_FLOAT_EQ ((float) panel->volumeKnob.getValue(), 0.7f);

    const auto before = allParameterValues();
    panel->volumeKnob.setValue (1.2, juce::sendNotificationSync);
    // The knob writes pad 7's volume parameter, whose ID is Vol7.
    EXPECT_EQ (changedSince (before), juce::StringArray ("Vol7"));

    // A kit load makes pad 1 active.
    const auto kit = temp / "kit.bxkt";
    // The kit is saved and loaded straight back through the processor.
    ASSERT_TRUE (processor.saveDrumKit (kit));
    ASSERT_TRUE (processor.loadDrumKit (kit));
    // The panel moves back to pad 0, as the comment above says.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getCurrentPad() == 0; }));
    EXPECT_EQ (panel->padTitleLabel.getText(), "PAD 1");
    // Pad 0 was never loaded, so the knob is disabled.
    EXPECT_FALSE (panel->volumeKnob.isEnabled());
}

// The panel keeps the sound it shows alive even when the pad is emptied or reloaded without its
// knowledge. It lets the sound go only when painting looks the pad up again, and once destroyed it
// must no longer be reached by later events.
TEST_F (WaveformCompTest, APadEmptiedOrReloadedBehindThePanelsBackIsNeverTouchedFreed)
{
    ASSERT_TRUE (load (0, writeSample ("kick.wav")));
    openPanel();
    // The sound must be fully summarised before it is held.
    waitForWaveform();
    // A pointer to the sound, compared after the sweep below.
    auto* shown = panel->getCurrentSound();

    // Cleared and reloaded without any message reaching the panel, and the replaced
    // sounds swept: the panel still holds the one it shows.
    processor.clearPad (0);
    // A load between two clears gives the pad a sound of its own, which the second clear retires.
    ASSERT_TRUE (load (0, writeSample ("snare.wav")));
    processor.clearPad (0);
    // The retired sounds are released here, but the one the panel shows survives because the panel
    // still holds it.
    processor.synthManager[0].releaseRetiredSounds();
    // The length is still positive, so the sound is intact.
    EXPECT_EQ (panel->getCurrentSound(), shown);
    EXPECT_GT (shown->lengthSeconds, 0.0);

    // Painting looks the pad up again and lets the old sound go.
    render ("panel-after-clear");
    // After painting, the pad is empty, so the panel shows nothing and the sound has been
    // released.
    EXPECT_EQ (panel->getCurrentSound(), nullptr);
    runMessageLoopFor (30);

    // A new load follows by a repaint request that is still pending when the panel is destroyed.
    ASSERT_TRUE (load (0, writeSample ("tom.wav")));
    panel->repaint();
    panel.reset(); // unregisters from the grid, the settings, the pad tree and the sound it shows

    // Messages after the panel has gone reach nobody.
    grid.selectPad (3);
    getPadChild (processor.padsTree, 0).setProperty (PadsTreeIds::padText, "renamed", nullptr);
    processor.clearPad (0);
    // There is no expectation here: the test passes when these events run while the panel is gone.
    runMessageLoopFor (50);
}

//==============================================================================
TEST_F (WaveformCompTest, PaintsEmptyMonoStereoAndDropStates)
{
    // The panel opens on pad 0, which is empty here.
    openPanel();
    const auto wb = panel->getWaveformBounds();
    // The veil is the look's blue darkened and given alpha 230; it is blended over what lies
    // beneath.
    const auto veil = look.blue.darker (1.0f).withAlpha ((juce::uint8) 230);
    // Bright, nearly unsaturated pixels count as white.
    const auto isWhite = [] (juce::Colour c) { return c.getBrightness() > 0.6f && c.getSaturation() < 0.15f; };
    const auto isBlue = [this] (juce::Colour c) { return gui_test::sameColour (c, look.blue, 3); };
    // The second channel is drawn in the blue darkened by 0.8.
    const auto isDarkBlue = [this] (juce::Colour c) { return gui_test::sameColour (c, look.blue.darker (0.8f), 3); };

    // Empty pad: background, placeholder centred on the dark grey area.
    {
        // render blends over the page grey, so the colours compared are the ones seen.
        const auto image = render ("panel-empty");
        // y = 45 lies between the title row, which ends at 34, and the waveform area, which starts
        // at 55.
        EXPECT_TRUE (gui_test::sameColour (image.getPixelAt (300, 45), look.panelGrey)) << gui_test::describe (image.getPixelAt (300, 45));
        EXPECT_TRUE (gui_test::sameColour (image.getPixelAt (wb.getX() + 20, wb.getY() + 20), look.controlGrey));
        // The placeholder text is looked for in a 300 × 40 box at the centre of the area.
        EXPECT_GT (gui_test::countPixels (image, wb.withSizeKeepingCentre (300, 40), isWhite), 50) << "no placeholder in the middle";
        EXPECT_EQ (gui_test::countPixels (image, wb, isBlue), 0);
        // withTrimmedRight of three quarters keeps the left quarter, which must hold no white, so
        // the placeholder really is centred.
        EXPECT_EQ (gui_test::countPixels (image, wb.withTrimmedRight (wb.getWidth() * 3 / 4), isWhite), 0);
    }

    // Dragging a file over the empty pad's area.
    {
        // Entering at the area's centre shows the veil.
        panel->fileDragEnter ({ "/x.wav" }, wb.getCentreX(), wb.getCentreY());
        const auto image = render ("panel-empty-drag");
        // The expected colour is the area's grey with the veil blended over it.
        const auto expected = look.controlGrey.overlaidWith (veil);
        EXPECT_TRUE (gui_test::sameColour (image.getPixelAt (wb.getX() + 20, wb.getY() + 20), expected, 2))
            << gui_test::describe (image.getPixelAt (wb.getX() + 20, wb.getY() + 20));
        // Exit takes the veil away, so the next pictures are taken without it.
        panel->fileDragExit ({ "/x.wav" });
    }

    // A mono sample: one channel in blue, no second channel.
    ASSERT_TRUE (load (0, writeSample ("mono.wav")));
    // Pad 0 now has a sound.
    selectPad (0);
    waitForWaveform();
    {
        const auto image = render ("panel-mono");
        // The first channel is drawn in blue.
        EXPECT_GT (gui_test::countPixels (image, wb, isBlue), 500);
        EXPECT_EQ (gui_test::countPixels (image, wb, isDarkBlue), 0);
        // Near the top right the area of a loaded pad shows the page background grey, not the
        // empty pad's control grey.
        EXPECT_TRUE (gui_test::sameColour (image.getPixelAt (wb.getRight() - 20, wb.getY() + 3), look.backgroundGrey, 2))
            << gui_test::describe (image.getPixelAt (wb.getRight() - 20, wb.getY() + 3));
    }

    // A stereo sample, its second channel louder, with the envelope on.
    ASSERT_TRUE (load (1, writeSample ("stereo.wav", 2, [] (int ch, int i) {
        return (ch == 0 ? 0.35f : 0.9f) * std::sin ((float) i * (ch == 0 ? 0.03f : 0.011f)); })));
    // The envelope fractions are attack 0.1, hold 0.2 and decay 0.3 of the width, so the shape
    // rises over 0 to 0.1, stays flat to 0.3 and falls to 0.6.
    setValue (PadParameter::isEnvAHD, 1, 1.0f);
    setValue (PadParameter::attack, 1, 0.1f);
    setValue (PadParameter::hold, 1, 0.2f);
    setValue (PadParameter::decay, 1, 0.3f);
    // Pad 1 is switched to after its parameters have been set.
    selectPad (1);
    waitForWaveform();
    {
        const auto image = render ("panel-stereo-envelope");
        // Both channels show: the second in dark blue.
        EXPECT_GT (gui_test::countPixels (image, wb, isBlue), 500);
        EXPECT_GT (gui_test::countPixels (image, wb, isDarkBlue), 500) << "the second channel shows beneath the first";

        // The shape: rising over the first tenth, flat over the next fifth, falling over three tenths.
        const auto w = (float) panel->getWidth();
        // Five pixels below the top edge is the height the flat part of the shape is looked for
        // at.
        const auto top = wb.getY() + 5;
        const auto columnHasWhiteNear = [&] (int x, int y) {
            return gui_test::countPixels (image, { x - 1, y - 1, 3, 3 }, isWhite) > 0;
        };
        // 0.2 of the width is within the flat part from 0.1 to 0.3.
        EXPECT_TRUE (columnHasWhiteNear ((int) (0.2f * w), top)) << "flat top";
        // 0.05 is halfway up the rise from 0 to 0.1, so the line crosses mid-height there.
        EXPECT_TRUE (columnHasWhiteNear ((int) (0.05f * w), (top + wb.getBottom() - 5) / 2)) << "rising edge";
        EXPECT_TRUE (columnHasWhiteNear ((int) (0.45f * w), (top + wb.getBottom() - 5) / 2)) << "falling edge";
        // 0.7 is past the end of the fall at 0.6.
        EXPECT_FALSE (columnHasWhiteNear ((int) (0.7f * w), top)) << "past the decay";
        // At 0.05 the line has not yet reached the top.
        EXPECT_FALSE (columnHasWhiteNear ((int) (0.05f * w), top)) << "before the top";
    }

    // The envelope switched off: no shape, fields disabled.
    panel->envButton.triggerClick();
    runMessageLoopFor (30);
    // With the envelope off, the three fields are disabled.
    EXPECT_FALSE (panel->attackValue.isEnabled());
    {
        const auto image = render ("panel-stereo");
        const auto top = wb.getY() + 5;
        // A 150-pixel strip from 12 % of the width along the top, where the flat part lay, must
        // hold no white.
        EXPECT_EQ (gui_test::countPixels (image, { (int) (0.12f * panel->getWidth()), top - 1, 150, 3 }, isWhite), 0);
    }

    // Dragging a file over the stereo pad.
    panel->fileDragEnter ({ "/x.wav" }, wb.getCentreX(), wb.getCentreY());
    {
        const auto image = render ("panel-drag");
        // Over a loaded pad the drop hint text shows in white in the middle of the area.
        EXPECT_GT (gui_test::countPixels (image, wb.withSizeKeepingCentre (300, 40), isWhite), 50) << "no hint text";
        // The veil lies over the background grey.
        EXPECT_TRUE (gui_test::sameColour (image.getPixelAt (wb.getRight() - 20, wb.getY() + 3), look.backgroundGrey.overlaidWith (veil), 2));
    }
    // The exit is done after the checks, so the 200 % picture below is taken without the veil.
    panel->fileDragExit ({ "/x.wav" });

    // The 200 % panel, for a person to look at.
    panel->setSize (panelWidth200, panelHeight200);
    runMessageLoopFor (20);
    // Saved for a person to look at; there is no check on it.
    render ("panel-stereo-200");
}

namespace
{
    // Counts exactly differing pixels; images of different sizes count every pixel of both as
    // differing.
    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        // Returns the sum of the two areas, so a size difference can never look like a match.
        if (a.getBounds() != b.getBounds())
            return a.getWidth() * a.getHeight() + b.getWidth() * b.getHeight();

        // The count compares every pixel exactly, alpha included.
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return count;
    }

    // Two channels at amplitudes 0.5 and 0.9 of the same sine, fading with a time constant of
    // 30000 samples, so the two waveforms differ in colour and height.
    float loudStereo (int ch, int i) { return (ch == 0 ? 0.5f : 0.9f) * std::sin ((float) i * 0.02f) * std::exp (-(float) i / 30000.0f); }
}

// A restored pad whose file is absent shows that file's path in red instead of the empty
// placeholder, and its name in blue in the top strip. Loading a real file there clears the red.
TEST_F (WaveformCompTest, APadWhoseSampleIsAwaySaysWhichFileItWaitsFor)
{
    // A second processor makes the state to restore, so the fixture's processor only ever sees the
    // restore.
    BatterixAudioProcessor source;
    auto sourcePad = getPadChild (source.padsTree, 0);
    sourcePad.setProperty (PadsTreeIds::padText, "Snare", nullptr);
    // This path is never written: writeSample below writes temp/snare.wav, a different file.
    sourcePad.setProperty (PadsTreeIds::padFile, (temp / "drive/snare.wav").getFullPathName(), nullptr);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    // The fixture's processor now expects a file that is not there.
    processor.setStateInformation (state.getData(), (int) state.getSize());

    openPanel();
    selectPad (0);
    const auto wb = panel->getWaveformBounds();
    // A tolerance of 60 accepts red that is blended with the text's edges.
    const auto isRed = [this] (juce::Colour c) { return gui_test::sameColour (c, look.red, 60); };
    const auto isWhite = [] (juce::Colour c) { return c.getBrightness() > 0.6f && c.getSaturation() < 0.15f; };

    const auto image = render ("panel-sample-missing");
    // More than 100 red pixels are required in the area.
    EXPECT_GT (gui_test::countPixels (image, wb, isRed), 100) << "the file it waits for, in red";
    EXPECT_EQ (gui_test::countPixels (image, wb, isWhite), 0) << "not the empty pad's placeholder";
    const auto isBlue = [this] (juce::Colour c) { return gui_test::sameColour (c, look.blue, 40); };
    // Above the waveform area, in the top strip, blue text must appear.
    EXPECT_GT (gui_test::countPixels (image, image.getBounds().withBottom (wb.getY()), isBlue), 20) << "the pad's name beside its number";

    // A real file at another path loads onto pad 0.
    ASSERT_TRUE (load (0, writeSample ("snare.wav")));
    selectPad (0);
    // No red remains in the area after the real file loads.
    EXPECT_EQ (gui_test::countPixels (render ("panel-sample-replaced"), wb, isRed), 0);
}

// The waveform picture is drawn once and reused. Markers and the envelope are drawn over it, so
// moving them changes the screen but not the draw count, and moving them back gives the first
// picture again.
TEST_F (WaveformCompTest, MarkersAndTheEnvelopeMoveOverAWaveformDrawnOnce)
{
    // 88200 samples are two seconds at testRate.
    ASSERT_TRUE (load (0, writeSample ("stereo.wav", 2, loudStereo, 88200)));
    setValue (PadParameter::isEnvAHD, 0, 1.0f);
    setValue (PadParameter::attack, 0, 0.1f);
    setValue (PadParameter::hold, 0, 0.2f);
    setValue (PadParameter::decay, 0, 0.3f);
    openPanel();
    waitForWaveform();

    // Rendered after the summary is complete, so the later pictures can be compared with this one.
    const auto first = render ("panel-overlays-first");
    // The counter afterwards must not have grown.
    const auto draws = panel->getWaveformDrawCount();
    EXPECT_GE (draws, 1);

    // A drag of the start marker, then typed envelope values.
    auto& start = panel->sampleStartSlider;
    const auto startValue = start.getValue();
    // Called directly, as a mouse press would, so the moves below count as a drag.
    panel->sliderDragStarted (&start);
    // Each of the three moves must change the picture.
    for (const auto to : { 0.1, 0.35, 0.6 })
    {
        start.setValue (to, juce::sendNotificationSync);
        // Each picture is compared with the first one.
        EXPECT_GT (differingPixels (first, render ("panel-overlays-moved")), 0) << "the marker did not move on screen";
    }
    // The start returns before the drag ends, so the last picture can match the first.
    start.setValue (startValue, juce::sendNotificationSync);
    // Ends the drag.
    panel->sliderDragEnded (&start);

    const auto attack = panel->attackValue.getValue();
    for (const auto to : { 0.3, 0.05 })
    {
        // A typed value moves the envelope shape.
        panel->attackValue.setValue (to, juce::sendNotificationSync);
        EXPECT_GT (differingPixels (first, render ("panel-overlays-attack")), 0) << "the envelope did not follow";
    }
    panel->attackValue.setValue (attack, juce::sendNotificationSync);
    // Lets any posted writes land before the draw count is read.
    runMessageLoopFor (30);

    // The count is unchanged, so every move was drawn over the picture.
    EXPECT_EQ (panel->getWaveformDrawCount(), draws) << "the waveform was drawn again for a move over it";
    // The picture with everything returned must match the first pixel for pixel.
    EXPECT_EQ (differingPixels (first, render ("panel-overlays-back")), 0) << "the moves left something behind";
}

// After each change (a grown summary, a new sample, a new size, another pad, a clear), the panel's
// picture must match a panel opened afresh and must differ from what it showed before.
TEST_F (WaveformCompTest, TheWaveformPictureFollowsTheSoundThePadTheSizeAndTheSummary)
{
    // Ten seconds: at this width the picture comes from the summary, not from the file.
    ASSERT_TRUE (load (0, writeSample ("stereo.wav", 2, loudStereo, 441000)));
    ASSERT_TRUE (load (1, writeSample ("mono.wav")));
    openPanel();
    waitForWaveform();
    render ("panel-follows-start");

    // Painting takes up a sound loaded behind the panel's back; its summary then completes.
    const auto settle = [&] {
        // A snapshot runs a paint, which is where the panel looks up a sound loaded behind its
        // back.
        panel->createComponentSnapshot (panel->getLocalBounds());
        if (auto* sound = panel->getCurrentSound())
        {
            // The sound now shown must finish its summary before the picture is compared.
            ASSERT_TRUE (runMessageLoopUntil ([sound] { return sound->waveform.isFullyLoaded(); }));
        }
        // Lets anything the summary posts land.
        runMessageLoopFor (50);
    };

    // A named change to the panel or to what it shows.
    struct Change
    {
        const char* what;
        std::function<void()> apply;
    };

    // The changes run in order, each one starting from the state the one before left.
    const Change changes[] {
        { "the summary grown", [&] {
              auto& waveform = panel->getCurrentSound()->waveform;
              const auto block = testing_support::makeBuffer (waveform.getNumChannels(), 8192, [] (int, int i) { return i % 64 < 32 ? 1.0f : -1.0f; });
              waveform.addBlock (0, block, 0, block.getNumSamples()); } },
        { "another sample on the shown pad", [&] { ASSERT_TRUE (load (0, writeSample ("other.wav", 2, [] (int ch, int i) {
              return (ch == 0 ? 0.9f : 0.2f) * std::sin ((float) i * 0.001f); }, 60000))); } },
        { "the 200 % size", [&] { panel->setSize (panelWidth200, panelHeight200); } },
        { "the 60 % size", [&] { panel->setSize (panelWidth60, panelHeight60); } },
        { "another pad", [&] { panel->setSize (panelWidth100, panelHeight100); selectPad (1); } },
        { "the pad cleared", [&] { grid.padMenuResult (MidiPadsComp::clearPadItem); } },
    };

    // Each change is compared with a panel made afresh.
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        // The picture before the change, to show that something did change.
        const auto before = render ("panel-follows-before");
        change.apply();
        settle();
        // Spaces become dashes, so each saved name is one word.
        const auto name = "panel-follows-" + juce::String (change.what).replaceCharacter (' ', '-');
        const auto shown = render (name);

        // A panel opened now draws everything afresh.
        WaveformComp fresh (processor, look, grid, infoLabel);
        // A fresh panel on the same processor and the same size.
        fresh.setLookAndFeel (&look);
        fresh.setBounds (panel->getBounds());
        // Lets the fresh panel's binding and summary settle.
        runMessageLoopFor (30);
        const auto expected = fresh.createComponentSnapshot (fresh.getLocalBounds());
        // The fresh snapshot is blended over the page grey as render does, so the two pictures are
        // compared the same way.
        auto shownOpaque = gui_test::blankImage (expected.getWidth(), expected.getHeight(), look.backgroundGrey);
        auto expectedOpaque = shownOpaque.createCopy();
        {
            juce::Graphics g (expectedOpaque);
            g.drawImageAt (expected, 0, 0);
        }

        // The changed panel and the fresh one must look the same.
        EXPECT_EQ (differingPixels (shown, expectedOpaque), 0);
        // The change must show on screen.
        EXPECT_GT (differingPixels (before, shown), 0) << "nothing changed on screen";
        // The fresh panel is destroyed at the end of each pass; its look is cleared first.
        fresh.setLookAndFeel (nullptr);
    }
}

// A host that paints through a scaled context gets a picture drawn for that scale. It is drawn
// once for a given scale, and again when the scale changes back.
TEST_F (WaveformCompTest, AtAHostsPixelScaleTheWaveformIsDrawnForThatScale)
{
    ASSERT_TRUE (load (0, writeSample ("stereo.wav", 2, loudStereo, 88200)));
    openPanel();
    waitForWaveform();
    const auto first = render ("panel-scale-1");
    // The count after the first picture at scale 1.
    const auto draws = panel->getWaveformDrawCount();

    // A host that shows the editor at twice its size paints it through a scaled context.
    const auto paintScaled = [&] (float scale) {
        // The image is the panel's size times the scale, rounded to whole pixels.
        auto image = gui_test::blankImage (juce::roundToInt ((float) panel->getWidth() * scale),
                                           juce::roundToInt ((float) panel->getHeight() * scale), look.backgroundGrey);
        juce::Graphics g (image);
        // The transform is what a host's scaling looks like to the panel.
        g.addTransform (juce::AffineTransform::scale (scale));
        // The panel paints itself and its children into the scaled context.
        panel->paintEntireComponent (g, false);
        return image;
    };

    const auto doubled = paintScaled (2.0f);
    gui_test::saveSnapshot (doubled, "panel-scale-2");
    // The new scale draws the picture once.
    EXPECT_EQ (panel->getWaveformDrawCount(), draws + 1);
    EXPECT_EQ (differingPixels (doubled, paintScaled (2.0f)), 0);
    // The same scale again reuses the picture.
    EXPECT_EQ (panel->getWaveformDrawCount(), draws + 1) << "drawn again at an unchanged scale";

    // Back at scale 1 the picture must match the first one.
    EXPECT_EQ (differingPixels (first, render ("panel-scale-1-again")), 0);
    // A second redraw: going back to scale 1 draws the picture again.
    EXPECT_EQ (panel->getWaveformDrawCount(), draws + 2);
}

// A marker drag or a typed envelope value must repaint only the upper part, leaving the knob row
// alone. This needs a real window, so the test skips where no display exists.
TEST_F (WaveformCompTest, AMarkerDragOrAnEnvelopeValueRepaintsTheUpperPartOnly)
{
    // The test needs a display to put its window on.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs an X display";

    // A stereo sample with the envelope on, so both the marker and the decay field have something
    // to move.
    ASSERT_TRUE (load (0, writeSample ("stereo.wav", 2, loudStereo, 88200)));
    setValue (PadParameter::isEnvAHD, 0, 1.0f);
    setValue (PadParameter::decay, 0, 0.3f);
    openPanel();
    waitForWaveform();

    // The window notes the area of every repaint it makes.
    struct Window final : public juce::Component
    {
        void paint (juce::Graphics& g) override { repainted.push_back (g.getClipBounds()); }
        std::vector<juce::Rectangle<int>> repainted;
    };

    // Set before the window goes onto the desktop.
    PluginHost::ignoreXErrors();
    Window window;
    window.setBounds (0, 0, panel->getWidth(), panel->getHeight());
    window.addAndMakeVisible (*panel);
    // A real desktop window, so the operating system sends repaints with real areas.
    window.addToDesktop (0);
    window.setVisible (true);

    // The window's first paint may come late on a busy machine.
    ASSERT_TRUE (runMessageLoopUntil ([&] {
        // Waits until a repaint covers the whole panel, after which later repaints reflect only
        // the moves.
        for (const auto& area : window.repainted)
            if (area.contains (panel->getBounds()))
                return true;
        return false;
    }));
    // Lets any late paints finish before the record is cleared.
    runMessageLoopFor (100);

    // From the volume knob's top to the panel's bottom.
    const juce::Rectangle<int> lowerPart (0, panel->volumeKnob.getY(), panel->getWidth(), panel->getHeight() - panel->volumeKnob.getY());
    // Clears the record, makes the moves with a loop run after each, and returns the areas that
    // were repainted.
    const auto steps = [&] (juce::Slider& slider, std::initializer_list<double> values) {
        window.repainted.clear();
        for (const auto v : values)
        {
            slider.setValue (v, juce::sendNotificationSync);
            runMessageLoopFor (40);
        }
        return window.repainted;
    };

    // Other tests' windows on the same display can expose this one and repaint any part
    // of it: a stray repaint of the knobs is looked at again, a real fault repeats.
    juce::String fault;
    // Up to three tries: a try with no fault ends the loop, and a fault that shows in every try
    // fails the test.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // The drag notifications are sent directly, as in the test above.
        panel->sliderDragStarted (&panel->sampleStartSlider);
        const auto drag = steps (panel->sampleStartSlider, { 0.1, 0.2, 0.3, 0.25 });
        panel->sliderDragEnded (&panel->sampleStartSlider);
        const auto typed = steps (panel->decayValue, { 0.2, 0.4 });

        // The fault is cleared at the start of each try, so only the last try counts.
        fault = {};
        // Both the drag and the typed values must repaint something, and no repainted area may
        // touch the knob row.
        for (const auto* repaints : { &drag, &typed })
        {
            // An empty record means nothing was repainted.
            if (repaints->empty())
                fault = "nothing repainted";
            for (const auto& area : *repaints)
                if (area.intersects (lowerPart))
                    fault = "the knobs were repainted: " + area.toString();
        }

        // The first clean try ends the loop.
        if (fault.isEmpty())
            break;
    }
    // The message shows the last fault found.
    EXPECT_TRUE (fault.isEmpty()) << fault;

    // The panel is taken out before the window goes, so the fixture can still destroy it itself.
    window.removeChildComponent (panel.get());
    window.removeFromDesktop();
}

// Prints the average time of a full paint at 100 % and 200 % for a ten-second stereo sample with
// the envelope on; nothing is checked.
TEST_F (WaveformCompTest, PaintTimeFigures)
{
    // 441000 samples are ten seconds at testRate.
    ASSERT_TRUE (load (0, writeSample ("stereo.wav", 2, [] (int ch, int i) { return (ch == 0 ? 0.5f : 0.9f) * std::sin ((float) i * 0.02f); }, 441000)));
    setValue (PadParameter::isEnvAHD, 0, 1.0f);
    openPanel();
    waitForWaveform();

    // Each size sets the panel and times the paints.
    for (const auto& [w, h] : { std::pair { panelWidth100, panelHeight100 }, std::pair { panelWidth200, panelHeight200 } })
    {
        panel->setSize (w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        // The time is averaged over 30 paints.
        constexpr int rounds = 30;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
        {
            juce::Graphics g (image);
            panel->paintEntireComponent (g, true);
        }
        // Milliseconds per paint.
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count() / rounds;
        // The printed figure is given to two decimals.
        std::cout << "[ figures  ] panel " << w << " x " << h << ": " << juce::String (ms, 2) << " ms per full paint (10 s stereo sample, envelope on)" << std::endl;
    }
}
