#pragma once

#include "InfoText.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Settings;

// A toggle button of the pad edit panel (mute, solo, envelope); its owner sets
// its text, toggling and colours. Reports itself in the info label.
class ButtonAComp final : public juce::TextButton
{
public:
    ButtonAComp (Settings& settings, InfoDisplay& infoLabel);
    ~ButtonAComp() override;

    const InfoText& makeInfoText();

    void mouseMove (const juce::MouseEvent& event) override;

private:
    Settings* settings;
    InfoDisplay* infoLabel;
    InfoText infoText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonAComp)
};
