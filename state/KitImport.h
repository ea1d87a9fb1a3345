#pragma once

#include "../engine/PadLayers.h"
#include "../engine/PadParameters.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <optional>
#include <vector>

// Kits from elsewhere made into an instrument tree: a Hydrogen drum kit (its
// drumkit.xml, or a .h2drumkit archive unpacked into a cache folder), an SFZ file
// (the subset drum kits use) or a folder of audio files. Each pad gets every sample the
// kit gives its instrument or note (velocity layers with their ranges, round robins
// with their pick), the instrument's name, and Vol, Pan and Pitch from the kit's
// volume, gain, pan and tuning where given (of the sample that plays velocity 100);
// everything else is default. What could not be kept is listed in the report. A
// sample the kit names but lacks stays on its pad by path, so that the restore and
// the tools report it as missing and a later load finds it once it is there. Message
// thread (it reads the disk).
namespace KitImport
{
    // The sample that plays this velocity gives its pad the name, volume and tuning.
    inline constexpr int referenceVelocity = 100;

    struct Sample
    {
        juce::File file;            // may name a file that is not there
        PadLayers::Range range;
    };

    struct Pad
    {
        std::vector<Sample> samples; // none: the pad stays empty; at most PadLayers::maxLayers
        PadLayers::Pick pick = PadLayers::Pick::cycle;
        juce::String name;
        std::optional<float> volume, pan, pitch; // in the parameters' own ranges, clamped
        int chokeGroup = 0;         // 1 to 16 from the kit's mute or off_by groups; 0 none
        int note = -1;              // the MIDI note the kit plays the pad on; -1: the pad's default

        // The pad's own sample (the first); none when the pad is empty.
        juce::File firstSample() const;
    };

    struct Kit
    {
        juce::String description;   // "Hydrogen drum kit \"GMRockKit\""
        std::array<Pad, numPads> pads;
        juce::StringArray notKept;  // one line each

        // Pads with at least one sample file that is there.
        int numPadsWithSamples() const;

        // Samples on all pads, there or not.
        int numSamples() const;

        // Batterix: a copy of the default parameters with the Vol, Pan and Pitch given,
        // then the 16 pads with their samples.
        juce::ValueTree toInstrumentTree (const juce::ValueTree& defaultParameters) const;

        // One text for the user: what was imported and what was not kept.
        juce::String report() const;
    };

    // What the loaders take as a kit from elsewhere rather than a .bxkt file.
    bool isForeignKit (const juce::File& source);

    // An empty optional and a one-line error when the source is no kit that can be
    // imported, or is malformed or hostile.
    std::optional<Kit> import (const juce::File& source, juce::String& error);

    // The parts, for tests and the tools.
    std::optional<Kit> importHydrogen (const juce::File& drumkitXml, juce::String& error);
    std::optional<Kit> importSfz (const juce::File& sfzFile, juce::String& error);
    std::optional<Kit> importFolder (const juce::File& folder, juce::String& error);
    std::optional<Kit> importHydrogenArchive (const juce::File& archive, juce::String& error);

    // Helpers shared by the importers.
    float clampedVolume (double gain);
    float clampedPan (double pan);
    float clampedPitch (double semitones);
    juce::String countOf (int count, const juce::String& singular, const juce::String& plural);

    // Where archives are unpacked: "batterix-lite/imported" in the user's data folder
    // ($XDG_DATA_HOME, else ~/.local/share).
    juce::File archiveCacheFolder();

    // Archives whose contents would take more than this are refused.
    inline constexpr juce::int64 maxUnpackedBytes = (juce::int64) 2 << 30;
    inline constexpr int maxArchiveEntries = 20000;

    // Unpacks a gzipped (or plain) tar into a new folder inside cacheFolder; entries
    // that would land outside it (absolute paths, "..", links) or a total past
    // maxBytes refuse the whole archive, leaving nothing behind. The folder it made.
    std::optional<juce::File> unpackArchive (const juce::File& archive, const juce::File& cacheFolder,
                                             juce::int64 maxBytes, juce::String& error);
}
