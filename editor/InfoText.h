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
