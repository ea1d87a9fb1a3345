#pragma once

#include "ALookAndFeel.h"

// Toggle buttons of the pad edit panel.
class ButtonALook final : public ALookAndFeel
{
public:
    ButtonALook();
    ~ButtonALook() override;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonALook)
};
