/*
 * A marker slider over the waveform. Its name picks whether it is the start or the end marker, and
 * that choice sets both its info text and the flag-plus-body shape that hitTest accepts. Dragging
 * is horizontal and linear, and Ctrl, Alt or Command swaps into velocity mode. The value is
 * reported in percent.
 */
#include "SliderStartEndComp.h"

#include "../engine/PadParameters.h"
#include "../look/StartStopSliderLook.h"
#include "../state/Settings.h"
#include "ControlDefaults.h"

SliderStartEndComp::SliderStartEndComp (Settings& s, InfoDisplay& labelToReportTo)
    : settings (&s), infoLabel (&labelToReportTo)
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setVelocityModeParameters (ControlDefaults::dragVelocitySensitivity, ControlDefaults::velocityThreshold,
                               ControlDefaults::velocityOffset, true, juce::ModifierKeys::ctrlAltCommandModifiers);
}

SliderStartEndComp::~SliderStartEndComp() = default;

const InfoText& SliderStartEndComp::makeInfoText()
{
    infoText.object = InfoText::padObject (settings->activePadIndex);

    // A name other than start or end keeps func from the previous call, since the member is
    // reused.
    if (getName() == ParamIds::sampleStart)
        infoText.func = "Sample Start";
    else if (getName() == ParamIds::sampleEnd)
        infoText.func = "Sample End";

    // The value is a fraction of the sample: 0.25 reports as 25.
    infoText.value = InfoText::number (getValue() * 100.0);
    return infoText;
}

void SliderStartEndComp::mouseMove (const juce::MouseEvent&)
{
    infoLabel->showInfo (makeInfoText());
}

bool SliderStartEndComp::hitTest (int x, int y)
{
    const auto isStart = getName() == ParamIds::sampleStart;

    // A slider named neither start nor end takes no clicks at all.
    if (! isStart && getName() != ParamIds::sampleEnd)
        return false;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The x of the marker line in pixels: a value at 30% of a 500-wide slider gives 150.
    const auto x0 = (float) valueToProportionOfLength (getValue()) * w;
    const auto u = juce::jmax (w * StartStopSliderLook::lineThicknessRatio, StartStopSliderLook::minLineThickness);
    const auto flagWidth = w * StartStopSliderLook::flagWidthRatio;
    const auto flagHeight = h * StartStopSliderLook::flagHeightRatio;
    // The start flag sits in the top band and the end flag in the bottom band, so the body fills
    // the height between the two.
    const auto bodyHeight = h - 2.0f * flagHeight;

    juce::Path shape;

    if (isStart)
    {
        shape.addRectangle (x0, 0.0f, flagWidth, flagHeight);
        // The start body is 15 line units wide, with 10 of them left of the line. With u = 2 and
        // x0 = 150 it spans 130 to 160, and the flag hangs to the right at the top.
        shape.addRectangle (x0 - bodyOutwardUnits * u, flagHeight, bodyWidthUnits * u, bodyHeight);
    }
    else
    {
        shape.addRectangle (x0 - flagWidth, h - flagHeight, flagWidth, flagHeight);
        // The end body mirrors the start: it begins 5 units left of the line, so 10 units reach to
        // its right. With u = 2 and x0 = 150 it spans 140 to 170, and the flag hangs to the left
        // at the bottom.
        shape.addRectangle (x0 - (bodyWidthUnits - bodyOutwardUnits) * u, flagHeight, bodyWidthUnits * u, bodyHeight);
    }

    return shape.contains ((float) x, (float) y, ControlDefaults::hitTolerance);
}
