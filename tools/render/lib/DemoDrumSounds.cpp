/*
 * Synthesises each demo pad's drum sound sample by sample from sine oscillators, seeded noise,
 * square-wave banks and biquad filters, then levels and trims it. render steps a per-sample lambda
 * through time at 48 kHz. The lambdas hold their oscillators, filters and noise generators by
 * reference, so each sample depends on all the ones before it and the order of calls matters.
 * synthesise picks the recipe by pad index and hands the result to finish, which scales it to the
 * pad's peak level, cuts the quiet tail and fades the end.
 */
#include "DemoDrumSounds.h"

#include <array>
#include <cmath>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double rate = DemoDrumSounds::sampleRate;

    // Indexed by pad, in the same order as the switch in synthesise and as peakLevel. Each file
    // name begins with the pad's GM note.
    const std::array<DemoDrumSounds::Sound, numPads> demoSounds { {
        { "Kick",          "36-kick",          0.0f },
        { "Side Stick",    "37-side-stick",    0.0f },
        { "Snare",         "38-snare",         0.0f },
        { "Clap",          "39-clap",          0.0f },
        { "E-Snare",       "40-electric-snare", 0.0f },
        { "Floor Tom Lo",  "41-floor-tom-low", 0.35f },
        { "Closed Hat",    "42-closed-hat",   -0.3f },
        { "Floor Tom Hi",  "43-floor-tom-high", 0.25f },
        { "Pedal Hat",     "44-pedal-hat",    -0.3f },
        { "Low Tom",       "45-low-tom",       0.1f },
        { "Open Hat",      "46-open-hat",     -0.3f },
        { "Low-Mid Tom",   "47-low-mid-tom",   0.0f },
        { "Hi-Mid Tom",    "48-high-mid-tom", -0.1f },
        { "Crash",         "49-crash",        -0.4f },
        { "High Tom",      "50-high-tom",     -0.2f },
        { "Ride",          "51-ride",          0.4f },
    } };

    // White noise from a fixed seed, so every run writes the same files.
    struct Noise
    {
        explicit Noise (juce::int64 seed) : random (seed) {}
        // Uniform in [-1, 1).
        float operator()() { return random.nextFloat() * 2.0f - 1.0f; }
        juce::Random random;
    };

    struct Filter
    {
        explicit Filter (const juce::IIRCoefficients& coefficients) { filter.setCoefficients (coefficients); }
        // The raw call skips the filter's lock. Each Filter here is used by one render only.
        float operator() (float x) { return filter.processSingleSampleRaw (x); }
        juce::IIRFilter filter;
    };

    // A Q of 0.7071 gives a Butterworth response: a flat pass band with no resonant peak.
    Filter highPass (double hz, double q = 0.7071) { return Filter (juce::IIRCoefficients::makeHighPass (rate, hz, q)); }
    Filter lowPass (double hz, double q = 0.7071)  { return Filter (juce::IIRCoefficients::makeLowPass (rate, hz, q)); }
    Filter bandPass (double hz, double q)          { return Filter (juce::IIRCoefficients::makeBandPass (rate, hz, q)); }

    // seconds is a time constant. The level falls to 1/e, about 0.37, after that time, and below
    // 0.001 after about seven of them.
    float decay (double t, double seconds) { return (float) std::exp (-t / seconds); }

    // A fast linear rise, so a sound starts without a click of its own.
    float rise (double t, double seconds) { return (float) juce::jmin (1.0, t / seconds); }

    // A sine whose frequency may change per sample.
    struct Oscillator
    {
        float operator() (double hz)
        {
            // The phase advances before sin, so the first sample is sin(2π·hz/48000), not 0.
            // Accumulating the phase per sample keeps the wave continuous while hz sweeps.
            phase += twoPi * hz / rate;
            return (float) std::sin (phase);
        }
        double phase = 0.0;
    };

    // Six square waves at the inharmonic spacing of the classic analogue cymbal
    // circuit: filtered high, the metallic core of hats, crash and ride.
    struct Metal
    {
        explicit Metal (double scale)
        {
            static constexpr double base[] { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };
            for (size_t i = 0; i < phases.size(); ++i)
            {
                // Phases and increments are in cycles. For example, 205.3 Hz at scale 1 advances
                // 205.3 / 48000 ≈ 0.0043 per sample.
                increments[i] = base[i] * scale / rate;
                phases[i] = 0.13 * (double) i; // spread, so the edges do not line up
            }
        }

        float operator()()
        {
            float sum = 0.0f;
            for (size_t i = 0; i < phases.size(); ++i)
            {
                phases[i] += increments[i];
                // Wrapping to [0, 1) keeps each phase small. The 0.5 comparison then splits every
                // cycle into equal halves of +1 and -1.
                phases[i] -= std::floor (phases[i]);
                sum += phases[i] < 0.5 ? 1.0f : -1.0f;
            }
            // This is the mean of six ±1 values, so the output lies in [-1, 1] in steps of 1/3.
            return sum / (float) phases.size();
        }

        std::array<double, 6> phases {}, increments {};
    };

    juce::AudioBuffer<float> render (double seconds, const std::function<float (double)>& sample)
    {
        // ceil keeps a partial final sample: 2.2 s gives 105600 samples. Each t is visited once in
        // increasing order, which the stateful lambdas rely on.
        juce::AudioBuffer<float> buffer (1, (int) std::ceil (seconds * rate));
        auto* data = buffer.getWritePointer (0);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            data[i] = sample ((double) i / rate);
        return buffer;
    }

    juce::AudioBuffer<float> kick()
    {
        Oscillator body;
        Noise noise (36);
        auto clickFilter = lowPass (5000.0);

        return render (2.2, [&] (double t)
        {
            // The pitch starts at 48 + 110 + 30 = 188 Hz and falls toward 48 Hz, quickly over the
            // first 30 ms and then more slowly.
            const auto hz = 48.0 + 110.0 * std::exp (-t / 0.03) + 30.0 * std::exp (-t / 0.12);
            const auto x = body (hz) * decay (t, 0.25) + clickFilter (noise()) * decay (t, 0.003) * 0.5f;
            // tanh soft-clips, which thickens the body and keeps the output within ±1.
            return std::tanh (1.8f * x);
        });
    }

    juce::AudioBuffer<float> sideStick()
    {
        Noise noise (37);
        auto clickFilter = highPass (2000.0);
        Oscillator a, b, c;

        return render (0.3, [&] (double t)
        {
            // The click is noise above 2 kHz lasting a few milliseconds. Three partials, each
            // decaying faster the higher it is, make the wooden knock.
            const auto click = clickFilter (noise()) * decay (t, 0.004) * 0.6f;
            const auto wood = a (480.0) * decay (t, 0.025) * 0.7f + b (1320.0) * decay (t, 0.012) * 0.4f
                              + c (2650.0) * decay (t, 0.008) * 0.25f;
            return (click + wood) * rise (t, 0.0002);
        });
    }

    juce::AudioBuffer<float> snare (juce::int64 seed, double toneHz, double toneDecay, double wireHighPass,
                                    double wireDecay, float drive)
    {
        Noise noise (seed);
        Oscillator head, shell;
        auto wiresLow = highPass (wireHighPass);
        auto wiresHigh = lowPass (9000.0);
        auto snapFilter = highPass (4000.0);

        // The length is eight wire time constants, e.g. 0.14 × 8 = 1.12 s for pad 2's snare. By
        // then the wires are near exp(-8) ≈ 0.0003 of their start.
        return render (wireDecay * 8.0, [&] (double t)
        {
            // The head starts 30% sharp and settles within a few tens of milliseconds. The shell
            // partial sits at 1.78 times the head's pitch.
            const auto tone = head (toneHz * (1.0 + 0.3 * std::exp (-t / 0.012))) * decay (t, toneDecay) * 0.6f
                              + shell (toneHz * 1.78) * decay (t, toneDecay * 0.6) * 0.3f;
            // noise() is called twice per sample, so the wires and the snap get independent noise.
            // The wires are band-limited between wireHighPass and 9 kHz.
            const auto wires = wiresHigh (wiresLow (noise())) * decay (t, wireDecay) * 0.9f;
            const auto snap = snapFilter (noise()) * decay (t, 0.008) * 0.4f;
            return std::tanh (drive * (tone + wires + snap)) * rise (t, 0.0003);
        });
    }

    juce::AudioBuffer<float> clap()
    {
        Noise noise (39);
        auto body = bandPass (1200.0, 1.2);
        auto air = highPass (2500.0);

        // Several hands a few milliseconds apart, then the room.
        static constexpr double bursts[] { 0.0, 0.010, 0.021, 0.029 };

        return render (1.1, [&] (double t)
        {
            // Each burst rises in 0.5 ms and decays with a 5 ms constant. From the last burst at
            // 29 ms, a 150 ms room tail is added at 0.7.
            float envelope = 0.0f;
            for (auto start : bursts)
                if (t >= start)
                    envelope += rise (t - start, 0.0005) * decay (t - start, 0.005);
            if (t >= bursts[3])
                envelope += 0.7f * decay (t - bursts[3], 0.15);

            const auto n = noise();
            // One noise value feeds both filters, so body and air are the same noise split into a
            // band around 1.2 kHz and the part above 2.5 kHz.
            return (body (n) * 2.0f + air (n) * 0.3f) * envelope;
        });
    }

    juce::AudioBuffer<float> tom (juce::int64 seed, double hz, double seconds)
    {
        Noise noise (seed);
        Oscillator body, overtone;
        auto stick = lowPass (2500.0);

        // The length is 7.5 body time constants, e.g. 0.42 × 7.5 = 3.15 s for the low floor tom.
        return render (seconds * 7.5, [&] (double t)
        {
            // The pitch starts half as high again, e.g. 120 Hz for an 80 Hz tom, and falls toward
            // hz with a 40 ms time constant.
            const auto f = hz * (1.0 + 0.5 * std::exp (-t / 0.04));
            const auto x = body (f) * decay (t, seconds) + overtone (f * 1.52) * decay (t, seconds * 0.4) * 0.2f
                           + stick (noise()) * decay (t, 0.006) * 0.35f;
            return std::tanh (1.2f * x) * rise (t, 0.0003);
        });
    }

    juce::AudioBuffer<float> hat (juce::int64 seed, double seconds, double highPassHz, float chick)
    {
        Noise noise (seed);
        Metal metal (1.0);
        // Two identical high-passes in series cut more steeply than one, leaving only the bright
        // shimmer.
        auto first = highPass (highPassHz), second = highPass (highPassHz);
        auto pedal = bandPass (1000.0, 1.0);

        // The length is at least 0.4 s. The closed hat's 0.028 × 8 = 0.224 s is raised to 0.4 s,
        // while the open hat gets 0.35 × 8 = 2.8 s.
        return render (juce::jmax (0.4, seconds * 8.0), [&] (double t)
        {
            const auto n = noise();
            const auto shimmer = second (first (metal() * 0.6f + n * 0.4f)) * decay (t, seconds);
            // chick adds a short band-passed burst around 1 kHz for the pedal hat. With chick at 0
            // it adds nothing.
            return (shimmer + pedal (n) * decay (t, 0.012) * chick) * rise (t, 0.0005);
        });
    }

    juce::AudioBuffer<float> crash()
    {
        Noise noise (49);
        // Two banks 1.37 apart in pitch thicken the metallic tone.
        Metal low (1.0), high (1.37);
        auto first = highPass (3500.0), second = highPass (3500.0);
        auto top = lowPass (13000.0);

        return render (7.0, [&] (double t)
        {
            const auto x = second (first (low() * 0.4f + high() * 0.4f + noise() * 0.5f));
            // A long 0.9 s decay plus a louder first 80 ms, with a 3 ms attack.
            return top (x) * (decay (t, 0.9) + 0.5f * decay (t, 0.08)) * rise (t, 0.003);
        });
    }

    juce::AudioBuffer<float> ride()
    {
        Noise noise (51);
        Metal ping (1.9), wash (1.3);
        auto pingFilter = highPass (3000.0);
        auto washFirst = highPass (5000.0), washSecond = highPass (5000.0);

        // The stick's ping on the bow: a few inharmonic partials over the wash.
        static constexpr double partialHz[] { 2350.0, 3150.0, 4020.0, 5200.0 };
        static constexpr float partialLevel[] { 0.15f, 0.12f, 0.1f, 0.08f };
        std::array<Oscillator, 4> partials;

        return render (7.0, [&] (double t)
        {
            float x = 0.0f;
            for (size_t i = 0; i < partials.size(); ++i)
                x += partials[i] (partialHz[i]) * partialLevel[i] * decay (t, 0.5);

            x += pingFilter (ping()) * decay (t, 0.08) * 0.8f;
            x += washSecond (washFirst (wash() * 0.7f + noise() * 0.3f)) * decay (t, 1.2);
            return x * rise (t, 0.0005);
        });
    }

    // Peak level of each sound in the kit: the balance a drummer would set, with
    // headroom for several pads sounding at once at full velocity.
    constexpr float peakLevel[numPads] { 0.48f, 0.3f, 0.45f, 0.38f, 0.4f, 0.43f, 0.25f, 0.43f,
                                         0.23f, 0.43f, 0.25f, 0.43f, 0.43f, 0.3f, 0.43f, 0.25f };

    constexpr float endThreshold = 0.0003f;  // -70 dB below the peak: the sound counts as over
    constexpr double fadeOutSeconds = 0.01;

    // Scales to the sound's level, cuts the silent end and fades the last moment out.
    void finish (juce::AudioBuffer<float>& buffer, int padIndex)
    {
        // peak is the largest absolute sample, and after the gain it equals peakLevel. For
        // example, a kick peaking at 0.96 is halved to 0.48. An all-zero buffer keeps a gain of 1.
        const auto peak = buffer.getMagnitude (0, 0, buffer.getNumSamples());
        if (peak > 0.0f)
            buffer.applyGain (peakLevel[padIndex] / peak);

        const auto* data = buffer.getReadPointer (0);
        int length = buffer.getNumSamples();
        // Trailing samples below 0.0003 × peakLevel are dropped, which for the kick means below
        // 0.000144. At least one sample is always kept.
        while (length > 1 && std::abs (data[length - 1]) < endThreshold * peakLevel[padIndex])
            --length;

        // The fade is 480 samples, or the whole buffer if it is shorter. setSize keeps the
        // existing content, so the buffer is only truncated.
        const auto fade = juce::jmin (length, (int) (fadeOutSeconds * rate));
        buffer.setSize (1, length, true);
        buffer.applyGainRamp (0, length - fade, fade, 1.0f, 0.0f);
    }
}

const DemoDrumSounds::Sound& DemoDrumSounds::sound (int padIndex)
{
    // Out-of-range indices are clamped: -1 gives the kick and 20 gives the ride.
    return demoSounds[(size_t) juce::jlimit (0, numPads - 1, padIndex)];
}

juce::AudioBuffer<float> DemoDrumSounds::synthesise (int padIndex)
{
    // An immediately invoked lambda lets the switch produce the buffer as a value. Each case's
    // seed is the pad's note number, so no two sounds share a noise sequence.
    auto buffer = [padIndex]
    {
        switch (padIndex)
        {
            case 0:  return kick();
            case 1:  return sideStick();
            case 2:  return snare (38, 185.0, 0.07, 1500.0, 0.14, 1.3f);
            case 3:  return clap();
            case 4:  return snare (40, 230.0, 0.05, 2500.0, 0.09, 1.8f);
            case 5:  return tom (41, 80.0, 0.42);
            case 6:  return hat (42, 0.028, 7000.0, 0.0f);
            case 7:  return tom (43, 96.0, 0.38);
            case 8:  return hat (44, 0.045, 6000.0, 0.3f);
            case 9:  return tom (45, 112.0, 0.34);
            case 10: return hat (46, 0.35, 7000.0, 0.0f);
            case 11: return tom (47, 132.0, 0.30);
            case 12: return tom (48, 155.0, 0.27);
            case 13: return crash();
            case 14: return tom (50, 182.0, 0.24);
            case 15: return ride();
            default: break;
        }
        return juce::AudioBuffer<float> (1, 1);
    }();

    finish (buffer, padIndex);
    return buffer;
}
