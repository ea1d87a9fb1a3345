#pragma once

#include "InfoText.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Settings;

// Rotary knob of the pad edit panel (volume, pan, pitch, filters, velocity).
// Named after the parameter it edits; reports itself in the info label.
class SliderAComp final : public juce::Slider
{
public:
    SliderAComp (Settings& settings, InfoDisplay& infoLabel);
    ~SliderAComp() override;

    const InfoText& makeInfoText();

    void mouseMove (const juce::MouseEvent& event) override;

    // Only the round knob takes clicks: the corners belong to what lies beneath.
    bool hitTest (int x, int y) override;

private:
    Settings* settings;
    InfoDisplay* infoLabel;
    InfoText infoText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderAComp)
};
