/*
 * Builds, on each setLayers, lookup tables that map every velocity 1..127 to a shared set of
 * candidate layers, so that choose needs only bit operations and array reads. Velocities whose
 * candidate bitmasks are equal share one set index, so the cycle position and the last played
 * layer kept per set advance together for all of them.
 */
#include "PadLayers.h"

#include <algorithm>

namespace
{
    int countOf (std::uint64_t bits) noexcept { return __builtin_popcountll (bits); }

    // The index of the n-th set bit (n from 0).
    int nthMember (std::uint64_t bits, int n) noexcept
    {
        for (; n > 0; --n)
            bits &= bits - 1;
        return __builtin_ctzll (bits);
    }
}

PadLayers::Range PadLayers::Range::sanitised (int low, int high) noexcept
{
    low = std::clamp (low, lowestVelocity, highestVelocity);
    high = std::clamp (high, lowestVelocity, highestVelocity);
    return low <= high ? Range { low, high } : Range { high, low };
}

void PadLayers::setLayers (const Range* newRanges, int count, Pick newPick) noexcept
{
    numLayers = std::clamp (count, 0, maxLayers);
    pick = newPick;

    for (int i = 0; i < numLayers; ++i)
        ranges[(std::size_t) i] = Range::sanitised (newRanges[i].low, newRanges[i].high);

    numSets = 0;
    members.fill (0);

    for (int v = lowestVelocity; v <= highestVelocity; ++v)
    {
        // Layers holding v; else the nearest ones, all tied.
        std::uint64_t holding = 0, nearest = 0;
        // Starts above any possible distance (at most 126), so whenever there are layers some
        // layer is nearest and no candidate set is empty.
        int nearestDistance = numVelocities;

        for (int i = 0; i < numLayers; ++i)
        {
            const auto& r = ranges[(std::size_t) i];
            const auto distance = v < r.low ? r.low - v : (v > r.high ? v - r.high : 0);

            if (distance == 0)
                holding |= std::uint64_t (1) << i;
            else if (distance < nearestDistance)
            {
                nearestDistance = distance;
                nearest = std::uint64_t (1) << i;
            }
            else if (distance == nearestDistance)
                nearest |= std::uint64_t (1) << i;
        }

        // With layers 1..40 and 60..127, velocity 20 is held by layer 0 alone, velocity 45 is
        // nearest layer 0, and velocity 50 lies 10 from both, so both are candidates.
        const auto candidates = holding != 0 ? holding : nearest;

        int set = 0;
        while (set < numSets && members[(std::size_t) set] != candidates)
            ++set;

        if (set == numSets)
            members[(std::size_t) numSets++] = candidates;

        setOfVelocity[(std::size_t) v] = (std::uint8_t) set;
    }

    setOfVelocity[0] = setOfVelocity[(std::size_t) lowestVelocity];
    reset();
}

void PadLayers::reset() noexcept
{
    nextInCycle.fill (0);
    lastPlayed.fill (-1);
    state = seed;
}

void PadLayers::setSeed (std::uint64_t newSeed) noexcept
{
    // A zero state would stay zero under the shifts and xors, so zero is replaced by the default.
    seed = newSeed != 0 ? newSeed : 0x9e3779b97f4a7c15ull;
    state = seed;
}

std::uint64_t PadLayers::candidatesFor (int velocity) const noexcept
{
    if (numLayers == 0)
        return 0;
    return members[setOfVelocity[(std::size_t) std::clamp (velocity, lowestVelocity, highestVelocity)]];
}

std::uint64_t PadLayers::nextRandom() noexcept
{
    // xorshift64*: plenty for choosing among a few recordings.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545f4914f6cdd1dull;
}

int PadLayers::choose (int velocity) noexcept
{
    if (numLayers == 0)
        return -1;

    const auto set = (std::size_t) setOfVelocity[(std::size_t) std::clamp (velocity, lowestVelocity, highestVelocity)];
    const auto candidates = members[set];
    const auto count = countOf (candidates);

    if (count == 1)
        return __builtin_ctzll (candidates);

    int chosen;

    if (pick == Pick::cycle)
    {
        // For candidates {0, 2, 5} the positions run 0, 1, 2, 0, playing layers 0, 2, 5, 0.
        const auto position = nextInCycle[set] % count;
        chosen = nthMember (candidates, position);
        nextInCycle[set] = (std::uint8_t) ((position + 1) % count);
    }
    else
    {
        // Uniform among the candidates but the last one played.
        const auto last = lastPlayed[set];
        // With at least two candidates, one remains once the last played is removed, so the modulo
        // never divides by zero; the generator's high 32 bits pick the index.
        const auto others = last >= 0 ? candidates & ~(std::uint64_t (1) << last) : candidates;
        const auto numOthers = countOf (others);
        chosen = nthMember (others, (int) ((nextRandom() >> 32) % (std::uint64_t) numOthers));
    }

    lastPlayed[set] = (std::int8_t) chosen;
    return chosen;
}
