/*
 * Text on the toggle buttons is 70 % of the button height, for example 14 for a 20-pixel button.
 */
#include "ButtonALook.h"

namespace
{
    constexpr float fontHeightRatio = 0.7f;
}

ButtonALook::ButtonALook() = default;
ButtonALook::~ButtonALook() = default;

juce::Font ButtonALook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font ((float) buttonHeight * fontHeightRatio);
}
