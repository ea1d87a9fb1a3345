#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The editor's eight sizes, in percent of 1200 x 500 pixels, smallest first. The
// main menu's "Size" items and the preferences panel's default-size box list them
// in this order.
namespace EditorSizes
{
    constexpr std::array<int, 8> percents { 60, 80, 100, 120, 140, 160, 180, 200 };
    constexpr int numSizes = (int) percents.size();

    // "60%", "80%", ...
    inline juce::String itemText (int percent) { return juce::String (percent) + "%"; }
}
