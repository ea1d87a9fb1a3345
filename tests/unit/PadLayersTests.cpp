// The rule that picks which of a pad's samples a hit plays.

#include <gtest/gtest.h>

#include "engine/PadLayers.h"

#include <set>
#include <vector>

namespace
{
    using Range = PadLayers::Range;

    // Builds layers from the ranges with the given pick rule, cycle by default.
    PadLayers layersOf (std::vector<Range> ranges, PadLayers::Pick pick = PadLayers::Pick::cycle)
    {
        PadLayers layers;
        layers.setLayers (ranges.data(), (int) ranges.size(), pick);
        return layers;
    }

    // Plays the velocities in turn, so the layers' cycle or random state moves on between hits,
    // and returns the chosen indices.
    std::vector<int> hits (PadLayers& layers, std::vector<int> velocities)
    {
        std::vector<int> played;
        for (auto v : velocities)
            played.push_back (layers.choose (v));
        return played;
    }
}

TEST (PadLayers, EachHitPlaysTheCycleOfItsOwnCandidates)
{
    struct Case
    {
        const char* what;
        std::vector<Range> ranges;
        std::vector<int> velocities;
        std::vector<int> played;
    };

    // In the gap case, 64 is 24 from 40 and 26 from 90, so it plays 0. 65 is 25 from both, so both
    // layers are candidates and that set's cycle starts at 0. 66 is nearer to 90. In the clamped
    // case, 0 and -5 become 1 and 200 becomes 127.
    const Case cases[] {
        { "one full-range sample", { { 1, 127 } }, { 1, 64, 127 }, { 0, 0, 0 } },
        { "two layers split at 64", { { 1, 63 }, { 64, 127 } }, { 1, 63, 64, 127 }, { 0, 0, 1, 1 } },
        { "a gap plays the nearest range", { { 1, 40 }, { 90, 127 } }, { 41, 64, 65, 66, 89 }, { 0, 0, 0, 1, 1 } },
        { "equally near ranges are all candidates", { { 1, 40 }, { 50, 127 } }, { 45, 45, 45 }, { 0, 1, 0 } },
        { "below and above every range", { { 30, 60 }, { 61, 90 } }, { 1, 127, 5 }, { 0, 1, 0 } },
        { "shared range cycles in the pad's order", { { 1, 127 }, { 1, 127 }, { 1, 127 } }, { 10, 90, 127, 1 }, { 0, 1, 2, 0 } },
        // Soft hits cycle 0,1; hard hits cycle 2,3; each set keeps its own step.
        { "each candidate set steps on its own", { { 1, 63 }, { 1, 63 }, { 64, 127 }, { 64, 127 } },
          { 10, 100, 10, 100, 100, 10 }, { 0, 2, 1, 3, 2, 0 } },
        // Velocities 50-63 hold layers 0 and 1, 64-127 layers 1 and 2: different sets.
        { "overlapping ranges", { { 1, 63 }, { 50, 127 }, { 64, 127 } },
          { 10, 55, 55, 70, 70, 70 }, { 0, 0, 1, 1, 2, 1 } },
        { "velocities out of range are clamped", { { 1, 10 }, { 120, 127 } }, { 0, -5, 200 }, { 0, 0, 1 } },
        { "no layers", {}, { 64 }, { -1 } },
    };

    for (const auto& c : cases)
    {
        // A fresh PadLayers for each case, so no cycle position carries over between cases.
        auto layers = layersOf (c.ranges);
        EXPECT_EQ (hits (layers, c.velocities), c.played) << c.what;
    }
}

TEST (PadLayers, RangesAreClampedAndSwappedOnLoad)
{
    // 0-300 is clamped to 1-127, 90-20 is swapped to 20-90, and -4..-1 has both ends raised to 1.
    const auto layers = layersOf ({ { 0, 300 }, { 90, 20 }, { -4, -1 } });
    EXPECT_EQ (layers.getRange (0), (Range { 1, 127 }));
    EXPECT_EQ (layers.getRange (1), (Range { 20, 90 }));
    EXPECT_EQ (layers.getRange (2), (Range { 1, 1 }));

    std::vector<Range> tooMany (100, Range { 1, 127 });
    // Only maxLayers of the 100 ranges are kept.
    EXPECT_EQ (layersOf (tooMany).getNumLayers(), PadLayers::maxLayers);
}

TEST (PadLayers, RandomNeverRepeatsTheLastOfASetAndTwoCandidatesAlternate)
{
    auto two = layersOf ({ { 1, 127 }, { 1, 127 } }, PadLayers::Pick::random);
    const auto first = two.choose (100);
    for (int i = 1; i < 20; ++i)
        EXPECT_EQ (two.choose (100), (first + i) % 2) << i;

    auto four = layersOf ({ { 1, 127 }, { 1, 127 }, { 1, 127 }, { 1, 127 } }, PadLayers::Pick::random);
    std::vector<int> counts (4, 0);
    int last = -1;
    // Four thousand hits over four layers come to about 1000 each if, leaving out the last pick,
    // the other three are equally likely; 150 is the allowed spread.
    for (int i = 0; i < 4000; ++i)
    {
        const auto chosen = four.choose (64);
        ASSERT_NE (chosen, last) << "hit " << i;
        ++counts[(size_t) chosen];
        last = chosen;
    }
    for (auto n : counts)
        EXPECT_NEAR (n, 1000, 150) << "uniform among the others";
}

TEST (PadLayers, ResetAndTheSeedMakeTheSameChoicesAgain)
{
    const std::vector<Range> ranges { { 1, 127 }, { 1, 127 }, { 1, 127 }, { 1, 127 }, { 1, 127 } };
    auto a = layersOf (ranges, PadLayers::Pick::random);
    auto b = layersOf (ranges, PadLayers::Pick::random);
    std::vector<int> velocities (50, 80);
    const auto first = hits (a, velocities);
    EXPECT_EQ (hits (b, velocities), first) << "the same seed, the same choices";

    a.reset();
    // reset restores the random state from the seed as well as the cycle steps.
    EXPECT_EQ (hits (a, velocities), first) << "a reset starts again";

    b.setSeed (12345);
    EXPECT_NE (hits (b, velocities), first) << "another instance's seed, other choices";

    auto cycle = layersOf (ranges);
    hits (cycle, { 64, 64 });
    cycle.reset();
    // After a reset the cycle starts with the first sample.
    EXPECT_EQ (cycle.choose (64), 0) << "a reset cycle starts with the first sample";
}
