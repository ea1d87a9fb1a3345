#include "InstrumentState.h"
#include "SafeXml.h"
#include "PadsTree.h"
#include "Settings.h"
#include "../engine/PadParameters.h"

#include <set>
#include <unordered_map>

namespace StateIds
{
    const juce::Identifier batterix { "Batterix" },
                           fullState { "FullState" },
                           editorSize { "editorSize" },
                           activePad { "activePad" },
                           loadedDrumKitName { "loadedDrumKitName" },
                           fileType { "FileType" },
                           param { "PARAM" },
                           paramId { "id" },
                           paramValue { "value" };

    const juce::String drumKitFileType { "DrumKit" };
}

namespace
{
    // Every pad parameter in the order of the parameter table, pad 0's first: the
    // processor's own list, which holds the table in that order (no lookups by name,
    // which took much of a state's saving and restoring).
    template <typename Function>
    void forEachPadParameter (juce::AudioProcessorValueTreeState& parameters, Function&& function)
    {
        for (auto* parameter : parameters.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                function (ranged->paramID, *ranged);
    }

    float defaultValueOf (const juce::RangedAudioParameter& parameter)
    {
        return parameter.convertFrom0to1 (parameter.getDefaultValue());
    }

    // A copy of the tree whose properties each appear once. XML allows an attribute once
    // per element, but JUCE's parser keeps every copy and a tree made from the element
    // holds them all: a restore reads the first, a save writes the last. The first is kept.
    juce::ValueTree withEachPropertyOnce (const juce::ValueTree& tree)
    {
        juce::ValueTree copy (tree.getType());

        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (const auto name = tree.getPropertyName (i); ! copy.hasProperty (name))
                copy.setProperty (name, tree.getProperty (name), nullptr);

        for (const auto& child : tree)
            copy.appendChild (withEachPropertyOnce (child), nullptr);

        return copy;
    }

    juce::ValueTree makeParam (const juce::String& id, float value)
    {
        juce::ValueTree child (StateIds::param);
        child.setProperty (StateIds::paramId, id, nullptr);
        child.setProperty (StateIds::paramValue, value, nullptr);
        return child;
    }
}

juce::ValueTree InstrumentState::copyParameters (juce::AudioProcessorValueTreeState& parameters)
{
    auto copy = parameters.copyState();

    // The first child with each id, as getChildWithProperty finds it, looked up once
    // instead of by a walk through all 240 children per parameter.
    std::unordered_map<juce::String, juce::ValueTree> childrenById;
    for (const auto& child : copy)
        childrenById.emplace (child[StateIds::paramId].toString(), child);

    forEachPadParameter (parameters, [&] (const juce::String& id, juce::RangedAudioParameter&)
    {
        // The parameter's own current value, exactly what JUCE writes when it flushes.
        const auto value = parameters.getRawParameterValue (id)->load();
        const auto found = childrenById.find (id);
        auto child = found != childrenById.end() ? found->second : juce::ValueTree();

        if (child.isValid())
            child.setProperty (StateIds::paramValue, value, nullptr);
        else
            copy.appendChild (makeParam (id, value), nullptr);
    });

    return copy;
}

juce::ValueTree InstrumentState::defaultParameters (juce::AudioProcessorValueTreeState& parameters)
{
    auto copy = copyParameters (parameters);

    forEachPadParameter (parameters, [&] (const juce::String& id, juce::RangedAudioParameter& parameter)
    {
        copy.getChildWithProperty (StateIds::paramId, id).setProperty (StateIds::paramValue, defaultValueOf (parameter), nullptr);
    });

    return copy;
}

juce::ValueTree InstrumentState::completeParameters (const juce::ValueTree& savedParameters,
                                                     juce::AudioProcessorValueTreeState& parameters)
{
    juce::ValueTree complete (parameters.state.getType());
    std::set<juce::String> seen;

    for (const auto& savedChild : savedParameters)
    {
        if (! savedChild.hasType (StateIds::param))
            continue;

        const auto id = savedChild[StateIds::paramId].toString();
        auto* parameter = parameters.getParameter (id);

        if (parameter == nullptr || ! seen.insert (id).second)
            continue;

        auto child = withEachPropertyOnce (savedChild);
        if (! child.hasProperty (StateIds::paramValue))
            child.setProperty (StateIds::paramValue, defaultValueOf (*parameter), nullptr);
        else if (const auto& value = child[StateIds::paramValue]; value.isString())
            if (const auto safe = SafeXml::numberText (value.toString()); safe != value.toString())
                child.setProperty (StateIds::paramValue, safe, nullptr); // the tree turns it into a number

        complete.appendChild (child, nullptr);
    }

    forEachPadParameter (parameters, [&] (const juce::String& id, juce::RangedAudioParameter& parameter)
    {
        if (seen.count (id) == 0)
            complete.appendChild (makeParam (id, defaultValueOf (parameter)), nullptr);
    });

    return complete;
}

juce::ValueTree InstrumentState::createInstrumentTree (const juce::ValueTree& parameterCopy, const juce::ValueTree& padsTree)
{
    // A copy of the pad tree, so the live tree never gains a parent (its listeners are
    // editor components) and a save can never race another over that parent.
    juce::ValueTree tree (StateIds::batterix);
    tree.appendChild (parameterCopy, nullptr);
    tree.appendChild (padsTree.createCopy(), nullptr);
    return tree;
}

std::unique_ptr<juce::XmlElement> InstrumentState::createKitXml (const juce::ValueTree& instrumentTree)
{
    auto xml = instrumentTree.createXml();
    xml->setAttribute (StateIds::fileType, StateIds::drumKitFileType);
    return xml;
}

std::unique_ptr<juce::XmlElement> InstrumentState::createFullStateXml (const juce::ValueTree& instrumentTree,
                                                                      const Settings& settings)
{
    juce::ValueTree fullState (StateIds::fullState);
    fullState.appendChild (instrumentTree.createCopy(), nullptr);

    auto xml = fullState.createXml();
    xml->setAttribute (StateIds::editorSize, settings.editorSizePercent);
    xml->setAttribute (StateIds::activePad, settings.activePadIndex);
    xml->setAttribute (StateIds::loadedDrumKitName, settings.loadedDrumKitName);
    return xml;
}

bool InstrumentState::isFullState (const juce::XmlElement& xml)
{
    return xml.getTagName() == StateIds::fullState.toString();
}

bool InstrumentState::isDrumKit (const juce::XmlElement& xml)
{
    return xml.getTagName() == StateIds::batterix.toString()
        && xml.getStringAttribute (StateIds::fileType) == StateIds::drumKitFileType;
}
