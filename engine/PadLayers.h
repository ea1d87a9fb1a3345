#pragma once

// Layer engine/: the sound. Includes nothing of the project above it.

#include <array>
#include <cstddef>
#include <cstdint>

// A pad's samples (up to maxLayers, each with a velocity range inside 1..127) and the
// rule that picks the one a hit plays:
// - the candidates are the samples whose range holds the hit's velocity; if none does,
//   those whose range is nearest to it (all tied ones): a hit never falls in a gap;
// - of several, "cycle" plays them in the pad's order, one step per hit that has this
//   very set of candidates, starting with the first; "random" draws one uniformly,
//   never the one this set of candidates played last.
// The choice works on fixed tables: no allocation, lock or disk access. Whoever owns the
// pad serialises setLayers and reset with choose (the pad synthesiser's lock).
class PadLayers final
{
public:
    static constexpr int maxLayers = 64;
    static constexpr int lowestVelocity = 1, highestVelocity = 127;

    enum class Pick { cycle, random };

    struct Range
    {
        int low = lowestVelocity, high = highestVelocity;

        // Inside 1..127, low <= high: what a load makes of any pair.
        static Range sanitised (int low, int high) noexcept;
        bool operator== (const Range& other) const noexcept { return low == other.low && high == other.high; }
    };

    // The ranges of layers 0..count-1 (count clamped to 0..maxLayers, each range
    // sanitised), the pick rule; every cycle position and the generator start again.
    void setLayers (const Range* ranges, int count, Pick pick) noexcept;

    // Every cycle position back to the first sample and the generator to its seed.
    void reset() noexcept;

    // The layer a hit of this velocity (clamped to 1..127) plays, stepping the cycle or
    // the generator; -1 when the pad has no layers.
    int choose (int velocity) noexcept;

    int getNumLayers() const noexcept { return numLayers; }
    Pick getPick() const noexcept { return pick; }
    Range getRange (int layer) const noexcept { return ranges[(std::size_t) layer]; }

    // The candidates of a velocity, one bit per layer.
    std::uint64_t candidatesFor (int velocity) const noexcept;

    // Seeds the generator of "random" (per instance: a render of the same kit and MIDI
    // gives the same file every time).
    void setSeed (std::uint64_t seed) noexcept;

private:
    std::uint64_t nextRandom() noexcept;

    std::array<Range, maxLayers> ranges {};
    int numLayers = 0;
    Pick pick = Pick::cycle;

    // Velocities with the same candidates share an entry: the state that "one step per
    // hit that has exactly this set" keeps.
    static constexpr int numVelocities = highestVelocity + 1;
    std::array<std::uint8_t, numVelocities> setOfVelocity {};
    std::array<std::uint64_t, numVelocities> members {};
    std::array<std::uint8_t, numVelocities> nextInCycle {};
    std::array<std::int8_t, numVelocities> lastPlayed {};
    int numSets = 0;

    std::uint64_t seed = 0x9e3779b97f4a7c15ull, state = seed;
};
