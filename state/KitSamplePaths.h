#pragma once

#include "PadSamples.h"

#include <juce_data_structures/juce_data_structures.h>

// Where a kit file's samples are once the kit has moved: the saved full path, then
// the path saved relative to the kit's folder, then a file of the same name in the
// kit's folder or below it. Host states keep full paths only and never come here.
// Message thread (it reads the disk).
namespace KitSamplePaths
{
    enum class Found
    {
        noSample,        // the pad names no sample
        asSaved,         // padFile leads to the file
        besideKit,       // the kit's folder joined with padFileRel
        byNameNearKit,   // a file of the same name in the kit's folder or below
        missing
    };

    // Levels of folders below the kit's folder that the search by name looks into.
    inline constexpr int searchDepth = 3;

    struct Location
    {
        juce::String savedPath, savedRelativePath;
        juce::File file;     // the file to load; invalid unless found
        Found found = Found::noSample;

        // The path to report for a missing pad: the saved one, else the relative one
        // joined to the kit's folder.
        juce::String reportedPath;
    };

    Location locate (const juce::ValueTree& savedPad, const juce::File& kitFolder);

    // Each pad's location of its own (first) sample, by position as the restore takes them.
    juce::Array<Location> locateAll (const juce::ValueTree& instrumentTree, const juce::File& kitFolder);

    struct SampleLocation
    {
        int padIndex = 0, sampleIndex = 0; // sampleIndex 0: the pad's own; 1...: its layers
        Location location;
    };

    // Every sample of every pad, pads in order, each pad's samples in its order.
    juce::Array<SampleLocation> locateEverySample (const juce::ValueTree& instrumentTree, const juce::File& kitFolder);

    // A copy of the instrument tree in which every sample that was found names its file
    // by full path (padFile, a layer's file), ready for the restore; missing ones keep
    // what they had (the path set to the reported one, so the restore reports them).
    juce::ValueTree resolved (const juce::ValueTree& instrumentTree, const juce::File& kitFolder);

    // The path of a file from a folder with "/" separators and ".." where needed,
    // e.g. "Samples/kick.wav" or "../shared/kick.wav".
    juce::String relativePath (const juce::File& file, const juce::File& folder);

    // A copy of the instrument tree in which every sample carries its path relative to
    // the kit's folder (padFileRel, a layer's fileRel); a pad without one an empty one.
    // A sample that is not at its full path keeps the relative path it has, if any.
    juce::ValueTree withRelativePaths (const juce::ValueTree& instrumentTree, const juce::File& kitFolder);

    // A copy with every relative path empty: what a host state holds.
    juce::ValueTree withoutRelativePaths (const juce::ValueTree& instrumentTree);

    // Writes only the samples' paths (padFile and padFileRel, each layer's file and
    // fileRel, in order) into the pad: every other attribute stays as it was, so a saved
    // tree keeps its exact form.
    void writeSamplePaths (juce::ValueTree pad, const std::vector<PadSamplesTree::Sample>& samples);

    // "as saved", "beside the kit", ...
    juce::String describe (Found found);
}
