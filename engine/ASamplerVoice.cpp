#include "ASamplerVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>

// The group's vectors are passed between inlined helpers only: no call ever passes them by value.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wpsabi")

namespace
{
    // Left and right side by side in one register (the upper two lanes are unused): the
    // same float operations per side, half the instructions. A GCC/Clang vector extension.
    typedef float StereoLanes __attribute__ ((vector_size (16)));

    // The lanes of a group of voices: left and right of each voice side by side.
    typedef float GroupLanes __attribute__ ((vector_size (sizeof (float) * ASamplerVoice::groupLanes)));

    StereoLanes stereo (float left, float right) noexcept { return StereoLanes { left, right, 0.0f, 0.0f }; }

    template <typename Lanes>
    Lanes all (float value) noexcept
    {
        Lanes lanes;
        for (size_t i = 0; i < sizeof (Lanes) / sizeof (float); ++i)
            lanes[i] = value;
        return lanes;
    }

    template <typename Lanes>
    struct LaneCoefficients
    {
        LaneCoefficients() noexcept : g {}, R2 {}, h {} {}

        explicit LaneCoefficients (const ASamplerVoice::Filter::Coefficients& c) noexcept
            : g (all<Lanes> (c.g)), R2 (all<Lanes> (c.R2)), h (all<Lanes> (c.h)) {}

        void setPair (int lane, const ASamplerVoice::Filter::Coefficients& c) noexcept
        {
            g[lane] = g[lane + 1] = c.g;
            R2[lane] = R2[lane + 1] = c.R2;
            h[lane] = h[lane + 1] = c.h;
        }

        Lanes g, R2, h;
    };

    // One step of the TPT state-variable filter: the same operations in the same order as
    // juce::dsp::StateVariableFilter::Filter::processSample, in every lane.
    template <bool highPass, typename Lanes>
    forcedinline Lanes filterStep (Lanes x, const LaneCoefficients<Lanes>& c, Lanes& s1, Lanes& s2) noexcept
    {
        const Lanes y2 = (x - s1 * c.R2 - s1 * c.g - s2) * c.h;
        const Lanes y1 = y2 * c.g + s1;
        s1 = y2 * c.g + y1;
        const Lanes y0 = y1 * c.g + s2;
        s2 = y1 * c.g + y0;
        return highPass ? y2 : y0;
    }

    // What a voice computes for one output sample, once its source sample is read (linearly
    // interpolated at its position) and its envelope has moved on:
    //
    //     out = (HP (LP (source * volume * pan gain))) * (envelope * velocity gain)
    //
    // with the low-pass first, both filters per channel. Every render path below follows
    // these steps in this order (float arithmetic is not associative), the group path split
    // into its two halves.
    template <typename Lanes>
    forcedinline Lanes scaleInput (Lanes source, float volume, Lanes panGains) noexcept
    {
        source *= volume;
        return source * panGains;
    }

    template <typename Lanes>
    forcedinline Lanes filterBoth (Lanes x, const LaneCoefficients<Lanes>& lowPass, const LaneCoefficients<Lanes>& highPass,
                                   Lanes& lowPass1, Lanes& lowPass2, Lanes& highPass1, Lanes& highPass2) noexcept
    {
        return filterStep<true> (filterStep<false> (x, lowPass, lowPass1, lowPass2), highPass, highPass1, highPass2);
    }
}

// What one rendering call works with, copied out of the voice so that the compiler
// can keep it in registers, and copied back at the end.
struct ASamplerVoice::BlockState
{
    BlockState (ASamplerVoice& voice, const ASamplerSound& sound) noexcept
        : sourceLeft (sound.data->getReadPointer (0)),
          sourceRight (sound.data->getReadPointer (sound.data->getNumChannels() > 1 ? 1 : 0)),
          lastInterpolatedFrame (sound.data->getNumSamples() - 2),
          position (voice.position),
          pitchRatio (voice.pitchRatio),
          releaseStart (voice.endPosition - voice.releaseFrames - ASamplerSound::trailingSilenceFrames),
          noteGains (stereo (voice.gainLeft, voice.gainRight)),
          envelope (voice.envelope),
          lowPass1 (stereo (voice.lowPassLeft.s1, voice.lowPassRight.s1)),
          lowPass2 (stereo (voice.lowPassLeft.s2, voice.lowPassRight.s2)),
          highPass1 (stereo (voice.highPassLeft.s1, voice.highPassRight.s1)),
          highPass2 (stereo (voice.highPassLeft.s2, voice.highPassRight.s2))
    {
    }

    void storeInto (ASamplerVoice& voice) const noexcept
    {
        voice.position = position;
        voice.envelope = envelope;
        voice.lowPassLeft.s1 = lowPass1[0];   voice.lowPassRight.s1 = lowPass1[1];
        voice.lowPassLeft.s2 = lowPass2[0];   voice.lowPassRight.s2 = lowPass2[1];
        voice.highPassLeft.s1 = highPass1[0]; voice.highPassRight.s1 = highPass1[1];
        voice.highPassLeft.s2 = highPass2[0]; voice.highPassRight.s2 = highPass2[1];
    }

    // The source at the position, linearly interpolated; reads past the data (far past
    // the region's end at high speed) are silence.
    forcedinline StereoLanes read() const noexcept
    {
        const auto index = (int) position;

        if (index > lastInterpolatedFrame)
            return StereoLanes {};

        const auto f = (float) (position - index);
        return (1.0f - f) * stereo (sourceLeft[index], sourceRight[index])
                   + f * stereo (sourceLeft[index + 1], sourceRight[index + 1]);
    }

    // read() at unity speed from a whole-frame position: the weight of the next frame is 0,
    // and (1 - 0) * a + 0 * b is a (a zero may change sign, which no later sum can show).
    forcedinline StereoLanes readWholeFrame() const noexcept
    {
        const auto index = (int) position;

        if (index > lastInterpolatedFrame)
            return StereoLanes {};

        return stereo (sourceLeft[index], sourceRight[index]);
    }

    forcedinline StereoLanes filter (StereoLanes x, const LaneCoefficients<StereoLanes>& lowPass,
                                     const LaneCoefficients<StereoLanes>& highPass) noexcept
    {
        return filterBoth (x, lowPass, highPass, lowPass1, lowPass2, highPass1, highPass2);
    }

    // Moves on one sample; false once the envelope has finished the note.
    forcedinline bool advance() noexcept
    {
        position += pitchRatio;

        if (envelope.finished)
            return false;

        if (position > releaseStart)
            envelope.forceRelease();

        return true;
    }

    const float* const sourceLeft;
    const float* const sourceRight;
    const int lastInterpolatedFrame;
    double position;
    const double pitchRatio, releaseStart;
    const StereoLanes noteGains;
    AhdEnvelope envelope;
    StereoLanes lowPass1, lowPass2, highPass1, highPass2;
};

// Where a voice's samples go: its bus, stereo or (averaged) mono.
namespace
{
    struct GroupFilters
    {
        LaneCoefficients<GroupLanes> lowPass, highPass;
        GroupLanes lowPass1, lowPass2, highPass1, highPass2;
    };

    // The filters and gains of a group, sample after sample. Built twice, for AVX and for the
    // baseline instruction set, the better one chosen when the program loads: with AVX each
    // step of all eight lanes is one instruction and the filters' state stays in registers.
    // The same IEEE operations either way (no fused multiply-add), so the same samples.
    // The baseline build serves alone where the clones cannot be: clang (the fuzz build)
    // refuses an AVX clone that calls the shared inline steps with eight-lane vectors, and
    // under ThreadSanitizer the clones' resolver runs before the sanitizer is set up and
    // crashes the program at start.
   #if ! defined (__clang__) && ! defined (__SANITIZE_THREAD__)
    __attribute__ ((target_clones ("avx", "default")))
   #endif
    void filterGroup (GroupFilters& f, float* lanes, const float* gains, int numSamples) noexcept
    {
        auto lowPass1 = f.lowPass1, lowPass2 = f.lowPass2, highPass1 = f.highPass1, highPass2 = f.highPass2;
        const auto lowPass = f.lowPass, highPass = f.highPass;

        for (int i = 0; i < numSamples; ++i)
        {
            GroupLanes x, g;
            std::memcpy (&x, lanes + i * ASamplerVoice::groupLanes, sizeof (x));
            std::memcpy (&g, gains + i * ASamplerVoice::groupLanes, sizeof (g));
            x = filterBoth (x, lowPass, highPass, lowPass1, lowPass2, highPass1, highPass2);
            x *= g;
            std::memcpy (lanes + i * ASamplerVoice::groupLanes, &x, sizeof (x));
        }

        f.lowPass1 = lowPass1;    f.lowPass2 = lowPass2;
        f.highPass1 = highPass1;  f.highPass2 = highPass2;
    }

    struct Destination
    {
        Destination (juce::AudioBuffer<float>& output, int startSample) noexcept
            : left (output.getWritePointer (0, startSample)),
              right (output.getNumChannels() > 1 ? output.getWritePointer (1, startSample) : nullptr)
        {
        }

        forcedinline void add (int i, StereoLanes x) const noexcept
        {
            if (right != nullptr)
            {
                left[i] += x[0];
                right[i] += x[1];
            }
            else
            {
                left[i] += (x[0] + x[1]) * 0.5f;
            }
        }

        float* const left;
        float* const right;
    };
}

//==============================================================================
void ASamplerVoice::Filter::Coefficients::setCutOffFrequency (double sampleRate, float frequency) noexcept
{
    const auto limit = (float) (sampleRate * maxCutoffFraction);
    const auto cutoff = juce::jlimit (0.0f, limit, frequency);

    g = (float) std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    R2 = (float) (1.0 / filterResonance);
    h = (float) (1.0 / (1.0 + R2 * g + g * g));
}

void ASamplerVoice::Filter::snapToZero() noexcept
{
    juce::dsp::util::snapToZero (s1);
    juce::dsp::util::snapToZero (s2);
}

//==============================================================================
ASamplerVoice::ASamplerVoice() = default;
ASamplerVoice::~ASamplerVoice() = default;

bool ASamplerVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<ASamplerSound*> (sound) != nullptr;
}

ASamplerSound* ASamplerVoice::getCurrentSound() const noexcept
{
    return static_cast<ASamplerSound*> (getCurrentlyPlayingSound().get());
}

double ASamplerVoice::pitchRatioFor (float semitones, const ASamplerSound& sound) const noexcept
{
    return std::pow (2.0, semitones / 12.0) * sound.sourceSampleRate / getSampleRate();
}

void ASamplerVoice::forgetCachedValues() noexcept
{
    cachedPitch = cachedPan = cachedLowPass = cachedHighPass = notCached;
    envelopeRatesStale = true;
}

void ASamplerVoice::startNote (int, float velocity, juce::SynthesiserSound* s, int)
{
    auto* sound = dynamic_cast<ASamplerSound*> (s);

    if (sound == nullptr)
        return;

    if (! sound->hasData())
    {
        // Nothing to play: free the voice at once.
        clearCurrentNote();
        envelope.reset();
        return;
    }

    sound->resetSmoothers();

    for (auto* filter : { &lowPassLeft, &lowPassRight, &highPassLeft, &highPassRight })
        filter->reset();

    forgetCachedValues();

    const auto velToAmp = sound->velToAmpParam->get();
    gainLeft = gainRight = velToAmp * velocity + (1.0f - velToAmp);

    cachedPitch = sound->pitchParam->get();
    pitchRatio = pitchRatioFor (cachedPitch, *sound);

    position = sound->length * (double) sound->startParam->get();
    endPosition = sound->length * (double) sound->endParam->get();

    const auto sourceRate = sound->sourceSampleRate;
    releaseFrames = envelope.fadeSeconds * sourceRate;
    maxHold = sound->length - envelope.minAttackSeconds * sourceRate - releaseFrames;

    const auto ratio = (float) pitchRatio;
    const auto lengthSeconds = (float) sound->lengthSeconds;
    float attack, hold, decay;

    if (sound->envelopeOnParam->get())
    {
        attack = (lengthSeconds * sound->attackParam->get() + envelope.minAttackSeconds) / ratio;
        hold = (float) maxHold * sound->holdParam->get();
        decay = lengthSeconds * sound->decayParam->get() / ratio;
    }
    else
    {
        attack = envelope.minAttackSeconds / ratio;
        hold = (float) maxHold;
        decay = 0.0f;
    }

    if (sourceRate > 0.0)
        envelope.sampleRate = (float) sourceRate;

    envelope.attack = attack;
    envelope.hold = hold;
    envelope.decay = decay;
    envelope.release = envelope.fadeSeconds;
    envelope.recalculateRates();
    envelope.start();
}

void ASamplerVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        // A pad is a one-shot: only the synthesiser's choke fades a note out.
        if (! choked)
            return;

        choked = false;
        envelope.releaseNow();
        envelopeRatesStale = true; // the release runs at the full-scale rate again from the next sample
    }
    else
    {
        clearCurrentNote();
        envelope.reset();
    }
}

void ASamplerVoice::pitchWheelMoved (int) {}
void ASamplerVoice::controllerMoved (int, int) {}


void ASamplerVoice::updatePan (float pan) noexcept
{
    if (pan != cachedPan)
    {
        cachedPan = pan;
        const auto theta = pan * halfPi * 0.5f;
        const auto cosine = std::cos (theta), sine = std::sin (theta);
        panGainLeft = (cosine - sine) * panNorm;
        panGainRight = (cosine + sine) * panNorm;
    }
}

void ASamplerVoice::updateFilters (float lowCutoff, float highCutoff, double sourceRate) noexcept
{
    if (lowCutoff != cachedLowPass)
    {
        cachedLowPass = lowCutoff;
        lowPassLeft.coefficients.setCutOffFrequency (sourceRate, lowCutoff);
        lowPassRight.coefficients = lowPassLeft.coefficients;
    }

    if (highCutoff != cachedHighPass)
    {
        cachedHighPass = highCutoff;
        highPassLeft.coefficients.setCutOffFrequency (sourceRate, highCutoff);
        highPassRight.coefficients = highPassLeft.coefficients;
    }
}

void ASamplerVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (prepareBlock())
        renderPrepared (outputBuffer, startSample, numSamples);
}

bool ASamplerVoice::prepareBlock() noexcept
{
    auto* sound = getCurrentSound();

    if (sound == nullptr)
        return false;

    if (! sound->hasData())
    {
        stopNote (0.0f, false);
        return false;
    }

    // Parameter values for this block: hosts change them between blocks.
    const auto pitch = sound->pitchParam->get();
    sound->volumeSmoother.setTargetValue (sound->volumeParam->get());
    sound->panSmoother.setTargetValue (sound->panParam->get());
    sound->lowPassSmoother.setTargetValue (sound->lowPassParam->get());
    sound->highPassSmoother.setTargetValue (sound->highPassParam->get());

    if (pitch != cachedPitch)
    {
        cachedPitch = pitch;
        pitchRatio = pitchRatioFor (pitch, *sound);
    }

    const auto envelopeSpeed = (float) pitchRatio;

    if (envelopeRatesStale || envelope.speed != envelopeSpeed)
    {
        envelope.speed = envelopeSpeed;
        envelope.recalculateRates();
        envelopeRatesStale = false;
    }

    if (silenced)
        gainLeft = gainRight = 0.0f;

    return true;
}

bool ASamplerVoice::isSteady() const noexcept
{
    const auto* sound = getCurrentSound();

    return sound != nullptr && (gainLeft != 0.0f || gainRight != 0.0f)
           && ! (sound->volumeSmoother.isSmoothing() || sound->panSmoother.isSmoothing()
                 || sound->lowPassSmoother.isSmoothing() || sound->highPassSmoother.isSmoothing());
}

void ASamplerVoice::finishBlock (bool playing) noexcept
{
    if (! playing)
    {
        envelope.finished = false;
        stopNote (0.0f, false);
    }

    for (auto* filter : { &lowPassLeft, &lowPassRight, &highPassLeft, &highPassRight })
        filter->snapToZero();
}

// The first half of a steady voice's samples in a group: the source read and scaled, and
// the envelope with the velocity gain, for every sample up to the end of the note; the
// filters then run over all voices of the group at once.
struct ASamplerVoice::SteadyStrand
{
    template <bool wholeFrames>
    static int produce (BlockState& block, float volume, StereoLanes panGains, float* lanes, float* gains, int numSamples) noexcept
    {
        bool playing = true;
        int i = 0;

        for (; playing && i < numSamples; ++i)
        {
            const auto x = scaleInput (wholeFrames ? block.readWholeFrame() : block.read(), volume, panGains);
            const auto g = block.envelope.nextValue() * block.noteGains;
            lanes[i * groupLanes] = x[0];
            lanes[i * groupLanes + 1] = x[1];
            gains[i * groupLanes] = g[0];
            gains[i * groupLanes + 1] = g[1];
            playing = block.advance();
        }

        return playing ? -1 : i;
    }
};

void ASamplerVoice::renderSteadyGroup (ASamplerVoice* const* voices, int count, float* lanes, float* gains,
                                       GroupResult* results, int numSamples) noexcept
{
    jassert (count > 0 && count <= groupSize);

    LaneCoefficients<GroupLanes> lowPass, highPass;
    GroupLanes lowPass1 {}, lowPass2 {}, highPass1 {}, highPass2 {};
    bool playing[groupSize] = {};

    for (int k = 0; k < groupSize; ++k)
    {
        const auto lane = 2 * k;
        int produced = 0;

        if (k < count)
        {
            auto& voice = *voices[k];
            auto& sound = *voice.getCurrentSound();
            const auto sourceRate = sound.sourceSampleRate;

            // Steady: the smoothers stay at their values.
            const auto volume = sound.volumeSmoother.getNextValue();
            voice.updatePan (sound.panSmoother.getNextValue());
            voice.updateFilters (sound.lowPassSmoother.getNextValue(), sound.highPassSmoother.getNextValue(), sourceRate);

            BlockState block (voice, sound);
            const auto panGains = stereo (voice.panGainLeft, voice.panGainRight);

            // At unity speed from a whole frame, the position stays on whole frames: no interpolation.
            const bool wholeFrames = voice.pitchRatio == 1.0 && block.position == std::floor (block.position);
            const auto ended = wholeFrames ? SteadyStrand::produce<true> (block, volume, panGains, lanes + lane, gains + lane, numSamples)
                                           : SteadyStrand::produce<false> (block, volume, panGains, lanes + lane, gains + lane, numSamples);
            playing[k] = ended < 0;
            produced = playing[k] ? numSamples : ended;
            block.storeInto (voice);

            lowPass.setPair (lane, voice.lowPassLeft.coefficients);
            highPass.setPair (lane, voice.highPassLeft.coefficients);
            lowPass1[lane] = voice.lowPassLeft.s1;    lowPass1[lane + 1] = voice.lowPassRight.s1;
            lowPass2[lane] = voice.lowPassLeft.s2;    lowPass2[lane + 1] = voice.lowPassRight.s2;
            highPass1[lane] = voice.highPassLeft.s1;  highPass1[lane + 1] = voice.highPassRight.s1;
            highPass2[lane] = voice.highPassLeft.s2;  highPass2[lane + 1] = voice.highPassRight.s2;
            results[k].produced = produced;
        }

        // Past a note's end (and in unused lanes) the lanes carry silence: finite, never added.
        for (int i = produced; i < numSamples; ++i)
        {
            lanes[i * groupLanes + lane] = lanes[i * groupLanes + lane + 1] = 0.0f;
            gains[i * groupLanes + lane] = gains[i * groupLanes + lane + 1] = 0.0f;
        }
    }

    // The second half, for all lanes at once; the result replaces the input.
    GroupFilters filters { lowPass, highPass, lowPass1, lowPass2, highPass1, highPass2 };
    filterGroup (filters, lanes, gains, numSamples);
    lowPass1 = filters.lowPass1;    lowPass2 = filters.lowPass2;
    highPass1 = filters.highPass1;  highPass2 = filters.highPass2;

    for (int k = 0; k < count; ++k)
    {
        auto& voice = *voices[k];
        const auto lane = 2 * k;

        // A note that ended keeps no filter state: the next note starts from zero.
        voice.lowPassLeft.s1 = lowPass1[lane];    voice.lowPassRight.s1 = lowPass1[lane + 1];
        voice.lowPassLeft.s2 = lowPass2[lane];    voice.lowPassRight.s2 = lowPass2[lane + 1];
        voice.highPassLeft.s1 = highPass1[lane];  voice.highPassRight.s1 = highPass1[lane + 1];
        voice.highPassLeft.s2 = highPass2[lane];  voice.highPassRight.s2 = highPass2[lane + 1];
        voice.finishBlock (playing[k]);
    }
}

void ASamplerVoice::addGroupLane (const float* lanes, int lane, int produced, juce::AudioBuffer<float>& outputBuffer,
                                  int startSample) noexcept
{
    const Destination out (outputBuffer, startSample);
    const auto* source = lanes + 2 * lane;

    for (int i = 0; i < produced; ++i)
        out.add (i, stereo (source[i * groupLanes], source[i * groupLanes + 1]));
}

void ASamplerVoice::renderPrepared (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) noexcept
{
    auto* sound = getCurrentSound();
    auto& volume = sound->volumeSmoother;
    auto& pan = sound->panSmoother;
    auto& lowPassCutoff = sound->lowPassSmoother;
    auto& highPassCutoff = sound->highPassSmoother;

    const auto sourceRate = sound->sourceSampleRate;
    BlockState block (*this, *sound);
    const Destination out (outputBuffer, startSample);

    // A silent note only keeps its time: smoothers, envelope and position.
    const bool audible = gainLeft != 0.0f || gainRight != 0.0f;
    bool playing = true;
    int i = 0;

    // While a smoother moves, everything is worked out sample by sample.
    while (playing && i < numSamples
           && (! audible || volume.isSmoothing() || pan.isSmoothing() || lowPassCutoff.isSmoothing() || highPassCutoff.isSmoothing()))
    {
        const auto g = volume.getNextValue();
        const auto p = pan.getNextValue();
        const auto lowCutoff = lowPassCutoff.getNextValue();
        const auto highCutoff = highPassCutoff.getNextValue();

        if (audible)
        {
            updatePan (p);
            updateFilters (lowCutoff, highCutoff, sourceRate);
            auto x = scaleInput (block.read(), g, stereo (panGainLeft, panGainRight));
            x = block.filter (x, LaneCoefficients<StereoLanes> (lowPassLeft.coefficients),
                              LaneCoefficients<StereoLanes> (highPassLeft.coefficients));
            x *= block.envelope.nextValue() * block.noteGains;
            out.add (i, x);
        }
        else
        {
            block.envelope.nextValue();
        }

        playing = block.advance();
        ++i;
    }

    // Then, everything steady, the same steps with the values held, in two strands: reading
    // the source with its gains, the envelope and the position; and the filters, whose
    // recursion sets the pace, with the output. The filters run some samples behind, so
    // that the processor can work on both strands at once.
    if (playing && i < numSamples)
    {
        const auto g = volume.getNextValue();
        updatePan (pan.getNextValue());
        updateFilters (lowPassCutoff.getNextValue(), highPassCutoff.getNextValue(), sourceRate);

        const auto panGains = stereo (panGainLeft, panGainRight);
        const LaneCoefficients<StereoLanes> lowPass (lowPassLeft.coefficients), highPass (highPassLeft.coefficients);

        constexpr int lag = 16;
        StereoLanes pendingInput[lag];
        float pendingEnvelope[lag];
        const auto available = numSamples - i;
        int produced = 0, consumed = 0;

        auto produce = [&]
        {
            pendingInput[produced % lag] = scaleInput (block.read(), g, panGains);
            pendingEnvelope[produced % lag] = block.envelope.nextValue();
            ++produced;
            return block.advance();
        };

        auto consume = [&]
        {
            auto x = block.filter (pendingInput[consumed % lag], lowPass, highPass);
            x *= pendingEnvelope[consumed % lag] * block.noteGains;
            out.add (i + consumed, x);
            ++consumed;
        };

        while (playing && produced < juce::jmin (lag, available))
            playing = produce();

        while (playing && produced < available)
        {
            consume(); // frees the slot the next sample goes into
            playing = produce();
        }

        while (consumed < produced)
            consume();

        i += produced;
    }

    block.storeInto (*this);
    finishBlock (playing);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
