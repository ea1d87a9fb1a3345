#include <gtest/gtest.h>

#include "support/RenderFixture.h"

#include <cmath>

using namespace testing_support;

// Choke groups in the engine: which hits choke which pads, and at which sample.
namespace
{
    constexpr double rate = 44100.0;
    constexpr double fadeSamples = 88.2; // the retrigger's 2 ms release at 44.1 kHz
    constexpr int fadeEnd = 89;          // the first sample after it that is silent

    struct PadSetup
    {
        int pad, bus, group;
    };

    // Pads each holding a one-second 1 kHz sine on a bus of their own, in the groups given.
    std::unique_ptr<RenderFixture> makeRig (int blockSize, std::initializer_list<PadSetup> pads)
    {
        auto fixture = std::make_unique<RenderFixture> (rate, blockSize);

        for (const auto& p : pads)
        {
            EXPECT_TRUE (fixture->loadSample (p.pad, sineBuffer (2, 44100, 1000.0, rate), rate));
            fixture->setParameter (PadParameter::outChannel, p.pad, (float) p.bus);
            fixture->processor.synthManager.setChokeGroup (p.pad, p.group);
        }

        return fixture;
    }

    // Checks that a bus holds the reference up to the choke, then the retrigger's linear
    // fade from the choke's sample on, then nothing. The fade's shape is measured only on
    // a hit past its attack (a choke in the attack fades from the level reached).
    void expectChokedAt (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& unchoked, int bus,
                         int chokeAt, bool measureFade, const std::string& context)
    {
        int faded = 0;

        for (int ch = 2 * bus; ch < 2 * bus + 2; ++ch)
        {
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const auto full = unchoked.getSample (ch, i);
                const auto got = out.getSample (ch, i);

                if (i < chokeAt)
                {
                    ASSERT_EQ (got, full) << context << ", before the choke, sample " << i;
                }
                else if (i >= chokeAt + fadeEnd)
                {
                    ASSERT_EQ (got, 0.0f) << context << ", after the fade, sample " << i;
                }
                else if (measureFade && std::abs (full) > 0.1f)
                {
                    EXPECT_NEAR (got / full, juce::jmax (0.0, 1.0 - (i - chokeAt + 1) / fadeSamples), 1e-3)
                        << context << ", in the fade, sample " << i;
                    ++faded;
                }
            }
        }

        if (measureFade)
        {
            EXPECT_GT (faded, 60) << context;
        }
    }

    void expectBusesEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int bus,
                           const std::string& context)
    {
        for (int ch = 2 * bus; ch < 2 * bus + 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << context << ", sample " << i;
    }

    double busRms (const juce::AudioBuffer<float>& out, int bus, int start, int numSamples)
    {
        return rms (out, 2 * bus, start, numSamples) + rms (out, 2 * bus + 1, start, numSamples);
    }
}

TEST (ChokeGroups, AHitChokesTheOtherPadAtItsOwnSampleWhateverTheBlockSizeAndBus)
{
    // The open hi-hat (pad 1) on Output 1, the closed one (pad 2) on Output 6, both in group 4.
    struct Case { int openAt, closedAt; };
    const Case cases[] = {
        { 0, 300 },
        { 5, 6 },      // one sample apart
        { 100, 131 },  // closer than JUCE's default sub-block of 32 samples
        { 100, 511 },
        { 0, 512 },    // on a block boundary of the largest block
        { 3, 1029 },
    };

    for (const int blockSize : { 1, 7, 512 })
    {
        for (const auto& c : cases)
        {
            const auto context = "block " + std::to_string (blockSize) + ", open at " + std::to_string (c.openAt)
                               + ", closed at " + std::to_string (c.closedAt);
            constexpr int length = 2048;

            auto both = makeRig (blockSize, { { 0, 0, 4 }, { 1, 5, 4 } });
            auto openOnly = makeRig (blockSize, { { 0, 0, 4 }, { 1, 5, 4 } });
            auto closedOnly = makeRig (blockSize, { { 0, 0, 4 }, { 1, 5, 4 } });

            const auto out = both->render (length, { { c.openAt, padHit (0) }, { c.closedAt, padHit (1) } });
            const auto open = openOnly->render (length, { { c.openAt, padHit (0) } });
            const auto closed = closedOnly->render (length, { { c.closedAt, padHit (1) } });

            expectChokedAt (out, open, 0, c.closedAt, c.closedAt - c.openAt > 20, context);
            expectBusesEqual (out, closed, 5, context + ", the closed hi-hat");
            EXPECT_EQ (both->numActiveVoices (0), 0) << context;
            EXPECT_EQ (both->numActiveVoices (1), 1) << context;
        }
    }
}

TEST (ChokeGroups, OnlyAHitThePadActuallyPlaysChokes)
{
    // Pad 1 sounds on Output 1; pad 2, in its group, is hit 1000 samples later.
    struct Case
    {
        const char* name;
        bool hitterLoaded, hitterMuted, hitterSoloed, soloOthers, chokes;
    };
    const Case cases[] = {
        { "a plain hit", true, false, false, false, true },
        { "a muted hit", true, true, false, false, false },
        { "a hit silenced by other pads' solo", true, false, false, true, false },
        { "a muted but soloed hit", true, true, true, true, true },
        { "a hit on a pad with no sample", false, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        RenderFixture fixture (rate);
        ASSERT_TRUE (fixture.loadSample (0, sineBuffer (2, 44100, 1000.0, rate), rate));
        fixture.processor.synthManager.setChokeGroup (0, 9);
        fixture.processor.synthManager.setChokeGroup (1, 9);
        fixture.setParameter (PadParameter::outChannel, 1, 1.0f);

        if (c.hitterLoaded)
        {
            ASSERT_TRUE (fixture.loadSample (1, sineBuffer (2, 44100, 500.0, rate), rate));
        }
        if (c.hitterMuted)
            fixture.setParameter (PadParameter::isMute, 1, 1.0f);
        if (c.hitterSoloed)
            fixture.setParameter (PadParameter::isSolo, 1, 1.0f);
        if (c.soloOthers)
        {
            // Pad 1 stays audible, so what the hit does to it can be heard.
            ASSERT_TRUE (fixture.loadSample (2, sineBuffer (2, 100, 1000.0, rate), rate));
            fixture.setParameter (PadParameter::isSolo, 0, 1.0f);
            fixture.setParameter (PadParameter::isSolo, 2, 1.0f);
        }

        ASSERT_FALSE (fixture.synth (0).isSilenced()) << c.name;
        const auto out = fixture.render (4096, { { 0, padHit (0) }, { 1000, padHit (1) } });

        EXPECT_GT (busRms (out, 0, 0, 1000), 0.3) << c.name;
        EXPECT_EQ (busRms (out, 0, 1000 + fadeEnd, 1000) == 0.0, c.chokes) << c.name;
        EXPECT_EQ (fixture.numActiveVoices (0), c.chokes ? 0 : 1) << c.name;
    }
}

TEST (ChokeGroups, AChainOfThreePadsHandsTheSoundOnFromHitToHit)
{
    auto rig = makeRig (7, { { 0, 0, 16 }, { 1, 1, 16 }, { 2, 2, 16 } });
    const auto out = rig->render (5000, { { 0, padHit (0) }, { 1000, padHit (1) }, { 2000, padHit (2) }, { 3000, padHit (0) } });

    struct Span { int bus, start, end; bool sounds; };
    const Span spans[] = {
        { 0, 0, 1000, true },       { 0, 1000 + fadeEnd, 3000, false }, { 0, 3000, 5000, true },
        { 1, 0, 1000, false },      { 1, 1000, 2000, true },            { 1, 2000 + fadeEnd, 5000, false },
        { 2, 0, 2000, false },      { 2, 2000, 3000, true },            { 2, 3000 + fadeEnd, 5000, false },
    };

    for (const auto& s : spans)
    {
        const auto level = busRms (out, s.bus, s.start, s.end - s.start);
        if (s.sounds)
            EXPECT_GT (level, 0.3) << "bus " << s.bus << " from " << s.start;
        else
            EXPECT_EQ (level, 0.0) << "bus " << s.bus << " from " << s.start;
    }
}

TEST (ChokeGroups, AHitChokesOnlyTheOtherPadsOfItsOwnGroup)
{
    // Pads 1 and 4 in group 1, pad 2 alone in group 2, pad 3 in none. Pads 1 to 3 sound,
    // then one pad is hit. A pad's own retrigger cuts its first hit, as without groups.
    struct Case
    {
        int hitter;
        std::vector<int> choked;
    };
    const Case cases[] = {
        { 3, { 0 } },
        { 0, { 0 } },
        { 1, { 1 } },
        { 2, { 2 } },
    };

    for (const auto& c : cases)
    {
        auto rig = makeRig (512, { { 0, 0, 1 }, { 1, 1, 2 }, { 2, 2, 0 }, { 3, 3, 1 } });
        rig->render (4096, { { 0, padHit (0) }, { 0, padHit (1) }, { 0, padHit (2) } });
        rig->render (1024, { { 100, padHit (c.hitter) } });

        for (int pad = 0; pad < 4; ++pad)
        {
            const bool wasSounding = pad != 3;
            const bool choked = std::find (c.choked.begin(), c.choked.end(), pad) != c.choked.end();
            const auto expectedVoices = (wasSounding && ! choked ? 1 : 0) + (pad == c.hitter ? 1 : 0);
            EXPECT_EQ (rig->numActiveVoices (pad), expectedVoices) << "hit on pad " << c.hitter + 1 << ", pad " << pad + 1;
        }
    }

    // A pad's retrigger sounds exactly the same in a group as in none.
    auto grouped = makeRig (512, { { 0, 0, 5 } });
    auto alone = makeRig (512, { { 0, 0, 0 } });
    const std::vector<TimedMidi> hits { { 0, padHit (0) }, { 700, padHit (0) }, { 730, padHit (0) } };
    expectBusesEqual (grouped->render (2048, hits), alone->render (2048, hits), 0, "retrigger");
}

TEST (ChokeGroups, AHitStartsOnItsOwnSampleHoweverCloseAnotherPadsHitPrecedesIt)
{
    // JUCE's synthesiser would start it with the earlier event, up to 31 samples early.
    for (const int gap : { 1, 10, 31 })
    {
        auto both = makeRig (512, { { 0, 0, 0 }, { 1, 1, 0 } });
        auto alone = makeRig (512, { { 0, 0, 0 }, { 1, 1, 0 } });
        const auto out = both->render (1024, { { 200, padHit (1) }, { 200 + gap, padHit (0) } });
        const auto reference = alone->render (1024, { { 200 + gap, padHit (0) } });

        expectBusesEqual (out, reference, 0, "gap " + std::to_string (gap));
        EXPECT_EQ (firstNonZeroSample (out, 0), firstNonZeroSample (reference, 0)) << gap;
    }
}

TEST (ChokeGroups, TheEngineKeepsOnlyGroupsOneToSixteen)
{
    RenderFixture fixture (rate);
    auto& manager = fixture.processor.synthManager;

    struct Case { int given, kept; };
    for (const auto& c : { Case { 1, 1 }, Case { 16, 16 }, Case { 0, 0 }, Case { 17, 0 }, Case { -1, 0 }, Case { 1000, 0 } })
    {
        manager.setChokeGroup (4, 7);
        manager.setChokeGroup (4, c.given);
        EXPECT_EQ (manager.getChokeGroup (4), c.kept) << c.given;
    }

    // Pads outside the sixteen are ignored.
    manager.setChokeGroup (-1, 3);
    manager.setChokeGroup (16, 3);
    EXPECT_EQ (manager.getChokeGroup (16), 0);
    EXPECT_EQ (manager.getChokeGroup (-1), 0);
}
