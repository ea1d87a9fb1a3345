#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Identifiers of the pad data tree: which sample each pad holds and what it shows.
namespace PadsTreeIds
{
    extern const juce::Identifier padsData, padText, padCustomText, padFile, padFileRel,
                                  chokeGroup, // "1" to "16"; absent (or "0") for none
                                  note;       // "0" to "127"; absent for the pad's default note

    // "padData1" .. "padData16" for pad index 0..15
    juce::Identifier padChild (int padIndex);
}

// The tree with its 16 empty pad children, properties in their saved order.
juce::ValueTree createPadsTree();

// Pad i's child of a pad data tree, found by its name ("padData" + (i + 1)); invalid if absent.
juce::ValueTree getPadChild (const juce::ValueTree& padsTree, int padIndex);

// A pad's choke group: 1 to 16, or 0 for none. Anything but a whole number from 0 to 16
// (absent, empty, "17", "-1", "2.5", " 3") counts as none.
int readChokeGroup (const juce::ValueTree& padChild);

// Writes the choke group after the pad's other properties; none (0, or anything outside
// 1 to 16) removes the property, so a pad in no group is saved exactly as before groups.
void writeChokeGroup (juce::ValueTree padChild, int group);

// A pad's MIDI note (PadNotes): a whole number from 0 to 127, given once. Absent, given
// twice, or anything else ("128", "-1", "C1", "3.5", " 40") reads as the pad's default.
int readPadNote (const juce::ValueTree& padChild, int padIndex);

// Writes the pad's note after its other properties; the pad's default note (or anything
// outside 0 to 127) removes it, so a pad on its default note is saved exactly as before
// notes could move.
void writePadNote (juce::ValueTree padChild, int padIndex, int note);

// Puts the pad's properties in the order a restore into a new instance gives them:
// padText, padCustomText, padFile, padFileRel, chokeGroup, note, velLow, velHigh,
// layerPick, then any others as they were. Edits made in any order then save as the
// same kit, and a saved kit loads and saves again byte for byte. Changes nothing when
// the order is right.
void putPadPropertiesInOrder (juce::ValueTree padChild);
