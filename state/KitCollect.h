#pragma once

#include <juce_data_structures/juce_data_structures.h>

// "Save DrumKit with Samples": a kit file and, beside it, the folder
// "<kit name> Samples" holding a copy of every pad's sample, the kit naming the
// copies (by full path and from its folder), so the two move together. Originals
// are never moved or changed. Message thread.
namespace KitCollect
{
    // "Rock Kit Samples" beside "Rock Kit.bxkt".
    juce::File samplesFolderFor (const juce::File& kitFile);

    // Copies the samples the instrument tree names and writes the kit. Same-named
    // files from different folders get a numbered suffix ("kick 2.wav"); a file that
    // already lies in the samples folder stays as it is. On failure (a sample missing,
    // a full disk, an unwritable folder) a one-line error, and nothing is left behind:
    // no kit file (an old one is replaced only once every copy is in place) and no copy.
    bool write (const juce::ValueTree& instrumentTree, const juce::File& kitFile, juce::String& error);
}
