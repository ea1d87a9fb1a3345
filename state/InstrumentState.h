#pragma once

// Layer state/: pad tree, plug-in state, kit files, settings, dialog seam. Includes engine/ only.

#include <juce_audio_processors/juce_audio_processors.h>

class Settings;

// Identifiers of the instrument tree and of the host state around it.
namespace StateIds
{
    extern const juce::Identifier batterix,          // the instrument tree: PARAMETERS, then padsData
                                  fullState,         // the host state: attributes below, then Batterix
                                  editorSize, activePad, loadedDrumKitName,
                                  fileType,          // on a kit file's root only
                                  param, paramId, paramValue; // JUCE's PARAM elements and their id / value

    extern const juce::String drumKitFileType;       // the value of fileType: "DrumKit"
}

// Builds and reads the trees that the plug-in state and the drum-kit files carry.
// These helpers take no locks of their own: callers own the trees they pass in.
class InstrumentState final
{
public:
    // Any thread. A copy of the parameter state (copyState, under its lock) in which
    // every parameter has a PARAM child carrying its id and current value. JUCE can
    // leave the value out after a restore from a tree that lacked the parameter.
    static juce::ValueTree copyParameters (juce::AudioProcessorValueTreeState& parameters);

    // Any thread. A copy of the parameter state with every parameter at its default,
    // in the state's own order: the parameters of a kit made from scratch.
    static juce::ValueTree defaultParameters (juce::AudioProcessorValueTreeState& parameters);

    // Any thread. A saved PARAMETERS tree made complete before it replaces the live one:
    // the first PARAM of each known id is kept in its place, one without a value gets
    // the default, parameters it lacks are appended with their defaults, anything else
    // is dropped.
    static juce::ValueTree completeParameters (const juce::ValueTree& savedParameters,
                                               juce::AudioProcessorValueTreeState& parameters);

    // The Batterix tree: the parameter copy, then a copy of the pad data tree.
    static juce::ValueTree createInstrumentTree (const juce::ValueTree& parameterCopy, const juce::ValueTree& padsTree);

    // The instrument tree as a kit file's root: Batterix with FileType "DrumKit".
    static std::unique_ptr<juce::XmlElement> createKitXml (const juce::ValueTree& instrumentTree);

    // FullState with editorSize, activePad and loadedDrumKitName, around the instrument tree.
    static std::unique_ptr<juce::XmlElement> createFullStateXml (const juce::ValueTree& instrumentTree,
                                                                const Settings& settings);

    // Exact, case-sensitive checks of what a root element is.
    static bool isFullState (const juce::XmlElement& xml);
    static bool isDrumKit (const juce::XmlElement& xml);

private:
    InstrumentState() = delete;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentState)
};
