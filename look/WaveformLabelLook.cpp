/*
 * Draws each caption in mid grey at 70 % of the label height, outlined in the label's own
 * outlineColourId colour through the shared label shape.
 */
#include "WaveformLabelLook.h"

namespace
{
    constexpr float fontHeightRatio = 0.7f;
}

WaveformLabelLook::WaveformLabelLook() = default;
WaveformLabelLook::~WaveformLabelLook() = default;

void WaveformLabelLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawLabelShape (g, label, getLabelFont (label), midGrey, label.findColour (juce::Label::outlineColourId));
}

juce::Font WaveformLabelLook::getLabelFont (juce::Label& label)
{
    return juce::Font ((float) label.getHeight() * fontHeightRatio);
}
