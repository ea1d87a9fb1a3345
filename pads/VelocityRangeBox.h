#pragma once

#include "LabelBComp.h"
#include "../engine/PadLayers.h"
#include "../look/TextSliderLook.h"
#include "../look/WaveformLabelLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One sample's velocity range as two value boxes, typed or dragged as the panel's other
// value boxes are; each change applies at once, the other bound pushed along so the
// range never turns over. Message thread only.
class VelocityRangeBox final : public juce::Component
{
public:
    // unit: the height of a value box, the box's one measure.
    VelocityRangeBox (const juce::String& title, PadLayers::Range range, float unit,
                      std::function<void (PadLayers::Range)> onRangeChange);
    ~VelocityRangeBox() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    PadLayers::Range getRange() const;

    juce::Slider lowValue, highValue;

private:
    void valueChanged (juce::Slider& moved, juce::Slider& other, bool movedIsLow);

    TextSliderLook valueLook;
    WaveformLabelLook labelLook;
    juce::Label titleLabel;
    LabelBComp lowLabel { "Low" }, highLabel { "High" };
    std::function<void (PadLayers::Range)> onRangeChange;
    float unit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelocityRangeBox)
};
