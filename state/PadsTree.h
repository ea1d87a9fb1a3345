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

// Pad i's child of a pad data tree, found by its name ("padData" + (i + 1)); invalid if absent.
juce::ValueTree getPadChild (const juce::ValueTree& padsTree, int padIndex);
