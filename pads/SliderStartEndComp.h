#pragma once

#include "InfoText.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Settings;

// A sample start or end marker laid over the waveform. Only the marker itself
// takes clicks, so the waveform behind it stays reachable.
class SliderStartEndComp final : public juce::Slider
{
public:
    // The grabbable body around the marker line, in line thicknesses.
    static constexpr float bodyWidthUnits = 15.0f;
    static constexpr float bodyOutwardUnits = 10.0f;

    SliderStartEndComp (Settings& settings, InfoDisplay& infoLabel);
    ~SliderStartEndComp() override;

    const InfoText& makeInfoText();

    void mouseMove (const juce::MouseEvent& event) override;
    bool hitTest (int x, int y) override;

private:
    Settings* settings;
    InfoDisplay* infoLabel;
    InfoText infoText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderStartEndComp)
};
