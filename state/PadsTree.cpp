#include "PadsTree.h"
#include "../engine/PadParameters.h"
#include "../engine/ChokeGroups.h"

namespace PadsTreeIds
{
    const juce::Identifier padsData { "padsData" },
                           padText { "padText" },
                           padCustomText { "padCustomText" },
                           padFile { "padFile" },
                           padFileRel { "padFileRel" },
                           chokeGroup { "chokeGroup" };

    juce::Identifier padChild (int padIndex)
    {
        static const auto names = []
        {
            std::array<juce::Identifier, numPads> ids;
            for (int i = 0; i < numPads; ++i)
                ids[(size_t) i] = juce::Identifier ("padData" + juce::String (i + 1));
            return ids;
        }();
        return names[(size_t) juce::jlimit (0, numPads - 1, padIndex)];
    }
}

juce::ValueTree createPadsTree()
{
    juce::ValueTree tree (PadsTreeIds::padsData);

    for (int i = 0; i < numPads; ++i)
    {
        juce::ValueTree pad (PadsTreeIds::padChild (i));
        pad.setProperty (PadsTreeIds::padText, juce::String(), nullptr);
        pad.setProperty (PadsTreeIds::padCustomText, false, nullptr);
        pad.setProperty (PadsTreeIds::padFile, juce::String(), nullptr);
        pad.setProperty (PadsTreeIds::padFileRel, juce::String(), nullptr);
        tree.appendChild (pad, nullptr);
    }

    return tree;
}

juce::ValueTree getPadChild (const juce::ValueTree& padsTree, int padIndex)
{
    return padsTree.getChildWithName (PadsTreeIds::padChild (padIndex));
}

int readChokeGroup (const juce::ValueTree& padChild)
{
    const auto text = padChild[PadsTreeIds::chokeGroup].toString();

    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return ChokeGroups::none;

    // Digits only; past two significant ones the number is out of range (and could overflow).
    const auto significant = text.trimCharactersAtStart ("0");

    if (significant.length() > 2)
        return ChokeGroups::none;

    const auto group = significant.getIntValue();
    return ChokeGroups::isGroup (group) ? group : ChokeGroups::none;
}

void writeChokeGroup (juce::ValueTree padChild, int group)
{
    if (ChokeGroups::isGroup (group))
        padChild.setProperty (PadsTreeIds::chokeGroup, juce::String (group), nullptr);
    else
        padChild.removeProperty (PadsTreeIds::chokeGroup, nullptr);
}
