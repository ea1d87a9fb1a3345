#pragma once

#include "InfoText.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Settings;

// A value box: a vertical bar slider that shows only its value text, dragged
// in velocity mode. Used for the sample range in percent and the envelope times.
class SliderTextualComp final : public juce::Slider
{
public:
    SliderTextualComp (Settings& settings, InfoDisplay& infoLabel);
    ~SliderTextualComp() override;

    const InfoText& makeInfoText();

    void mouseMove (const juce::MouseEvent& event) override;

    juce::String getTextFromValue (double value) override;

    // Typed text is in the shown unit, so it is divided by the multiplier.
    double getValueFromText (const juce::String& text) override;

    int valueMultiplier = 1;
    bool forceTwoDecimals = false;

private:
    Settings* settings;
    InfoDisplay* infoLabel;
    InfoText infoText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderTextualComp)
};
