/*
 * Page buttons use text at 42 % of the button height, for example 8.4 for a 20-pixel button.
 */
#include "PageButtonLook.h"

namespace
{
    constexpr float fontHeightRatio = 0.42f;
}

PageButtonLook::PageButtonLook() = default;
PageButtonLook::~PageButtonLook() = default;

juce::Font PageButtonLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font ((float) buttonHeight * fontHeightRatio);
}
