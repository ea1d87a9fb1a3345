#pragma once

#include "ALookAndFeel.h"

// Rotary knobs: a shaded body, a flat face with the knob's short label, a track
// and the value arc. One instance draws every knob of a panel: it configures
// itself from the slider's name each time it draws.
class KnobALook final : public ALookAndFeel
{
public:
    KnobALook();
    ~KnobALook() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    juce::Colour knobColour { knobGrey };
    juce::Colour arcColour { accent };
    juce::String knobLabel;
    bool bipolar = false;

private:
    void configureFor (const juce::String& sliderName);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobALook)
};
