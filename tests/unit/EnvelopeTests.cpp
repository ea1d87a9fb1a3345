/*
 * Checks AhdEnvelope's attack, hold, decay and release by stepping it one sample at a time. It
 * counts how many samples the envelope spends rising, sitting exactly at its peak and falling.
 * setUp fixes a 44.1 kHz rate, sets the release to fadeSeconds, and computes the rates before
 * start. run then recomputes the rates before every nextValue and stops at the first finished
 * sample. The later tests reach into the public fields to check releaseNow, forceRelease and reset
 * directly.
 */
#include <gtest/gtest.h>

#include "engine/AhdEnvelope.h"

namespace
{
    struct Stages
    {
        int attack = 0;   // samples before the level first reaches the peak
        int atPeak = 0;   // samples at exactly the peak
        int fall = 0;     // samples after the peak until finished (the finishing one included)
        bool finished = false;
    };

    // Runs the envelope as the voice does (rates recomputed before every sample).
    Stages run (AhdEnvelope& envelope, int maxSamples = 100000)
    {
        Stages stages;
        bool reachedPeak = false;

        for (int i = 0; i < maxSamples; ++i)
        {
            envelope.recalculateRates();
            const auto value = envelope.nextValue();

            // The sample that finishes the envelope is counted as part of the fall.
            if (envelope.finished)
            {
                stages.finished = true;
                ++stages.fall;
                EXPECT_EQ (value, 0.0f);
                EXPECT_EQ (envelope.state, AhdEnvelope::State::idle);
                break;
            }

            // Exact equality, so a value only close to the peak still counts as attack or fall.
            if (value == envelope.peak)
            {
                reachedPeak = true;
                ++stages.atPeak;
            }
            else if (! reachedPeak)
            {
                ++stages.attack;
            }
            else
            {
                ++stages.fall;
            }
        }

        return stages;
    }

    void setUp (AhdEnvelope& envelope, float attack, float hold, float decay, float speed)
    {
        envelope.sampleRate = 44100.0f;
        envelope.speed = speed;
        envelope.attack = attack;
        envelope.hold = hold;
        envelope.decay = decay;
        // The release time is the fade time; the idle test below shows this gives 1/88.2 per
        // sample at 44.1 kHz.
        envelope.release = envelope.fadeSeconds;
        envelope.recalculateRates();
        envelope.start();
    }
}

TEST (AhdEnvelope, StartsIdleWithOnlyTheReleaseRateSet)
{
    AhdEnvelope envelope;
    EXPECT_EQ (envelope.state, AhdEnvelope::State::idle);
    EXPECT_EQ (envelope.attackRate, -1.0f);
    EXPECT_EQ (envelope.decayRate, -1.0f);
    EXPECT_FLOAT_EQ (envelope.releaseRate, 1.0f / (0.002f * 44100.0f));
    EXPECT_EQ (envelope.nextValue(), 0.0f);
    EXPECT_FALSE (envelope.finished);
}

TEST (AhdEnvelope, StageLengthsFollowTheSpeed)
{
    // Attack 0.0001 s, hold 1000 frames, no decay, release 0.002 s at 44.1 kHz.
    struct Case { float speed; int attack; int holdMin, holdMax; int release; };
    // Doubling the speed halves every stage: the 4.41-sample rise becomes about 2.2, the
    // 1000-frame hold becomes 500, and the 88.2-sample fall becomes 44.1.
    const Case cases[] = {
        { 1.0f, 4, 1000, 1002, 89 },  // rises over ~4.41 samples, falls over ~88.2
        { 2.0f, 2, 500, 502, 45 },    // rises over ~2.2, falls over ~44.1
    };

    for (const auto& c : cases)
    {
        AhdEnvelope envelope;
        setUp (envelope, 0.0001f, 1000.0f, 0.0f, c.speed);
        const auto stages = run (envelope);

        EXPECT_EQ (stages.attack, c.attack) << "speed " << c.speed;
        EXPECT_GE (stages.atPeak, c.holdMin) << "speed " << c.speed;
        EXPECT_LE (stages.atPeak, c.holdMax) << "speed " << c.speed;
        EXPECT_EQ (stages.fall, c.release) << "speed " << c.speed;
        EXPECT_TRUE (stages.finished);
    }
}

TEST (AhdEnvelope, DecayRunsItsTimeAndAZeroDecayGoesStraightToRelease)
{
    AhdEnvelope withDecay;
    setUp (withDecay, 0.0001f, 100.0f, 0.01f, 1.0f);
    // A decay of 0.01 s is 441 samples at 44.1 kHz, and it makes up the whole fall.
    EXPECT_NEAR (run (withDecay).fall, 441, 1);

    AhdEnvelope withoutDecay;
    setUp (withoutDecay, 0.0001f, 100.0f, 0.0f, 1.0f);
    // With no decay, only the release falls, in about 89 samples.
    EXPECT_NEAR (run (withoutDecay).fall, 89, 1);
}

TEST (AhdEnvelope, ZeroHoldSkipsTheHold)
{
    AhdEnvelope envelope;
    setUp (envelope, 0.001f, 0.0f, 0.001f, 1.0f);
    const auto stages = run (envelope);
    // 0.001 s is 44.1 samples for both the rise and the fall.
    EXPECT_NEAR (stages.attack, 44, 1);
    EXPECT_LE (stages.atPeak, 2);
    EXPECT_NEAR (stages.fall, 44, 1);
}

TEST (AhdEnvelope, ReleaseNowFadesFromTheCurrentLevel)
{
    AhdEnvelope envelope;
    setUp (envelope, 0.001f, 1000.0f, 0.0f, 1.0f);

    // The rates are not recomputed here: 22 of the 44.1 attack samples give a level near half the
    // peak.
    for (int i = 0; i < 22; ++i)
        envelope.nextValue();

    const auto level = envelope.value;
    ASSERT_GT (level, 0.4f);
    ASSERT_LT (level, 0.6f);

    envelope.releaseNow();
    EXPECT_EQ (envelope.state, AhdEnvelope::State::release);
    // The rate is scaled by the current level, so the fall from that level would still take the
    // full 88.2 samples.
    EXPECT_FLOAT_EQ (envelope.releaseRate, level / (44100.0f * 0.002f));

    // The voice's next rate update restores the full-scale rate: the fall takes
    // the level's share of the release time.
    int samples = 0;
    while (! envelope.finished && samples < 1000)
    {
        envelope.recalculateRates();
        envelope.nextValue();
        ++samples;
    }
    // For example, a level of 0.5 finishes in about 44 samples.
    EXPECT_NEAR (samples, 88.2 * level, 1.0);
}

TEST (AhdEnvelope, ReleaseNowOnAnIdleEnvelopeChangesNothing)
{
    AhdEnvelope envelope;
    envelope.releaseNow();
    EXPECT_EQ (envelope.state, AhdEnvelope::State::idle);
    EXPECT_EQ (envelope.value, 0.0f);
    EXPECT_FALSE (envelope.finished);
}

TEST (AhdEnvelope, ForceReleaseKeepsTheRatesAndResetSilences)
{
    AhdEnvelope envelope;
    setUp (envelope, 0.0001f, 1000.0f, 0.0f, 1.0f);
    for (int i = 0; i < 10; ++i)
        envelope.nextValue();

    // Unlike releaseNow, forceRelease keeps the release rate it already had.
    const auto rate = envelope.releaseRate;
    envelope.forceRelease();
    EXPECT_EQ (envelope.state, AhdEnvelope::State::release);
    EXPECT_EQ (envelope.releaseRate, rate);

    envelope.reset();
    EXPECT_EQ (envelope.state, AhdEnvelope::State::idle);
    EXPECT_EQ (envelope.value, 0.0f);
    EXPECT_EQ (envelope.nextValue(), 0.0f);
}
