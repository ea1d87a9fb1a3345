/*
 * Declares the value-box look, which takes over label drawing and label font and leaves the linear
 * slider drawing empty.
 */
#pragma once

#include "ALookAndFeel.h"

// Value boxes: a slider that shows only its value text.
class TextSliderLook final : public ALookAndFeel
{
public:
    TextSliderLook();
    ~TextSliderLook() override;

    // Both label calls are overridden together so the drawn shape and the font the label measures
    // with agree on the same size.
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    juce::Font getLabelFont (juce::Label& label) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextSliderLook)
};
