#pragma once

#include "RenderFixture.h"

namespace testing_support
{
    // A deterministic, busy use of all 16 pads: samples of several rates, lengths and
    // channel counts, hits on several MIDI channels with retriggers and dropped hits,
    // and parameter automation between blocks. Two fixtures given the same pattern
    // receive exactly the same calls.
    class BusyPattern
    {
    public:
        explicit BusyPattern (juce::int64 patternSeed = 1) : seed (patternSeed) {}

        // Writes and loads a sample onto every pad and sets the pads' starting parameters.
        void setUp (RenderFixture& fixture) const;

        // Hits and releases over the given number of samples.
        std::vector<TimedMidi> events (int numSamples) const;

        // Changes some parameters; call before each block (blockStart in samples).
        void automate (RenderFixture& fixture, int blockStart) const;

        const juce::int64 seed;
    };
}
