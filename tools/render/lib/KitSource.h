#pragma once

#include "../../../plugin/BatterixAudioProcessor.h"
#include "../../../state/KitImport.h"
#include "../../../state/KitSamplePaths.h"

#include <optional>

// What the renderer plays: the instrument tree of a drum-kit file or of a host
// state block saved by the plug-in, and the check of its sample files. Message thread.
class KitSource final
{
public:
    struct SampleProblem
    {
        enum class Kind { missing, undecodable, empty, notLoaded };

        int padIndex = 0;
        juce::String path;
        Kind kind = Kind::missing;

        // "pad 3: sample file not found: /path/kick.wav"
        juce::String describe() const;
    };

    // A kit file, or a kit from elsewhere imported (KitImport).
    static std::optional<KitSource> fromKitFile (const juce::File& file, juce::String& error);
    static std::optional<KitSource> fromStateFile (const juce::File& file, juce::String& error);

    // Samples the instrument cannot play: a path that leads to no file, a file that no
    // reader accepts, or one without audio. Pads in ascending order, each pad's samples
    // in its order.
    juce::Array<SampleProblem> findSampleProblems (juce::AudioFormatManager& formatManager) const;

    // Restores the processor the way the plug-in does it: a kit through the kit
    // loader, a state block through the host's restore entry point.
    void applyTo (BatterixAudioProcessor& processor) const;

    // Samples the processor did not take after applyTo, leaving out the ones given
    // (already reported).
    juce::Array<SampleProblem> findPadsNotLoaded (const BatterixAudioProcessor& processor,
                                                  const juce::Array<SampleProblem>& alreadyReported) const;

    // The sample path of pad i as stored (children taken by position, as the restore does).
    juce::String padFilePath (int padIndex) const;
    // The same for one of the pad's samples (0: its own, 1...: its layers).
    juce::String padSamplePath (int padIndex, int sampleIndex) const;

    // The MIDI note pad i plays on, as the restore reads it.
    int padNote (int padIndex) const;

    juce::File file;
    bool isState = false;
    juce::ValueTree instrumentTree; // type "Batterix"; invalid when a state carries none.
                                    // A kit's pads name the files found for them.
    juce::Array<KitSamplePaths::SampleLocation> sampleLocations; // kits: where each sample of each pad was found
    std::optional<KitImport::Kit> imported;                 // kits from elsewhere
    juce::MemoryBlock stateBlock;   // states: the block handed to the processor

private:
    JUCE_LEAK_DETECTOR (KitSource)
};
