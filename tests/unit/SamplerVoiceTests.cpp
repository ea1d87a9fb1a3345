/*
 * Plays samples through a RenderFixture and compares the output with numbers worked out from the
 * parameters. The checks cover gain from velocity, volume and pan, playback speed from pitch and
 * the file's rate, filter attenuation, envelope timing, fades, sample regions and routing to a
 * one-channel bus. Most tests load a sine on pad 0, set pad parameters and render with timed pad
 * hits. They then compare RMS, zero-crossing frequency or the first and last non-zero samples with
 * expected values. A fixture keeps its state between renders, so a first hit is often rendered
 * only to let smoothing settle.
 */
#include <gtest/gtest.h>

#include "support/RenderFixture.h"

#include <cmath>

using namespace testing_support;

namespace
{
    constexpr double rate = 44100.0;
    // 1/√2, the gain each side gets at centre pan.
    constexpr float panNorm = 0.70710677f;

    float leftPanGain (float pan)
    {
        // Pan -1..1 maps to an angle of ±π/4. At pan -1 the left gain is (cos(π/4) +
        // sin(π/4))·panNorm = 1 and the right is 0; at pan 0 both sides are panNorm.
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

    // The second hit, at sample 1024, is measured over 4410 samples from 3000, which is 100 whole
    // cycles of the 1 kHz default, so the RMS carries no partial-cycle error.
    Levels hitLevels (const std::function<void (RenderFixture&)>& setUp, float velocity = 1.0f,
                      const juce::AudioBuffer<float>& sample = sineBuffer (2, 22050, 1000.0, rate))
    {
        RenderFixture fixture (rate);
        EXPECT_TRUE (fixture.loadSample (0, sample, rate));
        setUp (fixture);
        const auto out = fixture.render (8192, { { 0, padHit (0, velocity) }, { 1024, padHit (0, velocity) } });
        return { rms (out, 0, 3000, 4410), rms (out, 1, 3000, 4410) };
    }

    // RMS of a sine with peak 0.5; measured levels are divided by it to get gains relative to the
    // input.
    const double sineRms = 0.5 / std::sqrt (2.0);
}

TEST (SamplerVoice, GainsFollowVelocityVolumeAndPan)
{
    // Read back from a note-on, so the expected gain uses the velocity as MIDI stores it rather
    // than exactly 0.5.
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

    // The expected values follow gain = (velToAmp·velocity + 1 − velToAmp)·volume·pan gain;
    // velToAmp 0 makes velocity drop out entirely.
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
    // 20·log10(1/√2) is −3.01 dB.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (stereo.left / sineRms), -3.01, 0.02);

    const auto mono = hitLevels ([] (RenderFixture&) {}, 1.0f, sineBuffer (1, 22050, 1000.0, rate));
    // A one-channel sample must give exactly the levels that the same sine in both channels gives.
    EXPECT_NEAR (mono.left, stereo.left, 1e-6);
    EXPECT_NEAR (mono.right, stereo.right, 1e-6);

    // Distinct sides stay apart: left only in, left only out.
    const auto leftOnly = hitLevels ([] (RenderFixture& f) { f.setParameter (PadParameter::pan, 0, -1.0f); }, 1.0f,
                                     makeBuffer (2, 22050, [] (int ch, int i) { return ch == 0 ? 0.5f * (float) std::sin (0.142476 * i) : 0.0f; }));
    // Hard left with a silent right input: the right output must be exactly zero, so nothing
    // crosses from one side to the other.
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
        // One second of frames at the file's rate, so at speed 1 the note lasts hostRate output
        // samples whatever the file's rate.
        const int frames = (int) c.fileRate; // one second
        ASSERT_TRUE (fixture.loadSample (0, sineBuffer (2, frames, 1000.0, c.fileRate), c.fileRate));
        fixture.setParameter (PadParameter::pitch, 0, c.pitch);

        // 2.5 s covers the slowest case, pitch −12, whose one-second file plays for two.
        const auto out = fixture.render ((int) (2.5 * c.hostRate), { { 0, padHit (0) } });
        // Frequency is counted over 8000 samples starting at 1000, after the attack.
        const auto measured = zeroCrossingFrequency (out, 0, 1000, 8000, c.hostRate);
        EXPECT_NEAR (measured / c.expectedFrequency, 1.0, 1e-3) << c.fileRate << " " << c.hostRate << " " << c.pitch;

        // The note lasts the file's duration divided by the speed.
        const auto speed = std::pow (2.0, c.pitch / 12.0);
        // For example, pitch +12 on the 96 kHz file with a 44.1 kHz host gives speed 2, so the
        // last sound lands near 22050.
        const auto expectedEnd = c.hostRate / speed;
        EXPECT_NEAR (lastNonZeroSample (out), expectedEnd, 0.003 * c.hostRate / speed + 2);
        // The voice must free itself once its region has played out.
        EXPECT_EQ (fixture.numActiveVoices (0), 0);
    }
}

TEST (SamplerVoice, PitchAutomationBendsASoundingNote)
{
    // Blocks of 441 samples, so the change below lands exactly on the start of block 10.
    RenderFixture fixture (rate, 441);
    ASSERT_TRUE (fixture.loadSample (0, sineBuffer (2, 88200, 441.0, rate), rate));

    // The callback runs before each block, so the pitch changes while the note is already playing.
    const auto out = fixture.render (20 * 441, { { 0, padHit (0) } }, [&] (int blockStart)
    {
        if (blockStart == 10 * 441)
            fixture.setParameter (PadParameter::pitch, 0, 12.0f);
    });

    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 500, 3500, rate), 441.0, 0.5);
    // Measured from 200 samples after the change; one octave up doubles 441 Hz to 882 Hz.
    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 10 * 441 + 200, 3500, rate), 882.0, 1.0);
}

TEST (SamplerVoice, HalfSpeedSoundsLikeTheLinearlyInterpolatedSample)
{
    // A sine at a quarter of the rate read at half speed must give exactly the
    // sample with the midpoints filled in by straight lines, played at full speed.
    const auto quarter = makeBuffer (2, 4000, [] (int ch, int i) { return 0.5f * (float) ((i % 4 == 1) - (i % 4 == 3)) * (ch == 0 ? 1.0f : -0.5f); });
    // Even outputs copy frame i/2 and odd ones average it with the next, the last frame pairing
    // with itself; on the left this gives 0, 0.25, 0.5, 0.25, 0, −0.25, −0.5, −0.25.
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

    // Pitch −12 reads the quarter-rate sine at half speed.
    const auto slow = renderAt (quarter, -12.0f);
    const auto reference = renderAt (interpolated, 0.0f);

    double maxDifference = 0.0, level = 0.0;
    // The attack (its time scales with the speed) is left out.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 40; i < 4096; ++i)
        {
            maxDifference = juce::jmax (maxDifference, (double) std::abs (slow.getSample (ch, i) - reference.getSample (ch, i)));
            // The reference level keeps the comparison from passing on two silent outputs.
            level = juce::jmax (level, (double) std::abs (reference.getSample (ch, i)));
        }

    EXPECT_GT (level, 0.2);
    // A tolerance of 1e-5 demands linear interpolation itself, not just a close approximation.
    EXPECT_LT (maxDifference, 1e-5);
}

TEST (SamplerVoice, FirstHitAfterALoadRampsUpFromSilence)
{
    RenderFixture fixture (rate, 256);
    ASSERT_TRUE (fixture.loadSample (0, sineBuffer (2, 1500, 1000.0, rate), rate));

    // The same fixture renders both hits, so the second one starts after the first hit's ramp has
    // been used up.
    const auto first = fixture.render (2048, { { 0, padHit (0) } });
    const auto second = fixture.render (2048, { { 0, padHit (0) } });

    EXPECT_LT (rms (first, 0, 0, 40), 0.2 * rms (second, 0, 0, 40)); // the volume alone averages ~0.11 there
    EXPECT_GT (rms (second, 0, 0, 40), 0.2);
    // By 1000 samples in, both hits must have reached the same level.
    EXPECT_NEAR (rms (first, 0, 1000, 400), rms (second, 0, 1000, 400), 1e-3);
}

TEST (SamplerVoice, VolumeChangesRampLinearlyOverFourMilliseconds)
{
    // Twin instances play the same note; one of them halves the volume mid-note.
    RenderFixture steady (rate, 256), changed (rate, 256);
    // One second long, so the note is still sounding through all three renders of each fixture.
    const auto sample = sineBuffer (2, 44100, 1000.0, rate);

    for (auto* f : { &steady, &changed })
    {
        ASSERT_TRUE (f->loadSample (0, sample, rate));
        f->render (1024, { { 0, padHit (0) } }); // smoothers settle on this hit
        f->render (1024, { { 0, padHit (0) } });
    }

    // Set between renders, so the ramp starts at sample 0 of the next block.
    changed.setParameter (PadParameter::volume, 0, 0.5f);
    // No events: each fixture continues the hit that is already playing.
    const auto full = steady.render (512);
    const auto ramped = changed.render (512);

    const int rampSteps = (int) (0.004f * rate); // 176
    int checked = 0;

    for (int i = 0; i < 400; ++i)
    {
        if (std::abs (full.getSample (0, i)) < 0.2f)
            continue; // keep away from zero crossings

        // Gain falls by 0.5/176 per sample and reaches 0.5 at sample 175; at i = 87 it is 1 −
        // 0.5·88/176 = 0.75.
        const auto expectedGain = i < rampSteps ? 1.0 - 0.5 * (i + 1) / rampSteps : 0.5;
        EXPECT_NEAR (ramped.getSample (0, i) / full.getSample (0, i), expectedGain, 0.01) << i;
        ++checked;
    }

    // Makes sure that skipping samples near zero crossings still leaves enough samples tested.
    EXPECT_GT (checked, 100);
}

namespace
{
    // Expected magnitude of the 12 dB/octave Butterworth responses, bilinear-warped.
    double lowPassMagnitude (double f, double cutoff, double sampleRate)
    {
        // tan(πf/fs) is the bilinear pre-warp; at f = cutoff the ratio is 1 and the magnitude
        // 1/√2, or −3.01 dB.
        const auto ratio = std::tan (juce::MathConstants<double>::pi * f / sampleRate)
                         / std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
        // Two poles give the fourth power: one octave above the cutoff the ratio is about 2, so
        // the magnitude is about 1/√17, near −12.3 dB.
        return 1.0 / std::sqrt (1.0 + std::pow (ratio, 4.0));
    }

    double highPassMagnitude (double f, double cutoff, double sampleRate)
    {
        // The ratio is inverted relative to the low-pass, so the same formula falls off below the
        // cutoff instead of above it.
        const auto ratio = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate)
                         / std::tan (juce::MathConstants<double>::pi * f / sampleRate);
        return 1.0 / std::sqrt (1.0 + std::pow (ratio, 4.0));
    }
}

TEST (SamplerVoice, FiltersAttenuateOneAndThreeOctavesAway)
{
    struct Case { const char* name; PadParameter filter; float cutoff; double frequency; };
    const Case cases[] = {
        { "low-pass at cutoff", PadParameter::lowPass, 1000.0f, 1000.0 },
        { "low-pass one octave up", PadParameter::lowPass, 1000.0f, 2000.0 },
        { "low-pass three octaves up", PadParameter::lowPass, 1000.0f, 8000.0 },
        { "high-pass at cutoff", PadParameter::highPass, 2000.0f, 2000.0 },
        { "high-pass one octave down", PadParameter::highPass, 2000.0f, 1000.0 },
        { "high-pass three octaves down", PadParameter::highPass, 2000.0f, 250.0 },
    };

    for (const auto& c : cases)
    {
        const auto sample = sineBuffer (2, 22050, c.frequency, rate);
        const auto open = hitLevels ([] (RenderFixture&) {}, 1.0f, sample);
        // Both renders use the same sample, so only the filter setting differs between them.
        const auto filtered = hitLevels ([&] (RenderFixture& f) { f.setParameter (c.filter, 0, c.cutoff); }, 1.0f, sample);

        // Relative to the default (wide-open) setting of the same filter.
        const auto expected = c.filter == PadParameter::lowPass
                                ? lowPassMagnitude (c.frequency, c.cutoff, rate) / lowPassMagnitude (c.frequency, 20000.0, rate)
                                : highPassMagnitude (c.frequency, c.cutoff, rate) / highPassMagnitude (c.frequency, 20.0, rate);
        // The expectation divides by the response at 20 kHz or 20 Hz, the defaults the open render
        // keeps, so the small loss of the default filter cancels out.
        const auto measuredDb = juce::Decibels::gainToDecibels (filtered.left / open.left);
        EXPECT_NEAR (measuredDb, juce::Decibels::gainToDecibels (expected), 0.2) << c.name;
        EXPECT_NEAR (filtered.right, filtered.left, 1e-6) << c.name;
    }
}

TEST (SamplerVoice, CutoffsAtOrAboveHalfTheSourceRateStayFinite)
{
    // The default 20 kHz low-pass and the highest high-pass on files with low rates.
    struct Case { double fileRate; PadParameter filter; float cutoff; bool passes; };
    // Every cutoff is at or above half the file's rate (11025 Hz or 16000 Hz): low-passes there
    // must let the 500 Hz sine through whole, and the 16 kHz high-pass must remove it.
    const Case cases[] = {
        { 22050.0, PadParameter::lowPass, 20000.0f, true },
        { 32000.0, PadParameter::lowPass, 20000.0f, true },
        { 32000.0, PadParameter::lowPass, 16000.0f, true },
        { 22050.0, PadParameter::highPass, 16000.0f, false },
        { 32000.0, PadParameter::highPass, 16000.0f, false },
    };

    for (const auto& c : cases)
    {
        RenderFixture fixture (44100.0);
        ASSERT_TRUE (fixture.loadSample (0, sineBuffer (2, (int) c.fileRate, 500.0, c.fileRate), c.fileRate));
        fixture.setParameter (c.filter, 0, c.cutoff);
        // Two hits; the level is measured on the second, from 5000 for 10000 samples.
        const auto out = fixture.render (44100, { { 0, padHit (0) }, { 2000, padHit (0) } });

        // Every output sample must be finite, not only the stretch that is measured.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << c.fileRate << " " << i;

        // Divides out the sine RMS and the centre-pan gain, so a full pass reads 1.
        const auto level = rms (out, 0, 5000, 10000) / (0.5 / std::sqrt (2.0)) / panNorm;
        EXPECT_NEAR (level, c.passes ? 1.0 : 0.0, 0.01) << c.fileRate;
    }
}

TEST (SamplerVoice, EnvelopeStagesFollowThePitch)
{
    // One second of sine, envelope on: attack 0, hold 0.5, decay 0.4 (ends before the region).
    struct Case { float pitch; double speed; };
    for (const auto& c : { Case { 0.0f, 1.0 }, Case { 12.0f, 2.0 } })
    {
        RenderFixture fixture (rate);
        ASSERT_TRUE (fixture.loadSample (0, sineBuffer (2, 44100, 1000.0, rate), rate));
        fixture.setParameter (PadParameter::isEnvAHD, 0, 1.0f);
        fixture.setParameter (PadParameter::attack, 0, 0.0f);
        fixture.setParameter (PadParameter::hold, 0, 0.5f);
        fixture.setParameter (PadParameter::decay, 0, 0.4f);
        fixture.setParameter (PadParameter::pitch, 0, c.pitch);

        const auto out = fixture.render (50000, { { 0, padHit (0) } });
        const auto full = 0.5 / std::sqrt (2.0) * panNorm;

        // The hold counts source frames: (44100 - 4.41 - 88.2) / 2 of them. The decay
        // time (0.4 s of sample length) is divided by the speed and its rate multiplied
        // by it, so in output samples it shrinks with the square of the speed.
        const auto holdEnd = (44100.0 - 4.41 - 88.2) * 0.5 / c.speed;
        // 4.41 and 88.2 are the 0.0001 s and 0.002 s fades in frames at 44.1 kHz. At speed 1 the
        // hold ends near 22004 and the decay lasts 17640 samples; at speed 2 these become about
        // 11002 and 4410.
        const auto decayLength = 44100.0 * 0.4 / (c.speed * c.speed);
        const auto window = (int) (441 / c.speed);

        // RMS over a window centred on a point, scaled to the full level, so a linear decay reads
        // 0.75 a quarter of the way in and 0.5 halfway.
        auto levelAt = [&] (double centre) { return rms (out, 0, (int) centre - window / 2, window) / full; };

        EXPECT_NEAR (levelAt (holdEnd * 0.5), 1.0, 0.01) << c.pitch;
        EXPECT_NEAR (levelAt (holdEnd + decayLength * 0.25), 0.75, 0.02) << c.pitch;
        EXPECT_NEAR (levelAt (holdEnd + decayLength * 0.5), 0.5, 0.02) << c.pitch;
        EXPECT_NEAR (lastNonZeroSample (out), holdEnd + decayLength, 8.0) << c.pitch; // + attack and stage steps
        EXPECT_EQ (fixture.numActiveVoices (0), 0);
    }
}

TEST (SamplerVoice, AttackTimeIsAShareOfTheSampleLength)
{
    RenderFixture fixture (rate);
    // A constant 0.5 sample, so the ratio below shows the envelope without any waveform in the
    // way.
    ASSERT_TRUE (fixture.loadSample (0, makeBuffer (2, 44100, [] (int, int) { return 0.5f; }), rate));
    fixture.setParameter (PadParameter::isEnvAHD, 0, 1.0f);
    fixture.setParameter (PadParameter::attack, 0, 0.1f);

    // The envelope comes after the filters, so the ratio to the same hit without
    // attack is the envelope itself. The first hit lets the smoothers settle.
    fixture.render (2000, { { 0, padHit (0) } });
    const auto slow = fixture.render (6000, { { 0, padHit (0) } });
    fixture.setParameter (PadParameter::attack, 0, 0.0f);
    // Same fixture, so this no-attack hit also follows a settled first hit; at i = 2000 the
    // expected ratio is 2001/4414.5 ≈ 0.453.
    const auto fast = fixture.render (6000, { { 0, padHit (0) } });

    // attack = 1 s × 0.1 + 0.0001 s: the level rises linearly over 4414 samples.
    for (const int i : { 1000, 2000, 3000, 4000 })
        EXPECT_NEAR (slow.getSample (0, i) / fast.getSample (0, i), (i + 1) / 4414.5, 0.01) << i;
    // By sample 5000 the 4414-sample attack has ended.
    EXPECT_NEAR (slow.getSample (0, 5000) / fast.getSample (0, 5000), 1.0, 1e-4);
}

TEST (SamplerVoice, WithoutEnvelopeTheWholeRegionPlaysWithShortFades)
{
    RenderFixture fixture (rate);
    ASSERT_TRUE (fixture.loadSample (0, sineBuffer (2, 10000, 1000.0, rate), rate));
    fixture.render (12000, { { 0, padHit (0) } }); // the first hit after the load ramps up
    const auto out = fixture.render (12000, { { 0, padHit (0) } });

    // Full level from the fifth sample on (0.0001 s fade-in).
    const auto level = 0.5 * panNorm;
    // The RMS of a sine whose peak is level is that peak divided by √2.
    EXPECT_NEAR (rms (out, 0, 5, 44), level / std::sqrt (2.0), 0.005);

    // A 0.002 s fade that ends with the region (its last 4 frames stay silent).
    EXPECT_NEAR (rms (out, 0, 9600, 300), level / std::sqrt (2.0), 0.005);
    // The last sound comes near frame 9996, because the final 4 frames stay silent.
    EXPECT_NEAR (lastNonZeroSample (out), 10000 - 4, 2);
    EXPECT_EQ (fixture.numActiveVoices (0), 0);
}

TEST (SamplerVoice, SampleRegionSetsStartAndEnd)
{
    // First half silent, second half a 1 kHz sine.
    const auto sample = makeBuffer (2, 44100, [] (int, int i) { return i < 22050 ? 0.0f : 0.5f * (float) std::sin (0.142476 * i); });

    struct Case { float start, end; int firstSound, lastSound; };
    // Start and end are fractions of the 44100 frames. With 0.25..0.75 the region is frames
    // 11025..33075; its first 11025 frames are silent input, so sound appears at 11025 and ends
    // 22050 − 4 output samples in.
    const Case cases[] = {
        { 0.0f, 1.0f, 22050, 44100 - 4 },
        { 0.5f, 1.0f, 0, 22050 - 4 },
        { 0.25f, 0.75f, 11025, 22050 - 4 },
    };

    for (const auto& c : cases)
    {
        RenderFixture fixture (rate);
        ASSERT_TRUE (fixture.loadSample (0, sample, rate));
        fixture.setParameter (PadParameter::sampleStart, 0, c.start);
        fixture.setParameter (PadParameter::sampleEnd, 0, c.end);
        const auto out = fixture.render (50000, { { 0, padHit (0) } });

        EXPECT_NEAR (firstNonZeroSample (out, 0), c.firstSound, 2) << c.start << " " << c.end;
        EXPECT_NEAR (lastNonZeroSample (out), c.lastSound, 2) << c.start << " " << c.end;

        // The release of ~88.2 frames starts 92.2 frames before the end.
        const auto releaseStart = c.lastSound - 88;
        EXPECT_GT (rms (out, 0, releaseStart - 300, 200), 0.2) << c.start;
        EXPECT_LT (rms (out, 0, c.lastSound - 20, 20), 0.05) << c.start;
        EXPECT_EQ (fixture.numActiveVoices (0), 0);
    }
}

TEST (SamplerVoice, EndAtOrBeforeStartFadesOutAtOnce)
{
    // Equal start and end, end before start, and the full inversion 1..0.
    for (const auto& region : { std::pair<float, float> { 0.5f, 0.5f }, { 0.6f, 0.2f }, { 1.0f, 0.0f } })
    {
        RenderFixture fixture (rate);
        ASSERT_TRUE (fixture.loadSample (0, makeBuffer (2, 44100, [] (int, int) { return 0.5f; }), rate));
        fixture.setParameter (PadParameter::sampleStart, 0, region.first);
        fixture.setParameter (PadParameter::sampleEnd, 0, region.second);

        const auto out = fixture.render (2000, { { 0, padHit (0) } });
        // A fade that begins at once leaves nothing after sample 30, and the voice must end.
        EXPECT_LT (lastNonZeroSample (out), 30) << region.first << " " << region.second;
        EXPECT_EQ (fixture.numActiveVoices (0), 0);
    }
}

TEST (SamplerVoice, ReadsStayInsideTheDataAtAnySpeed)
{
    // 192 kHz file, host 22.05 kHz, pitch +12: more than 17 frames per output sample,
    // far past the silent frames after the data while the note fades at its end.
    RenderFixture fixture (22050.0);
    // 2000 mono frames at 192 kHz; a start of 0.9 leaves 200 frames, about 12 output samples at
    // more than 17 frames each.
    ASSERT_TRUE (fixture.loadSample (0, makeBuffer (1, 2000, [] (int, int) { return 0.5f; }), 192000.0));
    fixture.setParameter (PadParameter::pitch, 0, 12.0f);
    fixture.setParameter (PadParameter::sampleStart, 0, 0.9f);

    // A second hit at 1000 starts the note again after the first one has run out.
    const auto out = fixture.render (4000, { { 0, padHit (0) }, { 1000, padHit (0) } });
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i)));
    EXPECT_EQ (fixture.numActiveVoices (0), 0);
}

TEST (SamplerVoice, AOneChannelBusGetsTheMeanOfLeftAndRight)
{
    // The left channel is a sine and the right a constant 0.25, so their mean differs from either
    // side.
    const auto sample = makeBuffer (2, 10000, [] (int ch, int i) { return ch == 0 ? 0.5f * (float) std::sin (0.142476 * i) : 0.25f; });

    RenderFixture stereo (rate);
    ASSERT_TRUE (stereo.loadSample (0, sample, rate));
    // outChannel 1 sends pad 0 to bus 1, which is channels 2 and 3 in the stereo layout.
    stereo.setParameter (PadParameter::outChannel, 0, 1.0f);
    const auto reference = stereo.render (4096, { { 0, padHit (0) } });

    RenderFixture mono (rate);
    auto layout = mono.processor.getBusesLayout();
    // Only bus 1 becomes mono, so the output has 31 channels and bus 1 is channel 2 alone.
    layout.outputBuses.getReference (1) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (mono.processor.setBusesLayout (layout));
    // Prepared again after the layout change, and before the sample is loaded.
    mono.processor.prepareToPlay (rate, mono.blockSize);
    ASSERT_TRUE (mono.loadSample (0, sample, rate));
    mono.setParameter (PadParameter::outChannel, 0, 1.0f);
    const auto out = mono.render (4096, { { 0, padHit (0) } });

    ASSERT_EQ (out.getNumChannels(), 31);
    // Each output sample must equal half the sum of the stereo render's left and right on bus 1.
    for (int i = 0; i < 4096; ++i)
        ASSERT_NEAR (out.getSample (2, i), 0.5f * (reference.getSample (2, i) + reference.getSample (3, i)), 1e-6) << i;
    EXPECT_GT (out.getMagnitude (2, 0, 4096), 0.2f);

    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        // Every channel other than the mono bus must stay silent.
        if (ch != 2)
        {
            EXPECT_EQ (out.getMagnitude (ch, 0, 4096), 0.0f) << ch;
        }
    }
}
