#pragma once

#include "../engine/PadLayers.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// A pad's samples as its tree holds them. The first is the pad's own sample (padFile,
// padFileRel) with its range in velLow and velHigh; each further one is a child
// <layer file fileRel velLow velHigh/>, in order; layerPick says "cycle" or "random".
// Absent attributes mean 1, 127 and "cycle", so a pad with one full-range sample and
// "cycle" carries none of them: trees and files from before layers mean what they meant.
namespace PadSamplesTree
{
    extern const juce::Identifier velLow, velHigh, layerPick, layer, file, fileRel;
    extern const juce::String cycleText, randomText;

    struct Sample
    {
        juce::String file, fileRel;
        PadLayers::Range range;

        bool operator== (const Sample& o) const { return file == o.file && fileRel == o.fileRel && range == o.range; }
    };

    // Every sample the pad names, the pad's own first (also when it names none: an empty
    // path), at most PadLayers::maxLayers; ranges clamped to 1..127 and put in order, as
    // a load takes them. A range bound that is not a whole number reads as absent.
    std::vector<Sample> read (const juce::ValueTree& pad);

    PadLayers::Pick readPick (const juce::ValueTree& pad);

    // Writes the samples and the pick: the first into the pad's own attributes, the rest
    // as layer children (replacing any); velLow, velHigh and layerPick only where they
    // differ from 1, 127 and "cycle". An empty list empties the pad's sample.
    void write (juce::ValueTree pad, const std::vector<Sample>& samples, PadLayers::Pick pick);

    // The number of samples the pad names beyond its own.
    int numExtraLayers (const juce::ValueTree& pad);
}
