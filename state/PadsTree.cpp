#include "PadsTree.h"
#include "../engine/PadParameters.h"

namespace PadsTreeIds
{
    const juce::Identifier padsData { "padsData" },
                           padText { "padText" },
                           padCustomText { "padCustomText" },
                           padFile { "padFile" },
                           padFileRel { "padFileRel" };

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
