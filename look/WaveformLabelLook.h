#pragma once

#include "ALookAndFeel.h"

// Captions beside the value boxes under the waveform.
class WaveformLabelLook final : public ALookAndFeel
{
public:
    WaveformLabelLook();
    ~WaveformLabelLook() override;

    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    juce::Font getLabelFont (juce::Label& label) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformLabelLook)
};
