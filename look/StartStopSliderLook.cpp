/*
 * Draws a sample start or end marker at the slider's current value, and nothing for a slider of
 * any other name. The start flag hangs right of its line in a band at the top, and the start shade
 * covers everything to the left. The end flag hangs left of its line in a band at the bottom, and
 * the end shade covers everything to the right. The shades cover the parts of the sample outside
 * the markers.
 */
#include "StartStopSliderLook.h"

#include "../engine/PadParameters.h"

namespace
{
    constexpr float flagFontRatio = 0.8f;
    constexpr juce::uint8 shadeAlpha = 0x99;
}

StartStopSliderLook::StartStopSliderLook() = default;
StartStopSliderLook::~StartStopSliderLook() = default;

void StartStopSliderLook::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                            juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto isStart = slider.getName() == ParamIds::sampleStart;

    if (! isStart && slider.getName() != ParamIds::sampleEnd)
        return;

    const auto w = (float) width;
    const auto h = (float) height;
    // The position comes from the slider's value as a proportion of its length, not from
    // sliderPos. With a thumb radius of zero that proportion spans 0 to the full width.
    const auto px = (float) slider.valueToProportionOfLength (slider.getValue()) * w;
    const auto bw = w * flagWidthRatio;
    const auto bh = h * flagHeightRatio;
    // A width of 800 and height of 200 give a 48 by 14 flag, a line thickness of max(0.8, 0.6) =
    // 0.8, and a body 172 high between the two flag bands.
    const auto lt = juce::jmax (w * lineThicknessRatio, minLineThickness);
    const auto bodyHeight = h - 2.0f * bh;

    const auto flag = isStart ? juce::Rectangle<float> (px, 0.0f, bw, bh)
                              : juce::Rectangle<float> (px - bw, h - bh, bw, bh);
    const auto line = isStart ? juce::Rectangle<float> (px, bh, lt, bodyHeight)
                              : juce::Rectangle<float> (px - lt, bh, lt, bodyHeight);
    const auto shade = isStart ? juce::Rectangle<float> (0.0f, bh, px, bodyHeight)
                               : juce::Rectangle<float> (px, bh, w - px, bodyHeight);

    g.setColour (midGrey);
    g.drawRect (flag, lt);
    g.fillRect (line);
    g.setFont (bh * flagFontRatio);
    g.drawFittedText (isStart ? "Start" : "End", flag.toNearestInt(), juce::Justification::centred, 1);

    // The shade meets the line at px without covering it, so the line stays at full colour.
    g.setColour (backgroundGrey.withAlpha (shadeAlpha));
    g.fillRect (shade);
}

int StartStopSliderLook::getSliderThumbRadius (juce::Slider&)
{
    // The value spans the slider's full width.
    return 0;
}
