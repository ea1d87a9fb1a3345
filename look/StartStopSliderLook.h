#pragma once

#include "ALookAndFeel.h"

// The sample start and end markers laid over the waveform: a flag with the
// marker's name, a thin line, and a shade over the part of the sample left out.
class StartStopSliderLook final : public ALookAndFeel
{
public:
    // Proportions of the marker, shared with the markers' hit shapes.
    static constexpr float flagWidthRatio = 0.06f;
    static constexpr float flagHeightRatio = 0.07f;
    static constexpr float lineThicknessRatio = 0.001f;
    static constexpr float minLineThickness = 0.6f;

    StartStopSliderLook();
    ~StartStopSliderLook() override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;

    int getSliderThumbRadius (juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartStopSliderLook)
};
