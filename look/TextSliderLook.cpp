/*
 * Draws a value box as its text label only, in white with a dark grey outline through the shared
 * label shape. The font is 80 % of the label height, for example 16 for a 20-pixel label. The
 * slider itself draws nothing.
 */
#include "TextSliderLook.h"

namespace
{
    constexpr float fontHeightRatio = 0.8f;
}

TextSliderLook::TextSliderLook() = default;
TextSliderLook::~TextSliderLook() = default;

void TextSliderLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawLabelShape (g, label, getLabelFont (label), white, darkGrey);
}

juce::Font TextSliderLook::getLabelFont (juce::Label& label)
{
    return juce::Font ((float) label.getHeight() * fontHeightRatio);
}

void TextSliderLook::drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float,
                                       juce::Slider::SliderStyle, juce::Slider&)
{
    // The value text is the whole control.
}
