// Prints the audio engine's speed on a fixed, busy workload: 16 pads each holding a
// one-second stereo 44.1 kHz sample, all hit together every 16th note at 120 bpm,
// host at 48 kHz with 512-sample blocks, low-pass 8000 Hz, high-pass 100 Hz, pitch +3,
// pan 0.3, 60 seconds. It renders the workload with the engine's voices and with the
// plain per-sample reference render the tests keep, and compares the two.

#include "plugin/BatterixAudioProcessor.h"
#include "support/ReferenceSamplerVoice.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double renderSeconds = 60.0;
    constexpr double sampleRate = 44100.0;
    constexpr int samplesPerSixteenth = (int) (hostRate * 60.0 / 120.0 / 4.0);
    constexpr int repeats = 5;

    // Each block is timed on its own, so the clock must cost next to nothing: the monotonic
    // clock is read in user space (~30 ns), where the thread's CPU clock is a system call
    // (1.5 to 1.8 us on a virtual machine, a twentieth of a block's render). Time the thread
    // spends off the processor would count too: the best of several runs leaves it out.
    double monotonicSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    struct Figures
    {
        double seconds = 0.0;
        double voiceSamples = 0.0;
        double checksum = 0.0;
    };

    void setPadParameter (BatterixAudioProcessor& processor, PadParameter kind, int pad, float value)
    {
        auto* parameter = processor.parameters.getParameter (padParameterId (kind, pad));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    Figures render (const juce::Array<juce::File>& samples, bool reference)
    {
        BatterixAudioProcessor processor;

        if (reference)
            testing_support::useReferenceVoices (processor.synthManager.synths);

        processor.setRateAndBufferSizeDetails (hostRate, blockSize);
        processor.prepareToPlay (hostRate, blockSize);

        for (int pad = 0; pad < numPads; ++pad)
        {
            if (! processor.synthManager.loadSample (samples[pad], pad))
            {
                std::fprintf (stderr, "cannot load %s\n", samples[pad].getFullPathName().toRawUTF8());
                std::exit (1);
            }

            setPadParameter (processor, PadParameter::lowPass, pad, 8000.0f);
            setPadParameter (processor, PadParameter::highPass, pad, 100.0f);
            setPadParameter (processor, PadParameter::pitch, pad, 3.0f);
            setPadParameter (processor, PadParameter::pan, pad, 0.3f);
        }

        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        const auto totalSamples = (juce::int64) (renderSeconds * hostRate);
        Figures figures;

        for (juce::int64 start = 0; start < totalSamples; start += blockSize)
        {
            midi.clear();
            const auto nextHit = ((start + samplesPerSixteenth - 1) / samplesPerSixteenth) * samplesPerSixteenth;

            if (nextHit < start + blockSize)
                for (int pad = 0; pad < numPads; ++pad)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, 0.9f), (int) (nextHit - start));

            const auto before = monotonicSeconds();
            processor.processBlock (buffer, midi);
            figures.seconds += monotonicSeconds() - before;

            // Voices sounding at the end of the block, counted for the whole block.
            for (auto* synth : processor.synthManager.synths)
                for (int v = 0; v < synth->getNumVoices(); ++v)
                    if (synth->getVoice (v)->isVoiceActive())
                        figures.voiceSamples += blockSize;

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                figures.checksum += buffer.getMagnitude (ch, 0, blockSize);
        }

        return figures;
    }

    void print (const char* name, const Figures& f)
    {
        std::printf ("%-10s time %.3f s, realtime factor %.1f, %.2f ns per voice-sample (%.0f voice-samples), checksum %.6f\n",
                     name, f.seconds, renderSeconds / f.seconds, f.seconds * 1.0e9 / f.voiceSamples,
                     f.voiceSamples, f.checksum);
    }
}

int main()
{
    // Keep the instrument's settings file away from the user's own.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("engine-bench-home", {}, false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        testing_support::TempFolder folder;
        juce::Array<juce::File> samples;

        for (int pad = 0; pad < numPads; ++pad)
        {
            juce::Random random (pad + 1);
            const auto file = folder / ("bench" + juce::String (pad) + ".wav");
            testing_support::writeWav (file, testing_support::makeBuffer (2, (int) sampleRate, [&] (int, int i)
            {
                return (random.nextFloat() - 0.5f) * std::exp (-3.0f * (float) i / (float) sampleRate);
            }), sampleRate);
            samples.add (file);
        }

        // The best of a few runs, the two renders taking turns: other work on the machine
        // only ever adds time, and it comes and goes.
        Figures optimised, reference;

        for (int repeat = 0; repeat < repeats; ++repeat)
        {
            for (auto* figures : { &optimised, &reference })
            {
                const auto run = render (samples, figures == &reference);
                if (repeat == 0 || run.seconds < figures->seconds)
                    *figures = run;
            }
        }

        print ("optimised", optimised);
        print ("reference", reference);

        if (std::abs (optimised.checksum - reference.checksum) > 1.0e-6 * reference.checksum)
        {
            std::printf ("the two renders differ\n");
            result = 1;
        }

        std::printf ("realtime %.1f speedup %.1f\n", renderSeconds / optimised.seconds,
                     reference.seconds / optimised.seconds);
    }

    home.deleteRecursively();
    return result;
}
