#include <gtest/gtest.h>

#include "support/BusyPattern.h"
#include "support/ReferenceSamplerVoice.h"

using namespace testing_support;

namespace
{
    juce::AudioBuffer<float> renderBusy (double hostRate, int blockSize, bool reference, juce::int64 seed, int numSamples)
    {
        RenderFixture fixture (hostRate, blockSize);
        if (reference)
            useReferenceVoices (fixture.processor.synthManager.synths);

        const BusyPattern pattern (seed);
        pattern.setUp (fixture);
        return fixture.render (numSamples, pattern.events (numSamples),
                               [&] (int blockStart) { pattern.automate (fixture, blockStart); });
    }
}

TEST (ReferenceRender, TheEngineSoundsLikeThePlainPerSampleRender)
{
    struct Case { double hostRate; int blockSize; juce::int64 seed; };
    const Case cases[] = {
        { 48000.0, 512, 1 },
        { 44100.0, 333, 2 },
        { 96000.0, 64, 3 },
    };

    for (const auto& c : cases)
    {
        const auto numSamples = (int) (c.hostRate * 3);
        const auto engine = renderBusy (c.hostRate, c.blockSize, false, c.seed, numSamples);
        const auto reference = renderBusy (c.hostRate, c.blockSize, true, c.seed, numSamples);

        ASSERT_EQ (engine.getNumChannels(), reference.getNumChannels());
        double maxDifference = 0.0;
        int silentChannels = 0;

        for (int ch = 0; ch < engine.getNumChannels(); ++ch)
        {
            for (int i = 0; i < numSamples; ++i)
                maxDifference = juce::jmax (maxDifference, (double) std::abs (engine.getSample (ch, i) - reference.getSample (ch, i)));

            if (engine.getMagnitude (ch, 0, numSamples) == 0.0f)
                ++silentChannels;
        }

        EXPECT_LE (maxDifference, 1e-6) << c.hostRate << " / " << c.blockSize;
        EXPECT_EQ (silentChannels, 24) << "the pattern plays on buses 1 to 4";
        EXPECT_GT (peak (engine), 0.1f);
    }
}

namespace
{
    // Largest difference between two renders, over every channel and sample.
    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return largest;
    }

    struct FastPathCase
    {
        const char* name;
        double sampleRate;   // of the samples; the host runs at 48 kHz
        float pitch;
        float sampleStart;
        int numPads;         // hit together, on buses pad % numBuses
        int numBuses;
        int sampleFrames;
        int blockSize;
        bool retrigger;      // every pad hit again halfway through its sample (a fading voice beside the new one)
        bool automateVolume; // pad 1's volume moves in every block: it renders alone between steady pads on its bus
        bool shapedEnvelope = false; // every pad's envelope on, with an attack, a hold and a decay
    };

    juce::AudioBuffer<float> renderCase (const FastPathCase& c, bool reference)
    {
        constexpr double hostRate = 48000.0;
        RenderFixture fixture (hostRate, c.blockSize);
        if (reference)
            useReferenceVoices (fixture.processor.synthManager.synths);

        for (int pad = 0; pad < c.numPads; ++pad)
        {
            juce::Random random (pad + 7);
            const auto audio = makeBuffer (pad == 2 ? 1 : 2, c.sampleFrames, [&] (int, int i)
            {
                return (random.nextFloat() * 2.0f - 1.0f) * std::exp (-4.0f * (float) i / (float) c.sampleFrames);
            });
            EXPECT_TRUE (fixture.loadSample (pad, audio, c.sampleRate, "fast" + juce::String (pad) + ".wav"));
            fixture.setParameter (PadParameter::outChannel, pad, (float) (pad % c.numBuses));
            fixture.setParameter (PadParameter::pitch, pad, c.pitch);
            fixture.setParameter (PadParameter::sampleStart, pad, c.sampleStart);
            fixture.setParameter (PadParameter::pan, pad, -0.8f + 0.1f * (float) pad);
            fixture.setParameter (PadParameter::lowPass, pad, 3000.0f + 1000.0f * (float) pad);
            fixture.setParameter (PadParameter::highPass, pad, 30.0f + 20.0f * (float) pad);
            fixture.setParameter (PadParameter::isEnvAHD, pad, c.shapedEnvelope || pad % 3 == 0 ? 1.0f : 0.0f);
            fixture.setParameter (PadParameter::decay, pad, 0.5f);

            if (c.shapedEnvelope)
            {
                fixture.setParameter (PadParameter::attack, pad, 0.05f + 0.02f * (float) pad);
                fixture.setParameter (PadParameter::hold, pad, 0.1f * (float) (pad % 4));
                fixture.setParameter (PadParameter::decay, pad, 0.3f + 0.05f * (float) pad);
            }
        }

        std::vector<TimedMidi> events;
        for (int pad = 0; pad < c.numPads; ++pad)
        {
            events.push_back ({ 3 * pad, padHit (pad, 0.5f + 0.03f * (float) pad) });
            if (c.retrigger)
                events.push_back ({ c.sampleFrames / 2 + 5 * pad, padHit (pad, 0.9f) });
        }
        std::stable_sort (events.begin(), events.end(), [] (const TimedMidi& a, const TimedMidi& b) { return a.sample < b.sample; });

        const auto numSamples = (int) ((double) c.sampleFrames * hostRate / c.sampleRate * 1.5) + 1000;
        return fixture.render (numSamples, events, [&] (int blockStart)
        {
            if (c.automateVolume)
                fixture.setParameter (PadParameter::volume, 1, 0.5f + (float) ((blockStart / c.blockSize) % 5) * 0.2f);
        });
    }
}

// The engine renders steady voices of many pads together in vector lanes (two groups of
// them side by side while nothing but arithmetic happens to any, every envelope stage
// included; four on processors with AVX-512; a segment split where a voice's attack ends or
// its fade out is about to, so that its group keeps its lanes after it), and a voice at unity
// speed without interpolating; each way must give the plain render's samples exactly.
TEST (ReferenceRender, FastPathsGiveExactlyThePlainRendersSamples)
{
    const FastPathCase cases[] = {
        { "attack, hold and decay in lanes, two groups", 44100.0, 2.0f, 0.0f, 12, 3, 12000, 512, true, false, true },
        { "long blocks of odd length", 48000.0, -3.0f, 0.02f, 9, 2, 20000, 4093, true, false, true },
        { "unity speed from a whole frame", 48000.0, 0.0f, 0.0f, 5, 2, 6000, 512, false, false },
        { "unity speed from between frames", 48000.0, 0.0f, 0.1234567f, 3, 1, 5000, 512, false, false },
        { "held values, one group", 44100.0, 3.0f, 0.0f, 4, 1, 8000, 512, false, false },
        { "groups of voices, retriggered", 44100.0, -5.0f, 0.05f, 16, 4, 9000, 256, true, false },
        { "a smoothing pad between steady ones", 22050.0, 7.0f, 0.0f, 9, 1, 7000, 100, true, true },
        { "blocks of one sample", 96000.0, 1.0f, 0.0f, 6, 3, 3000, 1, false, false },
        { "a group's voices added into one bus together, some ending", 44100.0, 1.0f, 0.0f, 8, 1, 6000, 512, true, false },
        { "four groups side by side, the last one not full", 44100.0, 4.0f, 0.0f, 14, 2, 10000, 1000, false, false },
    };

    for (const auto& c : cases)
    {
        const auto engine = renderCase (c, false);
        const auto reference = renderCase (c, true);
        EXPECT_EQ (largestDifference (engine, reference), 0.0f) << c.name;
        EXPECT_GT (peak (engine), 0.05f) << c.name;
    }
}
