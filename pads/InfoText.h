#pragma once

#include <juce_core/juce_core.h>

// One message for the info label: what is described, which setting, its value.
struct InfoText
{
    juce::String object;
    juce::String func;
    juce::String value;

    // "PAD 3" for pad index 2: pads are shown numbered from 1.
    static juce::String padObject (int padIndex) { return "PAD " + juce::String (padIndex + 1); }

    // Values are shown with exactly two decimals.
    static juce::String number (double value) { return juce::String (value, 2); }
};

// Where a control reports what it does: the editor's info label. The controls
// know only this, so they sit below the editor page that owns the label.
class InfoDisplay
{
public:
    virtual ~InfoDisplay() = default;
    virtual void showInfo (const InfoText& info) = 0;
};
