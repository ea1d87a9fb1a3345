/*
 * Renders every pad-edit control with its look as one contact sheet image for a person to inspect.
 * ControlBoard builds the knobs, start and end markers, captioned value bars, toggle buttons,
 * output combo and info label, paints a synthetic drum waveform behind the markers, and positions
 * everything in a 470 by 300 unit layout multiplied by a scale. The test draws the board enabled
 * and disabled at scale 1 and scale 2 into a single image. It then saves that image as a snapshot
 * and as a PNG, and checks that the PNG reads back with the same bounds.
 */
#include <gtest/gtest.h>

#include "GuiTestHelpers.h"
#include "editor/InfoLabelButton.h"
#include "plugin/BatterixAudioProcessor.h"
#include "look/ALookAndFeel.h"
#include "look/ButtonALook.h"
#include "look/KnobALook.h"
#include "look/PopupMenuLook.h"
#include "look/StartStopSliderLook.h"
#include "look/TextSliderLook.h"
#include "look/WaveformLabelLook.h"
#include "pads/ButtonAComp.h"
#include "pads/ComboAComp.h"
#include "pads/LabelBComp.h"
#include "pads/SliderAComp.h"
#include "pads/SliderStartEndComp.h"
#include "pads/SliderTextualComp.h"

namespace
{
    // Every control of the pad edit panel with its look, laid out at a scale, for
    // a person to look at.
    class ControlBoard final : public juce::Component
    {
    public:
        // Layout size in unscaled units; resized and waveformArea multiply every position by
        // scale.
        static constexpr int baseWidth = 470, baseHeight = 300;

        // menuLook gets a pointer to the processor's settings, and infoLabel is built from the
        // processor and the editor's look before any control that reports to it.
        ControlBoard (BatterixAudioProcessor& processor, ALookAndFeel& editorLook, float scaleToUse)
            : settings (processor.settings), look (editorLook), scale (scaleToUse),
              infoLabel (processor, editorLook), menuLook (&processor.settings)
        {
            // A skewCentre of 0 leaves the knob linear; a positive one puts that value at
            // mid-travel, so the LP knob over 40 to 20000 shows 1000 at half a turn.
            struct KnobSetup { const char* name; double min, max, skewCentre, value; };
            const KnobSetup knobSetups[] {
                { "Vol", 0.0, 2.0, 0.0, 1.0 }, { "Pan", -1.0, 1.0, 0.0, -0.4 }, { "Pitch", -12.0, 12.0, 0.0, 6.0 },
                { "LP", 40.0, 20000.0, 1000.0, 5000.0 }, { "HP", 20.0, 16000.0, 1000.0, 200.0 }, { "velToAmp", 0.0, 1.0, 0.0, 0.7 },
            };

            for (const auto& setup : knobSetups)
            {
                auto* knob = knobs.add (new SliderAComp (settings, infoLabel));
                knob->setName (setup.name);
                knob->setRange (setup.min, setup.max);
                if (setup.skewCentre > 0.0)
                    knob->setSkewFactorFromMidPoint (setup.skewCentre);
                knob->setValue (setup.value);
                knob->setLookAndFeel (&knobLook);
                addAndMakeVisible (knob);
            }

            // Both markers get the same 0 to 1 range and look and differ only in name and value.
            for (auto [marker, name, value] : { std::tuple { &startMarker, "sampleStart", 0.2 }, std::tuple { &endMarker, "sampleEnd", 0.8 } })
            {
                marker->setName (name);
                marker->setRange (0.0, 1.0);
                marker->setValue (value);
                marker->setLookAndFeel (&startEndLook);
                addAndMakeVisible (marker);
            }

            // A multiplier of 100 shows a 0 to 1 value as a percentage, so the Start bar at 0.2
            // reads "20.00" with forceTwoDecimals set.
            const struct { const char* caption; const char* name; double value; int multiplier; } bars[] {
                { "Start", "sampleStart", 0.2, 100 }, { "End", "sampleEnd", 0.8, 100 },
                { "Attack", "Attack", 0.05, 1 }, { "Hold", "Hold", 0.5, 1 }, { "Decay", "Decay", 0.3, 1 },
            };

            for (const auto& bar : bars)
            {
                auto* caption = captions.add (new LabelBComp (bar.caption));
                caption->setLookAndFeel (&labelLook);
                addAndMakeVisible (caption);

                auto* box = valueBars.add (new SliderTextualComp (settings, infoLabel));
                box->setName (bar.name);
                box->setRange (0.0, 1.0, 0.001);
                box->valueMultiplier = bar.multiplier;
                box->forceTwoDecimals = true;
                box->setValue (bar.value);
                box->setLookAndFeel (&valueLook);
                addAndMakeVisible (box);
            }

            // Each button toggles on click and starts in the given state; onColour becomes its
            // text colour while on.
            const struct { const char* text; const char* name; bool on; juce::Colour onColour; } buttonSetups[] {
                { "Mute", "isMute", true, look.red }, { "Solo", "isSolo", false, look.yellow }, { "Env", "isEnvAHD", true, look.white },
            };

            for (const auto& setup : buttonSetups)
            {
                auto* button = buttons.add (new ButtonAComp (settings, infoLabel));
                button->setName (setup.name);
                button->setButtonText (setup.text);
                button->setClickingTogglesState (true);
                button->setToggleState (setup.on, juce::dontSendNotification);
                button->setColour (juce::TextButton::textColourOnId, setup.onColour);
                button->setLookAndFeel (&buttonLook);
                addAndMakeVisible (button);
            }

            outputBox.setName ("outChannel");
            // Output items carry ids 1 to 16 matching their numbers, and id 3 is selected.
            for (int id = 1; id <= 16; ++id)
                outputBox.addItem ("Output: " + juce::String (id), id);
            outputBox.setSelectedId (3);
            outputBox.setLookAndFeel (&menuLook);
            addAndMakeVisible (outputBox);

            addAndMakeVisible (infoLabel);
            // Fixed texts give the info label content in the snapshot without needing any mouse
            // movement.
            infoLabel.showInfo ({ "PAD 3", "Pan", "-40.00" });

            // At scale 2 the board becomes 940 by 600.
            setSize (juce::roundToInt (baseWidth * scale), juce::roundToInt (baseHeight * scale));
        }

        // Detaches every child from its look while the board is being destroyed, so no child holds
        // a look pointer once the board's members go.
        ~ControlBoard() override
        {
            for (auto* child : getChildren())
                child->setLookAndFeel (nullptr);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (look.panelGrey);
            const auto area = waveformArea().toFloat();
            g.setColour (look.backgroundGrey);
            g.fillRect (area);

            // A decaying drum hit behind the markers, so that their shading shows.
            g.setColour (look.blue.withAlpha (0.8f));
            // One-pixel columns across the area: t runs from 0 to 1, exp(-4t) falls from 1 to
            // about 0.018, and the sine factor ripples between 0.2 and 1. At t = 0 half is 0.27 of
            // the area height. jmax keeps each column at least 1 pixel tall.
            for (float x = area.getX(); x < area.getRight(); x += 1.0f)
            {
                const auto t = (x - area.getX()) / area.getWidth();
                const auto level = std::exp (-4.0f * t) * (0.6f + 0.4f * std::sin (t * 140.0f));
                const auto half = std::abs (level) * area.getHeight() * 0.45f;
                g.fillRect (x, area.getCentreY() - half, 1.0f, juce::jmax (1.0f, 2.0f * half));
            }
        }

        void resized() override
        {
            // Maps a rectangle given in base units through the scale and rounds it; at scale 2 the
            // second knob at (70, 8, 52, 52) lands at (140, 16, 104, 104).
            auto at = [this] (float x, float y, float w, float h) {
                return juce::Rectangle<float> (x, y, w, h).transformedBy (juce::AffineTransform::scale (scale)).toNearestInt();
            };

            for (int i = 0; i < knobs.size(); ++i)
                knobs[i]->setBounds (at (10.0f + (float) i * 60.0f, 8.0f, 52.0f, 52.0f));

            // Both markers cover the whole waveform area on top of each other, so which one a
            // click reaches depends on their own hit testing.
            startMarker.setBounds (waveformArea());
            endMarker.setBounds (waveformArea());

            for (int i = 0; i < valueBars.size(); ++i)
            {
                // Columns are 92 units apart, each holding a 42-unit caption at offset 6 and a
                // 44-unit value bar at offset 50.
                captions[i]->setBounds (at (6.0f + (float) i * 92.0f, 196.0f, 42.0f, 18.0f));
                valueBars[i]->setBounds (at (50.0f + (float) i * 92.0f, 196.0f, 44.0f, 18.0f));
            }

            for (int i = 0; i < buttons.size(); ++i)
                buttons[i]->setBounds (at (10.0f + (float) i * 66.0f, 224.0f, 60.0f, 24.0f));

            outputBox.setBounds (at (210.0f, 224.0f, 110.0f, 24.0f));
            infoLabel.setBounds (at (10.0f, 260.0f, 450.0f, 30.0f));
        }

    private:
        // The waveform strip is 10, 68, 450 by 120 in base units; paint and resized both use it,
        // so the markers line up with the painted wave.
        juce::Rectangle<int> waveformArea() const
        {
            return juce::Rectangle<float> (10.0f, 68.0f, 450.0f, 120.0f)
                .transformedBy (juce::AffineTransform::scale (scale)).toNearestInt();
        }

        Settings& settings;
        ALookAndFeel& look;
        const float scale;
        InfoLabelButton infoLabel;
        KnobALook knobLook;
        StartStopSliderLook startEndLook;
        TextSliderLook valueLook;
        WaveformLabelLook labelLook;
        ButtonALook buttonLook;
        PopupMenuLook menuLook;
        juce::OwnedArray<SliderAComp> knobs;
        // These initialisers use settings and infoLabel, which are declared earlier and so are
        // already constructed.
        SliderStartEndComp startMarker { settings, infoLabel }, endMarker { settings, infoLabel };
        juce::OwnedArray<LabelBComp> captions;
        juce::OwnedArray<SliderTextualComp> valueBars;
        juce::OwnedArray<ButtonAComp> buttons;
        ComboAComp outputBox { settings, infoLabel };
    };
}

// The sheet holds two boards per row with margins all round: 30 + 2 × 940 = 1910 wide, and 30 +
// 300 + 600 = 930 high for the scale-1 row and the scale-2 row.
TEST (ContactSheet, AllControlsEnabledAndDisabledAtTwoSizes)
{
    BatterixAudioProcessor processor;
    // Pad index 2 makes the info label name the pad "PAD 3", as the controls tests show.
    processor.settings.activePadIndex = 2;
    ALookAndFeel look;

    constexpr int margin = 10;
    const auto small = ControlBoard::baseWidth, big = ControlBoard::baseWidth * 2;
    auto sheet = gui_test::blankImage (margin * 3 + big * 2, margin * 3 + ControlBoard::baseHeight * 3, look.backgroundGrey);
    juce::Graphics g (sheet);

    int y = margin;
    for (auto scale : { 1.0f, 2.0f })
    {
        int x = margin;
        for (auto enabled : { true, false })
        {
            // Each board is built fresh so the enabled and disabled renders share no state.
            ControlBoard board (processor, look, scale);
            board.setEnabled (enabled);
            const auto image = board.createComponentSnapshot (board.getLocalBounds());
            // Confirms the snapshot took the scaled width, 470 at scale 1 and 940 at scale 2.
            EXPECT_EQ (image.getWidth(), scale > 1.0f ? big : small);
            g.drawImageAt (image, x, y);
            x += image.getWidth() + margin;
        }
        // The next row starts below the tallest board of this row, 300 × scale high, plus a
        // margin.
        y += (int) (ControlBoard::baseHeight * scale) + margin;
    }

    gui_test::saveSnapshot (sheet, "controls-contact-sheet");
    const auto file = gui_test::buildSnapshotFolder().getChildFile ("controls-contact-sheet.png");
    // The sheet is also written as a PNG so it can be reread from disk and its size compared
    // below.
    ASSERT_TRUE (gui_test::writePng (sheet, file));

    const auto reread = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (reread.getBounds(), sheet.getBounds());
}
