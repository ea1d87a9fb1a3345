/*
 * A rotary knob that builds its info-label text from its own component name. The name picks both
 * the label and how the value is scaled, and a mouse move sends the result to the info display.
 * The constructor sets up a rotary drag with no text box, where Shift swaps dragging into velocity
 * mode. hitTest narrows clicks to the circle inscribed in the bounds.
 */
#include "SliderAComp.h"

#include "../engine/PadParameters.h"
#include "../state/Settings.h"
#include "ControlDefaults.h"

namespace
{
    // Below this a pan is centred: it reads 0.00, never -0.00.
    constexpr double panCentreTolerance = 0.001;
}

SliderAComp::SliderAComp (Settings& s, InfoDisplay& labelToReportTo)
    : settings (&s), infoLabel (&labelToReportTo)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The trailing true and shiftModifier let Shift swap between normal and velocity dragging,
    // using the sensitivity, threshold and offset shared with the other controls.
    setVelocityModeParameters (ControlDefaults::dragVelocitySensitivity, ControlDefaults::velocityThreshold,
                               ControlDefaults::velocityOffset, true, juce::ModifierKeys::shiftModifier);
}

SliderAComp::~SliderAComp() = default;

// Fills the one reused member and returns a reference to it, so each call overwrites what the last
// one returned. The object is always set, but a name that matches no branch leaves func and value
// as they were.
const InfoText& SliderAComp::makeInfoText()
{
    infoText.object = InfoText::padObject (settings->activePadIndex);

    const auto name = getName();
    const auto v = getValue();

    if (name == ParamIds::volume)
    {
        infoText.func = "Volume";
        infoText.value = InfoText::number (v * 100.0);
    }
    else if (name == ParamIds::pan)
    {
        infoText.func = "Pan";
        // Inside ±0.001 the pan reports exactly 0. For example, -0.0004 would otherwise scale to
        // -0.04 and read as a negative pan.
        infoText.value = InfoText::number (std::abs (v) > panCentreTolerance ? v * 100.0 : 0.0);
    }
    else if (name == ParamIds::pitch)
    {
        infoText.func = "Pitch";
        infoText.value = InfoText::number (v);
    }
    else if (name == ParamIds::lowPass)
    {
        infoText.func = "LowPass";
        infoText.value = InfoText::number (v);
    }
    else if (name == ParamIds::highPass)
    {
        infoText.func = "HighPass";
        infoText.value = InfoText::number (v);
    }
    else if (name == ParamIds::velToAmp)
    {
        infoText.func = "Velocity -> Volume";
        infoText.value = InfoText::number (v * 100.0);
    }

    return infoText;
}

void SliderAComp::mouseMove (const juce::MouseEvent&)
{
    infoLabel->showInfo (makeInfoText());
}

bool SliderAComp::hitTest (int x, int y)
{
    // The diameter is the shorter side, so a 60 x 40 knob takes clicks only inside a 40-pixel
    // circle at its centre, give or take the hit tolerance.
    const auto diameter = (float) juce::jmin (getWidth(), getHeight());

    juce::Path circle;
    circle.addEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (getLocalBounds().toFloat().getCentre()));
    return circle.contains ((float) x, (float) y, ControlDefaults::hitTolerance);
}
