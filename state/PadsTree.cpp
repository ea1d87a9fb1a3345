/*
 * Defines the pads tree's identifiers, builds the empty tree of numPads pads, and reads and writes
 * each pad's note and choke group with strict digit parsing. Pad children are named padData1 to
 * padData16 and are found by name, not by position. Attributes at their default are removed rather
 * than stored, and putPadPropertiesInOrder puts a pad's attributes into one fixed order so the
 * same pad always comes out in the same form.
 */
#include "PadsTree.h"
#include "PadSamples.h"
#include "../engine/PadParameters.h"
#include "../engine/ChokeGroups.h"
#include "../engine/PadNotes.h"

namespace PadsTreeIds
{
    const juce::Identifier padsData { "padsData" },
                           padText { "padText" },
                           padCustomText { "padCustomText" },
                           padFile { "padFile" },
                           padFileRel { "padFileRel" },
                           chokeGroup { "chokeGroup" },
                           note { "note" };

    juce::Identifier padChild (int padIndex)
    {
        // Built once, on first use, and kept for later calls.
        static const auto names = []
        {
            std::array<juce::Identifier, numPads> ids;
            for (int i = 0; i < numPads; ++i)
                ids[(size_t) i] = juce::Identifier ("padData" + juce::String (i + 1));
            return ids;
        }();
        // An index out of range is clamped: -1 gives padData1 and 20 gives padData16.
        return names[(size_t) juce::jlimit (0, numPads - 1, padIndex)];
    }
}

juce::ValueTree createPadsTree()
{
    juce::ValueTree tree (PadsTreeIds::padsData);

    for (int i = 0; i < numPads; ++i)
    {
        juce::ValueTree pad (PadsTreeIds::padChild (i));
        // Every fresh pad carries these four attributes, empty or false.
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
    // An invalid tree when the pads tree has no child of that name.
    return padsTree.getChildWithName (PadsTreeIds::padChild (padIndex));
}

namespace
{
    // A whole number written in digits only, or -1; past maxDigits significant digits the
    // number is out of every range we read (and could overflow).
    int readDigits (const juce::String& text, int maxDigits)
    {
        // A sign or space makes the whole text unreadable: "-1", "+3" and " 3" all give -1.
        if (text.isEmpty() || ! text.containsOnly ("0123456789"))
            return -1;

        const auto significant = text.trimCharactersAtStart ("0");
        // "007" trims to "7" and gives 7; "000" trims to empty and gives 0; for a choke group,
        // allowed two digits, "100" gives -1.
        return significant.length() > maxDigits ? -1 : significant.getIntValue();
    }
}

int readChokeGroup (const juce::ValueTree& padChild)
{
    const auto group = readDigits (padChild[PadsTreeIds::chokeGroup].toString(), 2);
    return ChokeGroups::isGroup (group) ? group : ChokeGroups::none;
}

int readPadNote (const juce::ValueTree& padChild, int padIndex)
{
    const auto fallback = PadNotes::defaultNoteOf (padIndex);

    // An XML element read from a file keeps an attribute given twice, and so does the
    // tree made from it; which of the two was meant is not ours to guess.
    int times = 0;
    // Counts every property with the note name, since a duplicated attribute appears twice here.
    for (int i = 0; i < padChild.getNumProperties(); ++i)
        times += padChild.getPropertyName (i) == PadsTreeIds::note ? 1 : 0;

    // No note attribute, or two of them, gives the pad's default note.
    if (times != 1)
        return fallback;

    const auto note = readDigits (padChild[PadsTreeIds::note].toString(), 3);
    return PadNotes::isNote (note) ? note : fallback;
}

void writePadNote (juce::ValueTree padChild, int padIndex, int note)
{
    // A default or invalid note is removed, so untouched pads carry no note attribute.
    if (PadNotes::isNote (note) && note != PadNotes::defaultNoteOf (padIndex))
        padChild.setProperty (PadsTreeIds::note, note, nullptr);
    else
        padChild.removeProperty (PadsTreeIds::note, nullptr);
}

void writeChokeGroup (juce::ValueTree padChild, int group)
{
    if (ChokeGroups::isGroup (group))
        padChild.setProperty (PadsTreeIds::chokeGroup, juce::String (group), nullptr);
    else
        padChild.removeProperty (PadsTreeIds::chokeGroup, nullptr);
}

void putPadPropertiesInOrder (juce::ValueTree padChild)
{
    static const juce::Identifier order[] { PadsTreeIds::padText, PadsTreeIds::padCustomText, PadsTreeIds::padFile,
                                            PadsTreeIds::padFileRel, PadsTreeIds::chokeGroup, PadsTreeIds::note,
                                            PadSamplesTree::velLow, PadSamplesTree::velHigh, PadSamplesTree::layerPick };

    // Known attributes come first in the fixed order, then any others in the order they already
    // have.
    std::vector<std::pair<juce::Identifier, juce::var>> wanted;
    for (const auto& name : order)
        if (padChild.hasProperty (name))
            wanted.emplace_back (name, padChild[name]);

    for (int i = 0; i < padChild.getNumProperties(); ++i)
    {
        const auto name = padChild.getPropertyName (i);
        if (std::find (std::begin (order), std::end (order), name) == std::end (order))
            wanted.emplace_back (name, padChild[name]);
    }

    // An already ordered pad is left untouched, so nothing is removed and set again.
    bool inOrder = (int) wanted.size() == padChild.getNumProperties();
    for (int i = 0; inOrder && i < (int) wanted.size(); ++i)
        inOrder = padChild.getPropertyName (i) == wanted[(size_t) i].first;

    if (inOrder)
        return;

    // Otherwise every attribute is removed and set again in the wanted order with its value kept.
    padChild.removeAllProperties (nullptr);
    for (const auto& [name, value] : wanted)
        padChild.setProperty (name, value, nullptr);
}
