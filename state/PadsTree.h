#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Identifiers of the pad data tree: which sample each pad holds and what it shows.
namespace PadsTreeIds
{
    extern const juce::Identifier padsData, padText, padCustomText, padFile, padFileRel;

    // "padData1" .. "padData16" for pad index 0..15
    juce::Identifier padChild (int padIndex);
}

// The tree with its 16 empty pad children, properties in their saved order.
juce::ValueTree createPadsTree();
