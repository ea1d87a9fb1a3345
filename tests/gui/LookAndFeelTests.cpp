/*
 * Checks how the look-and-feel classes draw and what they report. Most tests draw through a look's
 * draw method into an image with gui_test::draw, then probe pixels at positions worked out from
 * the same geometry, using countPixels, sameColour and describe to compare and report.
 * gui_test::saveSnapshot saves images as the tests run. KnobALook fills in its knobLabel and
 * bipolar fields while drawing, so tests read them only after a draw. Components that get a look
 * assigned have it reset to nullptr before they go out of scope.
 */
#include <gtest/gtest.h>

#include "GuiTestHelpers.h"
#include "plugin/BatterixAudioProcessor.h"
#include "look/ALookAndFeel.h"
#include "look/ButtonALook.h"
#include "look/KnobALook.h"
#include "look/PageButtonLook.h"
#include "look/PopupMenuLook.h"
#include "look/StartStopSliderLook.h"
#include "look/TextSliderLook.h"
#include "look/WaveformLabelLook.h"
#include "support/TestSupport.h"

using gui_test::sameColour;

//==============================================================================
TEST (Palette, HoldsTheTwentyThreeColoursInOrder)
{
    using Member = const juce::Colour ALookAndFeel::*;
    // Each row pairs a member pointer with its expected ARGB. Some values repeat (accent and blue,
    // padEmpty and darkerGrey, padLoaded and grey), but each is a separate member. The row order
    // must match the order the members are declared in.
    const struct { Member member; const char* name; juce::uint32 argb; } palette[] {
        { &ALookAndFeel::magenta, "magenta", 0xffff00ff },
        { &ALookAndFeel::black, "black", 0xff000000 },
        { &ALookAndFeel::white, "white", 0xffffffff },
        { &ALookAndFeel::lightGrey, "lightGrey", 0xffcccccc },
        { &ALookAndFeel::midGrey, "midGrey", 0xffa7a7a7 },
        { &ALookAndFeel::grey, "grey", 0xff595959 },
        { &ALookAndFeel::darkGrey, "darkGrey", 0xff424242 },
        { &ALookAndFeel::darkerGrey, "darkerGrey", 0xff383838 },
        { &ALookAndFeel::knobGrey, "knobGrey", 0xff2f2f2f },
        { &ALookAndFeel::controlGrey, "controlGrey", 0xff242424 },
        { &ALookAndFeel::backgroundGrey, "backgroundGrey", 0xff1d1d1d },
        { &ALookAndFeel::blue, "blue", 0xff63aaf1 },
        { &ALookAndFeel::green, "green", 0xff98f163 },
        { &ALookAndFeel::orange, "orange", 0xfff1aa63 },
        { &ALookAndFeel::pink, "pink", 0xfff163f1 },
        { &ALookAndFeel::red, "red", 0xffd94444 },
        { &ALookAndFeel::yellow, "yellow", 0xffffff64 },
        { &ALookAndFeel::accent, "accent", 0xff63aaf1 },
        { &ALookAndFeel::panelGrey, "panelGrey", 0xff2d2d2d },
        { &ALookAndFeel::brightGrey, "brightGrey", 0xffe2e2e2 },
        { &ALookAndFeel::padEmpty, "padEmpty", 0xff383838 },
        { &ALookAndFeel::padLoaded, "padLoaded", 0xff595959 },
        { &ALookAndFeel::padHighlight, "padHighlight", 0xff4371b6 },
    };

    // previous starts as null, so the first member passes the order check whatever its address.
    ALookAndFeel look;
    const void* previous = nullptr;

    for (const auto& entry : palette)
    {
        // .* applies the member pointer to this instance and gives a reference to its colour.
        const auto& colour = look.*(entry.member);
        EXPECT_EQ (colour.getARGB(), entry.argb) << entry.name;
        // Non-static members with the same access lie at increasing addresses in declaration
        // order, so strictly rising addresses prove the table order matches the declarations.
        EXPECT_LT (previous, (const void*) &colour) << entry.name << " is out of order";
        previous = &colour;
    }

    // Every look shares the palette.
    KnobALook knobLook;
    // These compare colour values, not identity: a fresh KnobALook arcs in the palette blue and
    // fills its knob with knobGrey.
    EXPECT_EQ (knobLook.accent, look.blue);
    EXPECT_EQ (knobLook.arcColour, look.accent);
    EXPECT_EQ (knobLook.knobColour, look.knobGrey);
    // Before any draw the label is empty and the knob is not bipolar; drawRotarySlider sets both
    // from the slider name.
    EXPECT_TRUE (knobLook.knobLabel.isEmpty());
    EXPECT_FALSE (knobLook.bipolar);
}

TEST (Palette, ColourSchemeOfTheBaseLook)
{
    ALookAndFeel look;
    // Maps JUCE colour ids to the palette colour the base look must register. The button colour is
    // fully transparent, so the button background is left to the look's own drawing.
    const struct { int id; juce::Colour colour; const char* what; } scheme[] {
        { juce::ResizableWindow::backgroundColourId, look.backgroundGrey, "window background" },
        { juce::TextButton::textColourOffId, look.lightGrey, "button text off" },
        { juce::TextButton::textColourOnId, look.accent, "button text on" },
        { juce::TextButton::buttonColourId, juce::Colour (0x00000000), "button" },
        { juce::TextButton::buttonOnColourId, look.controlGrey, "button on" },
        { juce::ComboBox::backgroundColourId, look.controlGrey, "combo background" },
        { juce::ComboBox::buttonColourId, look.controlGrey, "combo button" },
        { juce::ComboBox::textColourId, look.lightGrey, "combo text" },
        { juce::PopupMenu::backgroundColourId, look.darkerGrey, "menu background" },
        { juce::PopupMenu::highlightedBackgroundColourId, look.backgroundGrey, "menu highlight" },
    };

    for (const auto& entry : scheme)
        EXPECT_EQ (look.findColour (entry.id).getARGB(), entry.colour.getARGB()) << entry.what;

    // The subclasses start from the same scheme.
    PopupMenuLook menuLook (nullptr);
    // Built with a null settings pointer, the menu look still inherits the base colour scheme.
    EXPECT_EQ (menuLook.findColour (juce::PopupMenu::backgroundColourId), look.darkerGrey);
}

//==============================================================================
namespace
{
    // The knob's travel runs clockwise from 1.2π (lower left) to 2.8π (lower right), 1.6π in all.
    // Half the travel lands on 2π, straight up, which is where bipolar arcs start.
    constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
    constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

    // Copies the bounds passed to drawRotarySlider, so the test can work out independently where
    // arc and face pixels must land.
    struct KnobGeometry
    {
        int x, y, width, height;

        float cx() const { return (float) x + (float) width * 0.5f; }
        float cy() const { return (float) y + (float) height * 0.5f; }
        float r() const { return (float) juce::jmin (width, height) * 0.5f; }
        // Probes the middle of a band of thickness t that ends at 0.95 r. For 120x120, r = 60, t =
        // 8.55 and the arc radius is 57 − 4.275 = 52.725. For 64x50, r = 25 and the arc radius is
        // 21.96875.
        float arcRadius() const { const auto t = 0.95f * r() * 0.15f; return 0.95f * r() - t * 0.5f; }

        // Pixel on a circle of the given radius at the angle (0 is up, clockwise).
        juce::Point<int> at (float radius, float angle) const
        {
            // floor picks the pixel that contains the point. y subtracts the cosine because screen
            // y grows downward, so angle 0 points up.
            return { (int) std::floor (cx() + radius * std::sin (angle)), (int) std::floor (cy() - radius * std::cos (angle)) };
        }

        juce::Point<int> onArc (float fractionOfTravel) const
        {
            // Maps a fraction of the travel to an angle: 0 is the start, 1 is the end, and 0.5 is
            // straight up.
            return at (arcRadius(), startAngle + fractionOfTravel * (endAngle - startAngle));
        }
    };

    juce::Image drawKnob (KnobALook& look, juce::Slider& slider, const KnobGeometry& k, float proportion)
    {
        // The image is as wide as the knob plus twice its offset, so an offset knob has equal
        // margins. {5, 3, 64, 50} gives a 74x56 image.
        return gui_test::draw (k.x * 2 + k.width, k.y * 2 + k.height, [&] (juce::Graphics& g) {
            look.drawRotarySlider (g, k.x, k.y, k.width, k.height, proportion, startAngle, endAngle, slider);
        });
    }
}

TEST (KnobALook, ValueArcFollowsTheNameAndTheValue)
{
    // Slider name, proportion drawn, and the knobLabel and bipolar values the look is expected to
    // set. The name velToAmp shows as the label Vel.
    struct Case { const char* name; float p; const char* label; bool bipolar; };
    const Case cases[] {
        { "Vol", 0.5f, "Vol", false },       // half the travel from the start
        { "Vol", 0.0f, "Vol", false },       // no arc at all
        { "Pan", 0.5f, "Pan", true },        // centred: no visible arc
        { "Pan", 0.8f, "Pan", true },        // from the top to the right
        { "Pitch", 0.2f, "Pitch", true },    // from the top to the left
        { "LP", 1.0f, "LP", false },
        { "HP", 0.65f, "HP", false },
        { "velToAmp", 0.3f, "Vel", false },  // from the start angle like the others
    };
    // No probe equals any case's proportion, so no probe falls on an arc end where antialiasing
    // would blur the colour.
    const float probes[] { 0.03f, 0.15f, 0.25f, 0.4f, 0.47f, 0.53f, 0.6f, 0.75f, 0.85f, 0.97f };
    // The second size is offset and not square, so the centre comes from the offsets and the
    // radius from the smaller side.
    const KnobGeometry sizes[] { { 0, 0, 120, 120 }, { 5, 3, 64, 50 } };

    KnobALook look;

    for (const auto& size : sizes)
    {
        for (const auto& c : cases)
        {
            juce::Slider slider;
            slider.setName (c.name);
            const auto image = drawKnob (look, slider, size, c.p);

            // One look is reused for every case, so each draw must overwrite the label and bipolar
            // fields left by the previous one.
            EXPECT_EQ (look.knobLabel, c.label) << c.name;
            EXPECT_EQ (look.bipolar, c.bipolar) << c.name;

            for (auto f : probes)
            {
                // A unipolar arc covers the travel below p. A bipolar arc lies between the centre
                // 0.5 and p. For Pan at 0.8 the lit probes are 0.53, 0.6 and 0.75; for Pitch at
                // 0.2 they are 0.25, 0.4 and 0.47; LP at 1.0 lights every probe.
                const auto lit = c.bipolar ? (f > juce::jmin (0.5f, c.p) && f < juce::jmax (0.5f, c.p)) : f < c.p;
                const auto pixel = image.getPixelAt (size.onArc (f).x, size.onArc (f).y);
                // An unlit probe must show exactly knobGrey, so no other colour may sit under the
                // arc path.
                EXPECT_EQ (pixel, lit ? look.accent : look.knobGrey)
                    << c.name << " p=" << c.p << " at " << f << " of the travel, size " << size.width
                    << ": " << gui_test::describe (pixel);
            }

            // Only the 120 size is saved, giving one snapshot per case.
            if (size.width == 120)
                gui_test::saveSnapshot (image, juce::String ("knob-") + c.name + "-" + juce::String (c.p));
        }
    }
}

TEST (KnobALook, CentredBipolarKnobDrawsNoAccentAnywhere)
{
    KnobALook look;
    juce::Slider slider;

    for (auto name : { "Pan", "Pitch" })
    {
        slider.setName (name);
        const auto image = drawKnob (look, slider, { 0, 0, 90, 90 }, 0.5f);
        // Blue above red by more than 40 catches the accent (red 0x63, blue 0xf1) but no grey,
        // whose channels are equal. A centred bipolar knob must draw no accent at all.
        EXPECT_EQ (gui_test::countPixels (image, [&] (juce::Colour c) { return c.getBlue() > c.getRed() + 40; }), 0) << name;
    }
}

TEST (KnobALook, BodyFaceTrackAndLabel)
{
    KnobALook look;
    juce::Slider slider;
    slider.setName ("Vol");
    const KnobGeometry k { 0, 0, 120, 120 };
    const auto image = drawKnob (look, slider, k, 0.7f);

    // Body gradient: lighter at the top-left, darker at the bottom-right, flat face inside.
    const auto bodyRing = 0.71f * k.r();
    const auto topLeft = image.getPixelAt (k.at (bodyRing, -0.25f * juce::MathConstants<float>::pi).x,
                                           k.at (bodyRing, -0.25f * juce::MathConstants<float>::pi).y);
    const auto bottomRight = image.getPixelAt (k.at (bodyRing, 0.75f * juce::MathConstants<float>::pi).x,
                                               k.at (bodyRing, 0.75f * juce::MathConstants<float>::pi).y);
    EXPECT_GT (topLeft.getBrightness(), look.knobGrey.getBrightness());
    EXPECT_LT (bottomRight.getBrightness(), look.knobGrey.getBrightness());
    // Half the radius below the centre lies on the flat face, which must be exactly knobGrey.
    EXPECT_EQ (image.getPixelAt (60, 60 + (int) (0.5f * k.r())), look.knobGrey);

    // Label in light grey, inside the face.
    const auto face = juce::Rectangle<int> (60 - 40, 60 - 40, 80, 80);
    const auto labelPixels = gui_test::countPixels (image, face, [&] (juce::Colour c) { return sameColour (c, look.lightGrey, 2); });
    EXPECT_GT (labelPixels, 10);

    // Nothing is drawn in the corners of the square.
    EXPECT_TRUE (image.getPixelAt (2, 2).isTransparent());
    EXPECT_TRUE (image.getPixelAt (117, 117).isTransparent());
}

TEST (KnobALook, DisabledKnobDimsItsLabelAndDropsTheArc)
{
    KnobALook look;
    juce::Slider slider;
    slider.setName ("Vol");
    const KnobGeometry k { 0, 0, 120, 120 };

    const auto enabledImage = drawKnob (look, slider, k, 0.8f);
    slider.setEnabled (false);
    const auto disabledImage = drawKnob (look, slider, k, 0.8f);
    gui_test::saveSnapshot (disabledImage, "knob-Vol-disabled");

    const auto face = juce::Rectangle<int> (20, 20, 80, 80);
    // countPixels serves only to visit every pixel in the face. The predicate always returns false
    // and records the highest red channel it sees.
    auto brightest = [&] (const juce::Image& image) {
        int best = 0;
        gui_test::countPixels (image, face, [&] (juce::Colour c) { best = juce::jmax (best, (int) c.getRed()); return false; });
        return best;
    };

    // Light grey at alpha 0x80 over the face: about halfway between the two.
    EXPECT_GE (brightest (enabledImage), 0xcc - 2);
    // Disabled, the expected red is lightGrey at alpha 0x80 over knobGrey: 0x2f + (0xcc − 0x2f) ×
    // 128/255 ≈ 126.
    const auto halfRed = look.knobGrey.overlaidWith (look.lightGrey.withAlpha ((juce::uint8) 0x80)).getRed();
    EXPECT_NEAR (brightest (disabledImage), halfRed, 3);

    // With p = 0.8, probes 0.1, 0.5 and 0.75 would be lit on an enabled knob; disabled, they show
    // plain knobGrey.
    for (auto f : { 0.1f, 0.5f, 0.75f, 0.95f })
        EXPECT_EQ (disabledImage.getPixelAt (k.onArc (f).x, k.onArc (f).y), look.knobGrey) << f;
}

//==============================================================================
TEST (LabelLooks, ValueBoxAndCaptionColoursAndFonts)
{
    TextSliderLook valueLook;
    WaveformLabelLook captionLook;
    // The outline colour is set on the label itself. The caption look draws it, while the
    // value-box look is expected to draw darkGrey instead.
    const auto captionOutline = juce::Colour (0xff10e020);

    struct Case { ALookAndFeel* look; juce::Colour text; juce::Colour outline; float fontRatio; const char* name; };
    const Case cases[] {
        { &valueLook, valueLook.white, valueLook.darkGrey, 0.8f, "value box" },
        { &captionLook, captionLook.midGrey, captionOutline, 0.7f, "caption" },
    };

    for (const auto& c : cases)
    {
        for (auto height : { 20, 36 })
        {
            juce::Label label ({}, "12.50");
            label.setColour (juce::Label::outlineColourId, captionOutline);
            label.setLookAndFeel (c.look);
            label.setSize (90, height);

            // The font follows the label height: 20 px gives 16 for the value box and 14 for the
            // caption.
            EXPECT_FLOAT_EQ (c.look->getLabelFont (label).getHeight(), (float) height * c.fontRatio) << c.name;

            for (auto enabled : { true, false })
            {
                label.setEnabled (enabled);
                // The snapshot paints the label through the look assigned above.
                const auto image = label.createComponentSnapshot (label.getLocalBounds());
                gui_test::saveSnapshot (image, juce::String ("label-") + c.name + "-" + juce::String (height)
                                                   + (enabled ? "" : "-disabled"));

                // Column 0 at mid height lies on the outline, and a disabled label halves its
                // alpha.
                const auto alpha = enabled ? 1.0f : 0.5f;
                EXPECT_TRUE (sameColour (image.getPixelAt (0, height / 2), c.outline.withMultipliedAlpha (alpha), 1))
                    << c.name << " outline: " << gui_test::describe (image.getPixelAt (0, height / 2));

                // The text's strongest pixels are the text colour, dimmed when disabled.
                juce::Colour strongest;
                // Finds the most opaque pixel, inset 2 px to skip the outline. It starts from a
                // default Colour, whose alpha is 0.
                gui_test::countPixels (image, image.getBounds().reduced (2), [&] (juce::Colour p) {
                    if (p.getAlpha() > strongest.getAlpha())
                        strongest = p;
                    return false;
                });
                EXPECT_NEAR (strongest.getAlpha(), enabled ? 255 : 128, 1) << c.name;
                // withAlpha (1.0f) drops the alpha so that only the RGB channels are compared with
                // the text colour.
                EXPECT_TRUE (sameColour (strongest.withAlpha (1.0f), c.text, 3)) << c.name << ": " << gui_test::describe (strongest);
            }

            // Detaches the look so the label no longer refers to it once the label is destroyed.
            label.setLookAndFeel (nullptr);
        }
    }
}

TEST (TextSliderLook, BarDrawsNothingButTheText)
{
    TextSliderLook look;
    juce::Slider slider (juce::Slider::LinearBarVertical, juce::Slider::TextBoxLeft);
    slider.setSize (80, 24);

    const auto image = gui_test::draw (80, 24, [&] (juce::Graphics& g) {
        // The bar style must paint nothing, leaving the text box as the only visible part.
        look.drawLinearSlider (g, 0, 0, 80, 24, 40.0f, 0.0f, 80.0f, juce::Slider::LinearBarVertical, slider);
    });
    EXPECT_EQ (gui_test::countPixels (image, [] (juce::Colour c) { return ! c.isTransparent(); }), 0);
}

//==============================================================================
namespace
{
    // The range is 0..1, so the value is a proportion of the width. All positions passed to
    // drawLinearSlider are 0, so the marker position can come only from the slider's value.
    juce::Image drawMarker (StartStopSliderLook& look, const char* name, double value, int width, int height)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setName (name);
        slider.setRange (0.0, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setSize (width, height);

        return gui_test::draw (width, height, [&] (juce::Graphics& g) {
            look.drawLinearSlider (g, 0, 0, width, height, 0.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
        });
    }

    // The shade pixel has alpha within 1 of 0x99 and red within 2 of 0x1d, the red channel of
    // backgroundGrey.
    bool isShade (juce::Colour c)
    {
        return std::abs ((int) c.getAlpha() - 0x99) <= 1 && std::abs ((int) c.getRed() - 0x1d) <= 2;
    }
}

TEST (StartStopSliderLook, MarkersShadeTheSampleLeftOut)
{
    StartStopSliderLook look;
    // The temporary slider lives until the end of the full expression, so the reference stays
    // valid for the call.
    EXPECT_EQ (look.getSliderThumbRadius (*std::make_unique<juce::Slider>()), 0);

    struct Case { const char* name; double value; };
    const Case cases[] { { "sampleStart", 0.25 }, { "sampleEnd", 0.75 }, { "sampleStart", 0.0 }, { "sampleEnd", 1.0 } };

    for (auto [w, h] : { std::pair { 400, 200 }, std::pair { 900, 300 } })
    {
        for (const auto& c : cases)
        {
            const auto image = drawMarker (look, c.name, c.value, w, h);
            gui_test::saveSnapshot (image, juce::String ("marker-") + c.name + "-" + juce::String (c.value) + "-" + juce::String (w));

            const auto isStart = juce::String (c.name) == "sampleStart";
            // For 400x200 at 0.25: px = 100 and bh = 14, so the body spans y 14 to 186. A start
            // marker shades 100 × 172 = 17200 pixels. Values 0.0 (start) and 1.0 (end) give an
            // empty shade.
            const auto px = (int) (c.value * w);
            const auto bh = (int) std::ceil (h * 0.07f);
            const auto body = juce::Rectangle<int> (0, bh, w, h - 2 * bh);
            const auto expectedShade = isStart ? body.withRight (px) : body.withLeft (px);
            const auto expectedShadeArea = expectedShade.getWidth() * expectedShade.getHeight();

            // The shade covers exactly the part of the sample left out, and nothing else.
            EXPECT_EQ (gui_test::countPixels (image, expectedShade, isShade), expectedShadeArea) << c.name << " " << c.value;
            // Counting over the whole image as well proves no shade falls outside the expected
            // rectangle.
            EXPECT_EQ (gui_test::countPixels (image, isShade), expectedShadeArea) << c.name << " " << c.value;

            // The marker line in mid grey, and its flag with the name on the right side.
            const auto lineX = isStart ? juce::jmin (px, w - 1) : juce::jmax (px - 1, 0);
            EXPECT_GT (image.getPixelAt (lineX, h / 2).getAlpha(), 100) << c.name;
            EXPECT_NEAR (image.getPixelAt (lineX, h / 2).getRed(), look.midGrey.getRed(), 2) << c.name;

            // The flag is 6% of the width by 7% of the height. A start flag hangs right of px at
            // the top; an end flag ends at px at the bottom. For 400x200 at 0.75 it is 24x14 at
            // (276, 186).
            const auto flag = isStart ? juce::Rectangle<int> (px, 0, (int) (w * 0.06f), (int) (h * 0.07f))
                                      : juce::Rectangle<int> (px - (int) (w * 0.06f), h - (int) (h * 0.07f),
                                                              (int) (w * 0.06f), (int) (h * 0.07f));
            // Inset by 2 px so the flag's edge is not counted as text.
            const auto flagInk = gui_test::countPixels (image, flag.reduced (2), [] (juce::Colour p) { return p.getAlpha() > 128; });
            EXPECT_GT (flagInk, 5) << c.name << ": no text in the flag";
        }
    }
}

TEST (StartStopSliderLook, AnyOtherNameDrawsNothing)
{
    StartStopSliderLook look;
    // Only sampleStart and sampleEnd draw; any other name leaves the image empty.
    const auto image = drawMarker (look, "waveform", 0.5, 300, 100);
    EXPECT_EQ (gui_test::countPixels (image, [] (juce::Colour c) { return ! c.isTransparent(); }), 0);
}

//==============================================================================
TEST (ButtonLooks, OutlineFollowsTheToggleAndDisabledHalvesTheFill)
{
    ALookAndFeel look;
    // The base look's ComboBox outline colour is the button outline when not toggled; toggled
    // buttons use the accent instead.
    const auto outline = juce::Colour (0xff20c040);
    look.setColour (juce::ComboBox::outlineColourId, outline);
    const auto fill = juce::Colour (0xffd02020);

    struct Case { bool toggled, enabled; juce::Colour expectedOutline; float fillAlpha; };
    const Case cases[] {
        { false, true, outline, 1.0f },
        { true, true, look.accent, 1.0f },
        { false, false, outline, 0.5f },
        { true, false, look.accent, 0.5f },
    };

    for (auto [w, h] : { std::pair { 80, 30 }, std::pair { 160, 44 } })
    {
        for (const auto& c : cases)
        {
            juce::TextButton button ("Mute");
            button.setLookAndFeel (&look);
            button.setSize (w, h);
            button.setToggleState (c.toggled, juce::dontSendNotification);
            button.setEnabled (c.enabled);

            const auto image = gui_test::draw (w, h, [&] (juce::Graphics& g) {
                // Called with both the highlighted and the down flags set.
                look.drawButtonBackground (g, button, fill, true, true);
            });

            // The centre shows the fill unchanged when enabled, and at half alpha (128) when
            // disabled.
            const auto interior = image.getPixelAt (w / 2, h / 2);
            EXPECT_TRUE (sameColour (interior, fill.withMultipliedAlpha (c.fillAlpha), 1)) << gui_test::describe (interior);
            EXPECT_EQ (interior.getAlpha(), c.enabled ? 255 : 128);

            // A one-pixel outline on the top edge, drawn over the fill.
            EXPECT_TRUE (sameColour (image.getPixelAt (w / 2, 0), c.expectedOutline, 1))
                << "toggled " << c.toggled << ": " << gui_test::describe (image.getPixelAt (w / 2, 0));
            // The bottom row carries the same outline as the top row.
            EXPECT_TRUE (sameColour (image.getPixelAt (w / 2, h - 1), c.expectedOutline, 1));
            // Detaches the look before the button is destroyed at the end of the iteration.
            button.setLookAndFeel (nullptr);
        }
    }
}

TEST (ButtonLooks, ConnectedEdgesAreSquare)
{
    ALookAndFeel look;
    const auto fill = juce::Colour (0xffd02020);

    // A left connection squares the top-left corner and a right connection the bottom-right one.
    // Top and bottom connections leave both corners rounded.
    struct Case { int flags; bool squareLeft, squareRight; };
    const Case cases[] {
        { 0, false, false },
        { juce::Button::ConnectedOnLeft, true, false },
        { juce::Button::ConnectedOnRight, false, true },
        { juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, true, true },
        { juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom, false, false },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setSize (60, 24);
        button.setConnectedEdges (c.flags);
        const auto image = gui_test::draw (60, 24, [&] (juce::Graphics& g) {
            look.drawButtonBackground (g, button, fill, false, false);
        });

        // A square corner covers its corner pixel; a rounded one leaves most of it empty.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha() > 240, c.squareLeft)
            << "flags " << c.flags << ": " << gui_test::describe (image.getPixelAt (0, 0));
        EXPECT_EQ (image.getPixelAt (59, 23).getAlpha() > 240, c.squareRight)
            << "flags " << c.flags << ": " << gui_test::describe (image.getPixelAt (59, 23));
        gui_test::saveSnapshot (image, "button-connected-" + juce::String (c.flags));
    }
}

TEST (ButtonLooks, FontHeightsFollowTheButtonHeight)
{
    ButtonALook buttonLook;
    PageButtonLook pageLook;
    juce::TextButton button;

    for (auto h : { 18, 30, 61 })
    {
        // At 30 px the button font is 21 and the page font 12.6, and the button font is not bold.
        EXPECT_FLOAT_EQ (buttonLook.getTextButtonFont (button, h).getHeight(), (float) h * 0.7f);
        EXPECT_FLOAT_EQ (pageLook.getTextButtonFont (button, h).getHeight(), (float) h * 0.42f);
        EXPECT_FALSE (buttonLook.getTextButtonFont (button, h).isBold());
    }
}

//==============================================================================
TEST (PopupMenuLook, MenuFontFollowsTheEditorHeight)
{
    // Settings are kept in a temporary folder so that changing the editor size touches no real
    // settings.
    testing_support::TempFolder temp;
    Settings settings (temp.folder.getFullPathName());
    PopupMenuLook look (&settings);

    // The menu font is 15 px scaled by the editor size percent: 140 % gives 21.
    const struct { int percent; float height; } cases[] { { 100, 15.0f }, { 200, 30.0f }, { 60, 9.0f }, { 140, 21.0f } };

    for (const auto& c : cases)
    {
        settings.setEditorSizePercent (c.percent);
        EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), c.height) << c.percent << " %";
    }

    PopupMenuLook withoutSettings (nullptr);
    // Without settings the font is 15 px, as at 100 %.
    EXPECT_FLOAT_EQ (withoutSettings.getPopupMenuFont().getHeight(), 15.0f);
}

TEST (PopupMenuLook, ComboBoxWithoutArrowTextCentred)
{
    PopupMenuLook look (nullptr);

    for (auto [w, h] : { std::pair { 200, 30 }, std::pair { 120, 18 } })
    {
        juce::ComboBox box;
        box.setLookAndFeel (&look);
        box.setSize (w, h);
        // The combo font is 0.7 of the box height: 30 px gives 21.
        EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), (float) h * 0.7f);

        juce::Label label;
        look.positionComboBoxText (box, label);
        // The text fills the box inset by one pixel on each side, e.g. (1, 1, 198, 28) for 200x30.
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, w - 2, h - 2));
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), (float) h * 0.7f);

        const auto image = box.createComponentSnapshot (box.getLocalBounds());
        gui_test::saveSnapshot (image, "combo-" + juce::String (w));

        // Flat background where a default box draws its arrow.
        const auto arrowArea = juce::Rectangle<int> (w - h, 3, h - 4, h - 6);
        EXPECT_EQ (gui_test::countPixels (image, arrowArea, [&] (juce::Colour c) { return c != look.controlGrey; }), 0);
        EXPECT_TRUE (sameColour (image.getPixelAt (w / 2, 0), look.midGrey.darker (0.4f), 1))
            << gui_test::describe (image.getPixelAt (w / 2, 0));
        // A corner alpha below 255 shows the free-standing box has rounded corners.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 255) << "rounded corner";

        box.setLookAndFeel (nullptr);
    }
}

TEST (PopupMenuLook, ComboBoxInAPropertyRowHasSquareCorners)
{
    PopupMenuLook look (nullptr);
    juce::Value value (1);
    // The property component creates its own ComboBox child. The scan below finds it, keeping the
    // last match.
    juce::ChoicePropertyComponent property (value, "Size", { "60%", "100%" }, { 60, 100 });

    juce::ComboBox* box = nullptr;
    for (auto* child : property.getChildren())
        if (auto* b = dynamic_cast<juce::ComboBox*> (child))
            box = b;
    ASSERT_NE (box, nullptr);

    box->setSize (100, 24);
    const auto image = gui_test::draw (100, 24, [&] (juce::Graphics& g) {
        look.drawComboBox (g, 100, 24, false, 0, 0, 0, 0, *box);
    });
    // An opaque corner pixel shows square corners when the box sits inside a property row.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 255);
}

//==============================================================================
namespace
{
    // A minimal editor that gives the components below an AudioProcessorEditor ancestor.
    struct TestEditor final : public juce::AudioProcessorEditor
    {
        explicit TestEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
        void paint (juce::Graphics&) override {}
    };
}

TEST (ALookAndFeel, MenusOpenInsideTheEditor)
{
    BatterixAudioProcessor processor;
    ALookAndFeel look;

    // The button and page are nested inside the editor, while outside has no parent at all.
    TestEditor editor (processor);
    juce::Component page, button, outside, explicitParent;
    editor.addChildComponent (page);
    page.addChildComponent (button);

    const auto options = juce::PopupMenu::Options();
    // A target anywhere inside the editor makes the editor the menu's parent. The editor itself, a
    // detached component, or no target at all give null. An explicit parent in the options wins
    // over the editor.
    EXPECT_EQ (look.getParentComponentForMenuOptions (options.withTargetComponent (&button)), &editor);
    EXPECT_EQ (look.getParentComponentForMenuOptions (options.withTargetComponent (&page)), &editor);
    EXPECT_EQ (look.getParentComponentForMenuOptions (options.withTargetComponent (&outside)), nullptr);
    EXPECT_EQ (look.getParentComponentForMenuOptions (options.withTargetComponent (&editor)), nullptr);
    EXPECT_EQ (look.getParentComponentForMenuOptions (options), nullptr);
    EXPECT_EQ (look.getParentComponentForMenuOptions (options.withTargetComponent (&button)
                                                             .withParentComponent (&explicitParent)),
               &explicitParent);
}

TEST (ALookAndFeel, SmallOverrides)
{
    ALookAndFeel look;
    juce::Slider slider;
    // The slider's value popup opens above the slider.
    EXPECT_EQ (look.getSliderPopupPlacement (slider), juce::BubbleComponent::above);

    juce::TextEditor textEditor;
    // The text-editor outline is suppressed: the image stays fully transparent.
    const auto outline = gui_test::draw (40, 20, [&] (juce::Graphics& g) { look.drawTextEditorOutline (g, 40, 20, textEditor); });
    EXPECT_EQ (gui_test::countPixels (outline, [] (juce::Colour c) { return ! c.isTransparent(); }), 0);

    const auto resizer = gui_test::draw (16, 16, [&] (juce::Graphics& g) { look.drawCornerResizer (g, 16, 16, false, false); });
    // Scaled up ten times so the tiny resizer can be seen in the snapshot.
    gui_test::saveSnapshot (resizer.rescaled (160, 160, juce::Graphics::lowResamplingQuality), "corner-resizer");
    // Six 2x2 dots in lightGrey form a triangle in the bottom-right corner, at 8, 11 and 14 px.
    const int dots[][2] { { 14, 8 }, { 11, 11 }, { 14, 11 }, { 8, 14 }, { 11, 14 }, { 14, 14 } };
    for (const auto& dot : dots)
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                EXPECT_EQ (resizer.getPixelAt (dot[0] + dx, dot[1] + dy), look.lightGrey) << dot[0] << "," << dot[1];
    // 6 dots × 4 pixels = 24, so nothing but the dots is drawn.
    EXPECT_EQ (gui_test::countPixels (resizer, [] (juce::Colour c) { return ! c.isTransparent(); }), 24);
}
