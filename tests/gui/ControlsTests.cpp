/*
 * Checks each pad control in isolation against a fixture that makes pad index 2 active and shares
 * one info label between all the controls. The tests cover the slider styles and drag settings,
 * the info text each control builds from its name and value, and the report a control writes into
 * the label on a mouse move. They also cover the label's timed return to the kit name, hit areas
 * shaped as a circle or as a marker's flag and body, and how value bars format and parse text.
 * Finally they check a bar attached to a parameter and the combo list closing when focus moves
 * away.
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
#include "support/TestSupport.h"
#include "tools/host/PluginHost.h"

namespace
{
    class ControlsTest : public ::testing::Test
    {
    protected:
        ControlsTest() { processor.settings.activePadIndex = 2; }

        // Reads the three labels back as an InfoText so it can be compared through expectInfo.
        InfoText shownInLabel() const
        {
            return { infoLabel.getObjectLabel().getText(), infoLabel.getFuncLabel().getText(), infoLabel.getValueLabel().getText() };
        }

        // Builds a mouse event at the component's centre, with the component as both event and
        // origin component, default pressure and tilt, and a click count of 0.
        static juce::MouseEvent mouseMoveOver (juce::Component& component)
        {
            const auto centre = component.getLocalBounds().getCentre().toFloat();
            return { juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys(),
                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                     juce::MouseInputSource::defaultTiltY, &component, &component, juce::Time::getCurrentTime(),
                     centre, juce::Time::getCurrentTime(), 0, false };
        }

        // Declaration order matters: settings refers into processor, and infoLabel is built from
        // processor and look.
        BatterixAudioProcessor processor;
        Settings& settings { processor.settings };
        ALookAndFeel look;
        InfoLabelButton infoLabel { processor, look };
    };

    // Compares each field separately and tags every failure with what, so the failing case is
    // named.
    void expectInfo (const InfoText& actual, const InfoText& expected, const juce::String& what)
    {
        EXPECT_EQ (actual.object, expected.object) << what;
        EXPECT_EQ (actual.func, expected.func) << what;
        EXPECT_EQ (actual.value, expected.value) << what;
    }
}

//==============================================================================
TEST_F (ControlsTest, SliderStylesAndDragSettings)
{
    SliderAComp knob (settings, infoLabel);
    SliderStartEndComp marker (settings, infoLabel);
    SliderTextualComp bar (settings, infoLabel);
    const juce::Slider plain;

    struct Case
    {
        juce::Slider* slider;
        juce::Slider::SliderStyle style;
        juce::Slider::TextEntryBoxPosition textBox;
        bool readOnly;
        bool velocityAlways;
        double sensitivity;
        bool keySwapsMode;
        const char* what;
    };
    // The bar is expected to keep a plain Slider's text box position and editability, while the
    // knob and marker have no text box and are read-only. Velocity drag is always on for the bar
    // at sensitivity 0.5 and cannot be swapped by key; the other two use 0.15 and can be swapped.
    // All three share a threshold of 1 and an offset of 0.05.
    const Case cases[] {
        { &knob, juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox, true, false, 0.15, true, "knob" },
        { &marker, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, true, false, 0.15, true, "marker" },
        { &bar, juce::Slider::LinearBarVertical, plain.getTextBoxPosition(), ! plain.isTextBoxEditable(), true, 0.5, false, "bar" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.slider->getSliderStyle(), c.style) << c.what;
        EXPECT_EQ (c.slider->getTextBoxPosition(), c.textBox) << c.what;
        EXPECT_EQ (! c.slider->isTextBoxEditable(), c.readOnly) << c.what;
        EXPECT_EQ (c.slider->getVelocityBasedMode(), c.velocityAlways) << c.what;
        EXPECT_DOUBLE_EQ (c.slider->getVelocitySensitivity(), c.sensitivity) << c.what;
        EXPECT_EQ (c.slider->getVelocityThreshold(), 1) << c.what;
        EXPECT_DOUBLE_EQ (c.slider->getVelocityOffset(), 0.05) << c.what;
        EXPECT_EQ (c.slider->getVelocityModeIsSwappable(), c.keySwapsMode) << c.what;
    }

    // The knob and marker text boxes have no size at all, while the bar's matches a plain
    // slider's.
    EXPECT_EQ (knob.getTextBoxWidth(), 0);
    EXPECT_EQ (marker.getTextBoxHeight(), 0);
    EXPECT_EQ (bar.getTextBoxWidth(), plain.getTextBoxWidth());
    EXPECT_EQ (bar.valueMultiplier, 1);
    EXPECT_FALSE (bar.forceTwoDecimals);
}

TEST_F (ControlsTest, CaptionIsRightAligned)
{
    LabelBComp caption ("Attack");
    EXPECT_EQ (caption.getText(), "Attack");
    // The constructor argument becomes the text, not the component name.
    EXPECT_TRUE (caption.getName().isEmpty());
    EXPECT_EQ (caption.getJustificationType(), juce::Justification::centredRight);
}

//==============================================================================
TEST_F (ControlsTest, InfoTextOfEveryNamedControl)
{
    // Each case builds a fresh control of the given kind, names it and sets its value, then
    // compares makeInfoText with "PAD 3" plus the expected function and value text.
    enum class Kind { knob, marker, bar, button, combo };
    struct Case { Kind kind; const char* name; double value; const char* func; const char* text; };
    // Slider values show as value × 100 with two decimals only for some names: Vol 0.75 gives
    // "75.00", while LP 880 and Pitch -3 show unscaled. Pan ±0.0004 rounds to "0.00" with no sign.
    // The lowercase "vol" is not recognised, so a fresh knob gives empty texts. A marker or bar
    // with an unknown name still gives its value text, and a combo with no name gives nothing.
    const Case cases[] {
        { Kind::knob, "Vol", 0.75, "Volume", "75.00" },
        { Kind::knob, "Pan", 0.0004, "Pan", "0.00" },
        { Kind::knob, "Pan", -0.0004, "Pan", "0.00" },
        { Kind::knob, "Pan", -0.5, "Pan", "-50.00" },
        { Kind::knob, "Pan", 0.002, "Pan", "0.20" },
        { Kind::knob, "Pitch", -3.0, "Pitch", "-3.00" },
        { Kind::knob, "LP", 880.0, "LowPass", "880.00" },
        { Kind::knob, "HP", 20.0, "HighPass", "20.00" },
        { Kind::knob, "velToAmp", 0.5, "Velocity -> Volume", "50.00" },
        { Kind::knob, "vol", 0.5, "", "" },
        { Kind::marker, "sampleStart", 0.125, "Sample Start", "12.50" },
        { Kind::marker, "sampleEnd", 1.0, "Sample End", "100.00" },
        { Kind::marker, "other", 0.5, "", "50.00" },
        { Kind::bar, "sampleStart", 0.125, "Sample Start", "12.50" },
        { Kind::bar, "sampleEnd", 0.9, "Sample End", "90.00" },
        { Kind::bar, "Attack", 0.2, "ADH Attack", "20.00" },
        { Kind::bar, "Hold", 1.0, "AHD Hold", "100.00" },
        { Kind::bar, "Decay", 0.333, "AHD Decay", "33.30" },
        { Kind::bar, "other", 0.25, "", "25.00" },
        { Kind::button, "isMute", 1.0, "Mute", "ON" },
        { Kind::button, "isSolo", 0.0, "Solo", "OFF" },
        { Kind::button, "isEnvAHD", 1.0, "AHD Envelope", "ON" },
        { Kind::button, "other", 0.0, "", "OFF" },
        { Kind::combo, "outChannel", 5.0, "Output Channel", "5" },
        { Kind::combo, "outChannel", 0.0, "Output Channel", "0" },
        { Kind::combo, "", 3.0, "", "" },
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.name) + " = " + juce::String (c.value);
        InfoText info;

        auto setUpSlider = [&] (juce::Slider& slider) {
            slider.setName (c.name);
            // The wide range with interval 0 keeps every case value, such as 880 or -0.0004,
            // unclamped and unrounded.
            slider.setRange (-20000.0, 20000.0, 0.0);
            slider.setValue (c.value, juce::dontSendNotification);
        };

        switch (c.kind)
        {
            case Kind::knob:   { SliderAComp s (settings, infoLabel); setUpSlider (s); info = s.makeInfoText(); break; }
            case Kind::marker: { SliderStartEndComp s (settings, infoLabel); setUpSlider (s); info = s.makeInfoText(); break; }
            case Kind::bar:    { SliderTextualComp s (settings, infoLabel); setUpSlider (s); info = s.makeInfoText(); break; }
            case Kind::button:
            {
                ButtonAComp b (settings, infoLabel);
                b.setName (c.name);
                // Any non-zero case value means the button is on.
                b.setToggleState (c.value != 0.0, juce::dontSendNotification);
                info = b.makeInfoText();
                break;
            }
            case Kind::combo:
            {
                ComboAComp box (settings, infoLabel);
                box.setName (c.name);
                for (int id = 1; id <= 16; ++id)
                    box.addItem ("Output: " + juce::String (id), id);
                // The combo reports the selected id; value 0 selects no item, and the text then
                // reads "0".
                box.setSelectedId ((int) c.value, juce::dontSendNotification);
                info = box.makeInfoText();
                break;
            }
        }

        expectInfo (info, { "PAD 3", c.func, c.text }, what);
    }
}

// When a knob gets a name it does not recognise, the function and value texts stay as they were.
// Here, after renaming to "Volume" and setting 1.5, it still reports "Volume" and "50.00", while
// the pad text follows the new index 15 as "PAD 16". A combo with no name and item id 102 reports
// empty texts.
TEST_F (ControlsTest, UnknownNamesKeepThePreviousTexts)
{
    SliderAComp knob (settings, infoLabel);
    knob.setName ("Vol");
    knob.setRange (0.0, 2.0);
    knob.setValue (0.5);
    expectInfo (knob.makeInfoText(), { "PAD 3", "Volume", "50.00" }, "Vol");

    knob.setName ("Volume");
    knob.setValue (1.5);
    settings.activePadIndex = 15;
    expectInfo (knob.makeInfoText(), { "PAD 16", "Volume", "50.00" }, "renamed knob");

    ComboAComp sizeBox (settings, infoLabel);
    sizeBox.addItem ("100%", 102);
    sizeBox.setSelectedId (102);
    expectInfo (sizeBox.makeInfoText(), { "PAD 16", "", "" }, "size box");
}

TEST_F (ControlsTest, MouseMoveReportsInTheInfoLabel)
{
    SliderAComp knob (settings, infoLabel);
    knob.setName ("Vol");
    knob.setRange (0.0, 2.0);
    knob.setValue (0.75);
    // Each control gets a size so that its centre, where mouseMoveOver places the event, is inside
    // it.
    knob.setSize (40, 40);

    SliderStartEndComp marker (settings, infoLabel);
    marker.setName ("sampleEnd");
    marker.setValue (0.5);
    marker.setSize (300, 100);

    SliderTextualComp bar (settings, infoLabel);
    bar.setName ("Hold");
    bar.setRange (0.0, 1.0);
    bar.setValue (0.4);
    bar.setSize (60, 20);

    ButtonAComp button (settings, infoLabel);
    button.setName ("isMute");
    button.setToggleState (true, juce::dontSendNotification);
    button.setSize (60, 20);

    ComboAComp box (settings, infoLabel);
    box.setName ("outChannel");
    box.addItem ("Output: 1", 1);
    box.addItem ("Output: 2", 2);
    box.setSelectedId (2);
    box.setSize (80, 20);

    struct Case { juce::Component* control; InfoText expected; };
    const Case cases[] {
        { &knob, { "PAD 3", "Volume", "75.00" } },
        { &marker, { "PAD 3", "Sample End", "50.00" } },
        { &bar, { "PAD 3", "AHD Hold", "40.00" } },
        { &button, { "PAD 3", "Mute", "ON" } },
        { &box, { "PAD 3", "Output Channel", "2" } },
    };

    // The label is cleared first so that each case sees only its own report, and each report must
    // start the label's timer.
    for (const auto& c : cases)
    {
        infoLabel.showInfo ({});
        c.control->mouseMove (mouseMoveOver (*c.control));
        expectInfo (shownInLabel(), c.expected, c.control->getName());
        EXPECT_TRUE (infoLabel.isTimerRunning());
    }

    // The label returns to the kit name after the last report.
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return infoLabel.getFuncLabel().getText() == "new drumkit"; }, 4000));
}

//==============================================================================
TEST_F (ControlsTest, KnobTakesClicksOnlyInsideItsCircle)
{
    // The knob sits in a visible parent so that getComponentAt can show where a click is routed.
    juce::Component parent;
    parent.setSize (200, 200);
    parent.setVisible (true);
    SliderAComp knob (settings, infoLabel);
    parent.addAndMakeVisible (knob);

    // The radius is half the shorter side. For 60 by 40 the centre is (30, 20) and r = 20, so (12,
    // 20), 2 pixels inside the circle, hits, and (7, 20), 3 pixels outside, misses. The corners
    // (1, 1) and (58, 38) miss.
    for (auto [w, h] : { std::pair { 60, 40 }, std::pair { 40, 60 } })
    {
        knob.setBounds (10, 10, w, h);
        const auto centre = juce::Point<int> (w / 2, h / 2);
        const auto r = juce::jmin (w, h) / 2;

        EXPECT_TRUE (knob.hitTest (centre.x, centre.y));
        EXPECT_TRUE (knob.hitTest (centre.x - r + 2, centre.y));
        EXPECT_TRUE (knob.hitTest (centre.x, centre.y + r - 2));
        EXPECT_FALSE (knob.hitTest (centre.x - r - 3, centre.y));
        EXPECT_FALSE (knob.hitTest (1, 1));
        EXPECT_FALSE (knob.hitTest (w - 2, h - 2));

        // A click in a corner goes to what lies beneath.
        EXPECT_EQ (parent.getComponentAt (11, 11), &parent);
        // The parent sees the knob offset by its bounds origin (10, 10), so the knob's centre is
        // at 10 + centre.
        EXPECT_EQ (parent.getComponentAt (10 + centre.x, 10 + centre.y), &knob);
    }
}

TEST_F (ControlsTest, MarkersTakeClicksOnTheirFlagAndBody)
{
    // 1000 wide: one line thickness u is one pixel; markers at the middle.
    constexpr int w = 1000, h = 200, x0 = 500, mid = 100;

    struct Case { const char* name; int x, y; bool hit; const char* where; };
    // With both markers at x = 500, the start marker takes clicks from somewhere between 8u and
    // 11u on its left to between 4u and 6u on its right, and the end marker mirrors this. The
    // start flag near the top reaches right of the line, and the end flag near the bottom reaches
    // left of it. A slider with another name takes none of these clicks.
    const Case cases[] {
        { "sampleStart", x0 - 8, mid, true, "8u left of the start marker" },
        { "sampleStart", x0 - 11, mid, false, "11u left of the start marker" },
        { "sampleStart", x0 + 4, mid, true, "4u right of the start marker" },
        { "sampleStart", x0 + 6, mid, false, "6u right of the start marker" },
        { "sampleStart", x0 + 30, 7, true, "the start flag" },
        { "sampleStart", x0 - 30, 7, false, "left of the start flag" },
        { "sampleStart", x0 + 30, h - 7, false, "where an end flag would be" },
        { "sampleEnd", x0 - 6, mid, false, "6u left of the end marker" },
        { "sampleEnd", x0 - 4, mid, true, "4u left of the end marker" },
        { "sampleEnd", x0 + 8, mid, true, "8u right of the end marker" },
        { "sampleEnd", x0 + 11, mid, false, "11u right of the end marker" },
        { "sampleEnd", x0 - 30, h - 7, true, "the end flag" },
        { "sampleEnd", x0 + 30, h - 7, false, "right of the end flag" },
        { "waveform", x0, mid, false, "a slider with another name" },
    };

    for (const auto& c : cases)
    {
        // A fresh marker per case at value 0.5 of 0 to 1 puts its line at x0.
        SliderStartEndComp marker (settings, infoLabel);
        marker.setName (c.name);
        marker.setRange (0.0, 1.0);
        marker.setValue (0.5);
        marker.setSize (w, h);
        EXPECT_EQ (marker.hitTest (c.x, c.y), c.hit) << c.where;
    }

    // At a narrow width u is 0.6 pixels: 8u left of the start marker still grabs it.
    SliderStartEndComp narrow (settings, infoLabel);
    narrow.setName ("sampleStart");
    narrow.setRange (0.0, 1.0);
    narrow.setValue (0.5);
    // At 400 wide, 5 pixels left is about 8.3u and still hits, while 8 pixels is over 13u and
    // misses.
    narrow.setSize (400, 100);
    EXPECT_TRUE (narrow.hitTest (200 - 5, 50));
    EXPECT_FALSE (narrow.hitTest (200 - 8, 50));
}

//==============================================================================
TEST_F (ControlsTest, ValueBarTexts)
{
    // The multiplier scales the shown number, and forceTwoDecimals fixes two places. Otherwise the
    // places follow the interval: with 0.001, 0.125 × 100 shows as "12.500", and with 1.0, 3 × 100
    // shows as "300". The suffix is appended after the number.
    struct Case { int multiplier; bool twoDecimals; double interval; double value; const char* suffix; const char* text; };
    const Case cases[] {
        { 100, true, 0.001, 0.125, "", "12.50" },
        { 100, false, 0.001, 0.125, "", "12.500" },
        { 1, false, 0.001, 0.125, "", "0.125" },
        { 1, true, 0.01, 0.5, " s", "0.50 s" },
        { 1, false, 1.0, 7.0, " ms", "7 ms" },
        { 100, false, 1.0, 3.0, "", "300" },
    };

    for (const auto& c : cases)
    {
        SliderTextualComp bar (settings, infoLabel);
        // A 0 to 10 range holds every case value, so none is clamped before formatting.
        bar.setRange (0.0, 10.0, c.interval);
        bar.valueMultiplier = c.multiplier;
        bar.forceTwoDecimals = c.twoDecimals;
        bar.setTextValueSuffix (c.suffix);
        EXPECT_EQ (bar.getTextFromValue (c.value), c.text);
    }

    // The bar shows the text; typing it back gives the same value.
    SliderTextualComp start (settings, infoLabel);
    start.setRange (0.0, 1.0, 0.001);
    start.valueMultiplier = 100;
    start.forceTwoDecimals = true;
    start.setSize (60, 20);
    start.setValue (0.125);

    // The bar's text box is found as a Label child; if there were several, the last one found
    // would be used.
    juce::Label* textBox = nullptr;
    for (auto* child : start.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            textBox = l;
    ASSERT_NE (textBox, nullptr);
    EXPECT_EQ (textBox->getText(), "12.50");
    // Parsing divides by the multiplier, so typing "25" gives 0.25.
    EXPECT_DOUBLE_EQ (start.getValueFromText ("25"), 0.25);
}

// Once attached, the bar shows the parameter's own text plus its suffix instead of formatting the
// value itself. The second check makes sure the two texts differ, so the first check has something
// to prove.
TEST_F (ControlsTest, AttachedBarShowsTheParametersOwnText)
{
    SliderTextualComp attack (settings, infoLabel);
    attack.forceTwoDecimals = true;
    const auto id = padParameterId (PadParameter::attack, 2);
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.parameters, id, attack);

    auto* parameter = processor.parameters.getParameter (id);
    // Sets the normalised value 0.3 through the parameter, which the attachment passes on to the
    // bar.
    parameter->setValueNotifyingHost (0.3f);
    const auto expected = parameter->getText (parameter->getValue(), 0) + attack.getTextValueSuffix();

    EXPECT_EQ (attack.getTextFromValue (attack.getValue()), expected);
    EXPECT_NE (expected, juce::String (attack.getValue(), 2)) << "the parameter's text looks like the bar's own";
}

//==============================================================================
TEST_F (ControlsTest, ComboListClosesWhenTheFocusMovesOn)
{
    // Opening a popup needs a real display, so the test is skipped without a primary one.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs an X display";

    // As hosts do: a bare X server reports errors that JUCE's windows can live with.
    PluginHost::ignoreXErrors();

    juce::Component window;
    window.setSize (300, 200);
    ComboAComp box (settings, infoLabel);
    for (int id = 1; id <= 16; ++id)
        box.addItem ("Output: " + juce::String (id), id);
    box.setBounds (10, 10, 120, 24);
    juce::TextEditor other;
    other.setBounds (10, 60, 120, 24);
    window.addAndMakeVisible (box);
    window.addAndMakeVisible (other);
    // The window goes on the desktop so that the popup list has a visible owner to open from.
    window.addToDesktop (0);
    window.setVisible (true);

    // Menus close themselves when the process is not in front, as under a bare X
    // server: look at the list synchronously, before the message loop runs.
    auto openMenus = [&window] {
        auto& desktop = juce::Desktop::getInstance();
        int count = 0;
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != &window && c->isVisible())
                ++count;
        return count;
    };

    box.showPopup();
    ASSERT_TRUE (box.isPopupActive());
    ASSERT_EQ (openMenus(), 1) << "the list did not open";

    // Calls focusLost directly, as if focus had moved to the other editor; the list must be gone
    // with no message loop run.
    box.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (box.isPopupActive());
    EXPECT_EQ (openMenus(), 0) << "the list is still open";

    // Lets queued messages run before the window leaves the desktop.
    testing_support::runMessageLoopFor (50);
    window.removeFromDesktop();
}
