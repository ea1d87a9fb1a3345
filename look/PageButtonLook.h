#pragma once

#include "ALookAndFeel.h"

// Buttons that switch pages: a smaller font than the toggle buttons.
class PageButtonLook final : public ALookAndFeel
{
public:
    PageButtonLook();
    ~PageButtonLook() override;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageButtonLook)
};
