/*
 * Drives a RenderFixture through a reproducible, heavy workload. setUp loads a noise sample and
 * starting parameters onto each pad, events produces a time-sorted list of hits and releases, and
 * automate changes a few parameters before each block. Every random draw comes from a juce::Random
 * seeded from seed, so two fixtures that receive the same calls in the same order get identical
 * input.
 */
#include "BusyPattern.h"

namespace testing_support
{
    namespace
    {
        float randomIn (juce::Random& random, float low, float high)
        {
            return low + random.nextFloat() * (high - low);
        }
    }

    void BusyPattern::setUp (RenderFixture& fixture) const
    {
        const double rates[] = { 44100.0, 48000.0, 22050.0, 96000.0, 32000.0 };

        for (int pad = 0; pad < numPads; ++pad)
        {
            // Seeding per pad keeps each pad's sample and parameters independent of how many
            // numbers the earlier pads used.
            juce::Random random (seed * 1000 + pad);
            const auto sampleRate = rates[pad % 5];
            // Pads divisible by 3 are mono and the others stereo; pad 4 gets 1 + 1 + 2 = 4
            // channels.
            const auto channels = 1 + (pad % 3 == 0 ? 0 : 1) + (pad == 4 ? 2 : 0);
            const auto frames = 1000 + random.nextInt (20000);
            // With decay 3/frames the noise falls to e^-3, about 5% of full scale, at the last
            // frame.
            const auto decay = 3.0f / (float) frames;

            const auto audio = makeBuffer (channels, frames, [&] (int, int i)
            {
                return (random.nextFloat() * 2.0f - 1.0f) * std::exp (-decay * (float) i);
            });

            const auto loaded = fixture.loadSample (pad, audio, sampleRate, "busy" + juce::String (pad) + ".wav");
            jassert (loaded);
            // jassert compiles away in release builds, so ignoreUnused keeps loaded from
            // triggering an unused-variable warning.
            juce::ignoreUnused (loaded);

            fixture.setParameter (PadParameter::outChannel, pad, (float) random.nextInt (4));
            fixture.setParameter (PadParameter::pitch, pad, randomIn (random, -12.0f, 12.0f));
            fixture.setParameter (PadParameter::pan, pad, randomIn (random, -1.0f, 1.0f));
            fixture.setParameter (PadParameter::volume, pad, randomIn (random, 0.2f, 2.0f));
            fixture.setParameter (PadParameter::lowPass, pad, randomIn (random, 200.0f, 20000.0f));
            fixture.setParameter (PadParameter::highPass, pad, randomIn (random, 20.0f, 3000.0f));
            fixture.setParameter (PadParameter::velToAmp, pad, random.nextFloat());
            fixture.setParameter (PadParameter::isEnvAHD, pad, pad % 2 == 0 ? 1.0f : 0.0f);
            fixture.setParameter (PadParameter::attack, pad, randomIn (random, 0.0f, 0.2f));
            fixture.setParameter (PadParameter::hold, pad, random.nextFloat());
            fixture.setParameter (PadParameter::decay, pad, random.nextFloat());
            // Pad 9 gets a start (0.7) past its end (0.4), an inverted range, while every other
            // pad keeps start below end.
            fixture.setParameter (PadParameter::sampleStart, pad, pad == 9 ? 0.7f : randomIn (random, 0.0f, 0.3f));
            fixture.setParameter (PadParameter::sampleEnd, pad, pad == 9 ? 0.4f : randomIn (random, 0.6f, 1.0f));
        }

        // Set after the loop, so pad 5 starts muted whatever its own settings were.
        fixture.setParameter (PadParameter::isMute, 5, 1.0f);
    }

    std::vector<TimedMidi> BusyPattern::events (int numSamples) const
    {
        juce::Random random (seed);
        std::vector<TimedMidi> result;

        // Events are between 20 and 419 samples apart.
        for (int time = 0; time < numSamples; time += 20 + random.nextInt (400))
        {
            const auto pad = random.nextInt (17) - (random.nextInt (10) == 0 ? 1 : 0); // now and then a note no pad plays
            const auto channel = 1 + random.nextInt (3);

            // One event in five is a release rather than a hit.
            if (random.nextInt (5) == 0)
                result.push_back ({ time, padRelease (pad, channel) });
            else
                result.push_back ({ time, padHit (pad, randomIn (random, 0.05f, 1.0f), channel) });

            // Bursts of retriggers on one pad, closer together than its fade.
            if (random.nextInt (8) == 0)
                for (int k = 1; k <= 4; ++k)
                    result.push_back ({ time + 7 * k, padHit (pad, 1.0f, channel) });
        }

        // stable_sort keeps events that share a sample in the order they were generated, so that
        // order is reproducible too.
        std::stable_sort (result.begin(), result.end(), [] (const TimedMidi& a, const TimedMidi& b) { return a.sample < b.sample; });
        return result;
    }

    void BusyPattern::automate (RenderFixture& fixture, int blockStart) const
    {
        // Seeding from blockStart gives a block the same changes no matter which blocks were
        // automated before it.
        juce::Random random (seed * 7919 + blockStart);

        // Makes 0 to 3 changes: the loop body runs exactly change times.
        for (int change = random.nextInt (4); --change >= 0;)
        {
            const auto pad = random.nextInt (numPads);

            switch (random.nextInt (9))
            {
                case 0: fixture.setParameter (PadParameter::pitch, pad, randomIn (random, -12.0f, 12.0f)); break;
                case 1: fixture.setParameter (PadParameter::volume, pad, randomIn (random, 0.0f, 2.0f)); break;
                case 2: fixture.setParameter (PadParameter::pan, pad, randomIn (random, -1.0f, 1.0f)); break;
                case 3: fixture.setParameter (PadParameter::lowPass, pad, randomIn (random, 40.0f, 20000.0f)); break;
                case 4: fixture.setParameter (PadParameter::highPass, pad, randomIn (random, 20.0f, 16000.0f)); break;
                case 5: fixture.setParameter (PadParameter::outChannel, pad, (float) random.nextInt (4)); break;
                case 6: fixture.setParameter (PadParameter::isMute, pad, random.nextInt (4) == 0 ? 1.0f : 0.0f); break;
                case 7: fixture.setParameter (PadParameter::isSolo, pad, random.nextInt (6) == 0 ? 1.0f : 0.0f); break;
                // Case 8 is the only one left for default, so every parameter here has a 1 in 9
                // chance.
                default: fixture.setParameter (PadParameter::sampleEnd, pad, randomIn (random, 0.3f, 1.0f)); break;
            }
        }
    }
}
