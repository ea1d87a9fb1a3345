#pragma once

#include "PluginHost.h"

// The instrument's own state block (what its getStateInformation writes: "VC2!",
// the length, the XML) as it sits inside the block a host keeps for a hosted
// instance. Each format wraps it its own way: VST3 in XML around the component
// state in base 64, VST2 as the chunk of an FXB bank, LV2 as a base-64 string in
// a Turtle document. Message thread.
class HostedInstrumentState final
{
public:
    // The instrument's block inside a host's block; empty when there is none.
    static juce::MemoryBlock find (const juce::MemoryBlock& hostBlock, PluginHost::Format format);

    // The host's block with the instrument's block replaced; empty when there is none to replace.
    static juce::MemoryBlock replace (const juce::MemoryBlock& hostBlock, PluginHost::Format format,
                                      const juce::MemoryBlock& instrumentBlock);

    // Restores a hosted instance of the instrument from the instrument's own block,
    // by way of the instance's current host block. False and a reason on failure.
    static bool apply (juce::AudioPluginInstance& instance, const juce::MemoryBlock& instrumentBlock, juce::String& error);

    static PluginHost::Format formatOf (const juce::AudioPluginInstance& instance);

private:
    // An LV2 host's block with its ports' values made those the instrument's block
    // holds, as a host's own saved session carries them.
    static juce::MemoryBlock withPortValuesOf (const juce::MemoryBlock& lv2Block, const juce::MemoryBlock& instrumentBlock);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostedInstrumentState)
};
