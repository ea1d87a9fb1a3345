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
