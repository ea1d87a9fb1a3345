#include <gtest/gtest.h>

#include "support/RenderFixture.h"

#include <cmath>

using namespace testing_support;

namespace
{
    constexpr double rate = 44100.0;
    constexpr float panNorm = 0.70710677f;

    float leftPanGain (float pan)
    {
        const auto theta = pan * juce::MathConstants<float>::halfPi * 0.5f;
        return (std::cos (theta) - std::sin (theta)) * panNorm;
    }

    float rightPanGain (float pan)
    {
        const auto theta = pan * juce::MathConstants<float>::halfPi * 0.5f;
        return (std::cos (theta) + std::sin (theta)) * panNorm;
    }

    // Level of the second hit of a 1 kHz sine (the first after a load ramps up), measured
    // where smoothing and filters have settled.
    struct Levels
    {
        double left, right;
    };

    Levels hitLevels (const std::function<void (RenderFixture&)>& setUp, float velocity = 1.0f,
                      const juce::AudioBuffer<float>& sample = sineBuffer (2, 22050, 1000.0, rate))
    {
        RenderFixture fixture (rate);
        EXPECT_TRUE (fixture.loadSample (0, sample, rate));
        setUp (fixture);
        const auto out = fixture.render (8192, { { 0, padHit (0, velocity) }, { 1024, padHit (0, velocity) } });
        return { rms (out, 0, 3000, 4410), rms (out, 1, 3000, 4410) };
    }

    const double sineRms = 0.5 / std::sqrt (2.0);
}

TEST (SamplerVoice, GainsFollowVelocityVolumeAndPan)
{
    const auto half = juce::MidiMessage::noteOn (1, 36, 0.5f).getFloatVelocity();

    struct Case
    {
        const char* name;
        float velocity, velToAmp, volume, pan;
        double expectedLeft, expectedRight; // relative to the input
    };

    const Case cases[] = {
        { "full velocity", 1.0f, 1.0f, 1.0f, 0.0f, panNorm, panNorm },
        { "half velocity", half, 1.0f, 1.0f, 0.0f, half * panNorm, half * panNorm },
        { "velocity ignored", half, 0.0f, 1.0f, 0.0f, panNorm, panNorm },
        { "half velocity, half follows", half, 0.5f, 1.0f, 0.0f, (0.5 * half + 0.5) * panNorm, (0.5 * half + 0.5) * panNorm },
        { "volume 0.5", 1.0f, 1.0f, 0.5f, 0.0f, 0.5 * panNorm, 0.5 * panNorm },
        { "volume 2", 1.0f, 1.0f, 2.0f, 0.0f, 2.0 * panNorm, 2.0 * panNorm },
        { "pan hard left", 1.0f, 1.0f, 1.0f, -1.0f, 1.0, 0.0 },
        { "pan hard right", 1.0f, 1.0f, 1.0f, 1.0f, 0.0, 1.0 },
        { "pan 0.3", 1.0f, 1.0f, 1.0f, 0.3f, leftPanGain (0.3f), rightPanGain (0.3f) },
        { "everything", half, 0.7f, 1.5f, -0.4f, (0.7 * half + 0.3) * 1.5 * leftPanGain (-0.4f),
                                                    (0.7 * half + 0.3) * 1.5 * rightPanGain (-0.4f) },
    };

    for (const auto& c : cases)
    {
        const auto levels = hitLevels ([&] (RenderFixture& f)
        {
            f.setParameter (PadParameter::velToAmp, 0, c.velToAmp);
            f.setParameter (PadParameter::volume, 0, c.volume);
            f.setParameter (PadParameter::pan, 0, c.pan);
        }, c.velocity);

        // The wide-open filters take less than 0.01 dB off a 1 kHz sine.
        EXPECT_NEAR (levels.left / sineRms, c.expectedLeft, 1.5e-3) << c.name;
        EXPECT_NEAR (levels.right / sineRms, c.expectedRight, 1.5e-3) << c.name;
    }
}

TEST (SamplerVoice, CentrePanIsThreeDecibelsDownAndAMonoSampleFeedsBothSides)
{
    const auto stereo = hitLevels ([] (RenderFixture&) {});
    EXPECT_NEAR (juce::Decibels::gainToDecibels (stereo.left / sineRms), -3.01, 0.02);

    const auto mono = hitLevels ([] (RenderFixture&) {}, 1.0f, sineBuffer (1, 22050, 1000.0, rate));
    EXPECT_NEAR (mono.left, stereo.left, 1e-6);
    EXPECT_NEAR (mono.right, stereo.right, 1e-6);

    // Distinct sides stay apart: left only in, left only out.
    const auto leftOnly = hitLevels ([] (RenderFixture& f) { f.setParameter (PadParameter::pan, 0, -1.0f); }, 1.0f,
                                     makeBuffer (2, 22050, [] (int ch, int i) { return ch == 0 ? 0.5f * (float) std::sin (0.142476 * i) : 0.0f; }));
    EXPECT_GT (leftOnly.left, 0.3);
    EXPECT_EQ (leftOnly.right, 0.0);
}

TEST (SamplerVoice, PitchAndSourceRateSetTheSpeed)
{
    struct Case { double fileRate, hostRate; float pitch; double expectedFrequency; };
    const Case cases[] = {
        { 44100.0, 44100.0, 0.0f, 1000.0 },
        { 44100.0, 44100.0, 12.0f, 2000.0 },
        { 44100.0, 44100.0, -12.0f, 500.0 },
        { 44100.0, 44100.0, 7.0f, 1000.0 * std::pow (2.0, 7.0 / 12.0) },
        { 48000.0, 44100.0, 0.0f, 1000.0 },   // plays at its own speed and pitch
        { 22050.0, 48000.0, 0.0f, 1000.0 },
        { 96000.0, 44100.0, 12.0f, 2000.0 },
    };

    for (const auto& c : cases)
    {
        RenderFixture fixture (c.hostRate);
        const int frames = (int) c.fileRate; // one second
        ASSERT_TRUE (fixture.loadSample (0, sineBuffer (2, frames, 1000.0, c.fileRate), c.fileRate));
        fixture.setParameter (PadParameter::pitch, 0, c.pitch);

        const auto out = fixture.render ((int) (2.5 * c.hostRate), { { 0, padHit (0) } });
        const auto measured = zeroCrossingFrequency (out, 0, 1000, 8000, c.hostRate);
        EXPECT_NEAR (measured / c.expectedFrequency, 1.0, 1e-3) << c.fileRate << " " << c.hostRate << " " << c.pitch;

        // The note lasts the file's duration divided by the speed.
        const auto speed = std::pow (2.0, c.pitch / 12.0);
        const auto expectedEnd = c.hostRate / speed;
        EXPECT_NEAR (lastNonZeroSample (out), expectedEnd, 0.003 * c.hostRate / speed + 2);
        EXPECT_EQ (fixture.numActiveVoices (0), 0);
    }
}

TEST (SamplerVoice, PitchAutomationBendsASoundingNote)
{
    RenderFixture fixture (rate, 441);
    ASSERT_TRUE (fixture.loadSample (0, sineBuffer (2, 88200, 441.0, rate), rate));

    const auto out = fixture.render (20 * 441, { { 0, padHit (0) } }, [&] (int blockStart)
    {
        if (blockStart == 10 * 441)
            fixture.setParameter (PadParameter::pitch, 0, 12.0f);
    });

    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 500, 3500, rate), 441.0, 0.5);
    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 10 * 441 + 200, 3500, rate), 882.0, 1.0);
}

TEST (SamplerVoice, HalfSpeedSoundsLikeTheLinearlyInterpolatedSample)
{
    // A sine at a quarter of the rate read at half speed must give exactly the
    // sample with the midpoints filled in by straight lines, played at full speed.
    const auto quarter = makeBuffer (2, 4000, [] (int ch, int i) { return 0.5f * (float) ((i % 4 == 1) - (i % 4 == 3)) * (ch == 0 ? 1.0f : -0.5f); });
    const auto interpolated = makeBuffer (2, 8000, [&] (int ch, int i)
    {
        const auto a = quarter.getSample (ch, i / 2);
        const auto b = quarter.getSample (ch, juce::jmin (i / 2 + 1, 3999));
        return (i % 2 == 0) ? a : 0.5f * a + 0.5f * b;
    });

    auto renderAt = [] (const juce::AudioBuffer<float>& sample, float pitch)
    {
        RenderFixture fixture (rate);
        EXPECT_TRUE (fixture.loadSample (0, sample, rate));
        fixture.setParameter (PadParameter::pitch, 0, pitch);
        return fixture.render (4096, { { 0, padHit (0) } });
    };

    const auto slow = renderAt (quarter, -12.0f);
    const auto reference = renderAt (interpolated, 0.0f);

    double maxDifference = 0.0, level = 0.0;
    // The attack (its time scales with the speed) is left out.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 40; i < 4096; ++i)
        {
            maxDifference = juce::jmax (maxDifference, (double) std::abs (slow.getSample (ch, i) - reference.getSample (ch, i)));
            level = juce::jmax (level, (double) std::abs (reference.getSample (ch, i)));
        }

    EXPECT_GT (level, 0.2);
    EXPECT_LT (maxDifference, 1e-5);
}

TEST (SamplerVoice, FirstHitAfterALoadRampsUpFromSilence)
{
    RenderFixture fixture (rate, 256);
    ASSERT_TRUE (fixture.loadSample (0, sineBuffer (2, 1500, 1000.0, rate), rate));

    const auto first = fixture.render (2048, { { 0, padHit (0) } });
    const auto second = fixture.render (2048, { { 0, padHit (0) } });

    EXPECT_LT (rms (first, 0, 0, 40), 0.2 * rms (second, 0, 0, 40)); // the volume alone averages ~0.11 there
    EXPECT_GT (rms (second, 0, 0, 40), 0.2);
    EXPECT_NEAR (rms (first, 0, 1000, 400), rms (second, 0, 1000, 400), 1e-3);
}

TEST (SamplerVoice, VolumeChangesRampLinearlyOverFourMilliseconds)
{
    // Twin instances play the same note; one of them halves the volume mid-note.
    RenderFixture steady (rate, 256), changed (rate, 256);
    const auto sample = sineBuffer (2, 44100, 1000.0, rate);

    for (auto* f : { &steady, &changed })
    {
        ASSERT_TRUE (f->loadSample (0, sample, rate));
        f->render (1024, { { 0, padHit (0) } }); // smoothers settle on this hit
        f->render (1024, { { 0, padHit (0) } });
    }

    changed.setParameter (PadParameter::volume, 0, 0.5f);
    const auto full = steady.render (512);
    const auto ramped = changed.render (512);

    const int rampSteps = (int) (0.004f * rate); // 176
    int checked = 0;

    for (int i = 0; i < 400; ++i)
    {
        if (std::abs (full.getSample (0, i)) < 0.2f)
            continue; // keep away from zero crossings

        const auto expectedGain = i < rampSteps ? 1.0 - 0.5 * (i + 1) / rampSteps : 0.5;
        EXPECT_NEAR (ramped.getSample (0, i) / full.getSample (0, i), expectedGain, 0.01) << i;
        ++checked;
    }

    EXPECT_GT (checked, 100);
}
