#include "ASamplerVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

// The group's vectors are passed between inlined helpers only: no call ever passes them by
// value. Left on to the end of the file: GCC reports the ABI note there, once it has
// compiled the helpers.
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
        Lanes lanes {};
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
    forcedinline Lanes scaleInput (Lanes source, Lanes volume, Lanes panGains) noexcept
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

    // The loops over a group's lanes are built twice, for AVX and for the baseline
    // instruction set, the better one chosen when the program loads: with AVX each step of
    // all eight lanes is one instruction and the state stays in registers. The same IEEE
    // operations either way (no fused multiply-add), so the same samples. The baseline
    // build serves alone where the clones cannot be: clang (the sanitizer and fuzz build)
    // refuses an AVX clone that calls the shared inline steps with eight-lane vectors, and
    // under ThreadSanitizer the clones' resolver runs before the sanitizer is set up and
    // crashes the program at start.
   #if ! defined (__clang__) && ! defined (__SANITIZE_THREAD__)
    #define BATTERIX_LOOPS_CLONED 1
    #define BATTERIX_ALSO_FOR_AVX __attribute__ ((target_clones ("arch=x86-64-v4", "avx", "default")))
   #else
    #define BATTERIX_LOOPS_CLONED 0
    #define BATTERIX_ALSO_FOR_AVX
   #endif

    // The filters and gains of a group, sample after sample.
    BATTERIX_ALSO_FOR_AVX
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

    typedef double VoicePositions __attribute__ ((vector_size (sizeof (double) * ASamplerVoice::groupSize)));
    typedef float VoiceValues __attribute__ ((vector_size (sizeof (float) * ASamplerVoice::groupSize)));
    typedef int VoiceIndices __attribute__ ((vector_size (sizeof (int) * ASamplerVoice::groupSize)));

    // The first strand of a group's voices while nothing happens to them but arithmetic
    // (ASamplerVoice::uneventfulSamples): one lane per voice for the position and the
    // envelope, two (left, right) for the samples. Per voice the same operations as
    // BlockState::read, scaleInput and AhdEnvelope::nextValue: the interpolated read, the
    // volume, the pan gain, and the envelope stage's step (attack adds its rate, decay and
    // release take theirs away, hold keeps the peak and counts down).
    struct UneventfulStrand
    {
        const float* left[ASamplerVoice::groupSize];
        const float* right[ASamplerVoice::groupSize];
        VoicePositions position, pitchRatio;
        VoiceValues envelope, envelopeStep, hold, holdStep;
        GroupLanes volume, panGains, noteGains;
    };

    constexpr auto everyLane = std::make_index_sequence<ASamplerVoice::groupLanes>();

    typedef float TwoFrames __attribute__ ((vector_size (2 * sizeof (float))));
    typedef float FourFloats __attribute__ ((vector_size (4 * sizeof (float))));

    // Voice k's frames at its index and the one after, as {left, right, next left, next right}:
    // one load per channel.
    forcedinline FourFloats framePair (const UneventfulStrand& s, VoiceIndices index, int k) noexcept
    {
        TwoFrames left, right;
        std::memcpy (&left, s.left[k] + index[k], sizeof (left));
        std::memcpy (&right, s.right[k] + index[k], sizeof (right));
        return __builtin_shufflevector (left, right, 0, 2, 1, 3);
    }

    // Every voice's frame at its index (`current`) and the one after (`next`), left and right
    // of voice k in lanes 2k and 2k + 1.
    forcedinline void gatherFrames (const UneventfulStrand& s, VoiceIndices index, GroupLanes& current, GroupLanes& next) noexcept
    {
        static_assert (ASamplerVoice::groupSize == 4, "the shuffles below gather four voices");
        const auto a = framePair (s, index, 0), b = framePair (s, index, 1), c = framePair (s, index, 2), d = framePair (s, index, 3);
        const FourFloats currentLow = __builtin_shufflevector (a, b, 0, 1, 4, 5), nextLow = __builtin_shufflevector (a, b, 2, 3, 6, 7);
        const FourFloats currentHigh = __builtin_shufflevector (c, d, 0, 1, 4, 5), nextHigh = __builtin_shufflevector (c, d, 2, 3, 6, 7);
        current = __builtin_shufflevector (currentLow, currentHigh, 0, 1, 2, 3, 4, 5, 6, 7);
        next = __builtin_shufflevector (nextLow, nextHigh, 0, 1, 2, 3, 4, 5, 6, 7);
    }

    // One value per voice into both of its lanes.
    template <size_t... lane>
    forcedinline GroupLanes pairUp (VoiceValues values, std::index_sequence<lane...>) noexcept
    {
        return __builtin_shufflevector (values, values, (lane / 2)...);
    }

    // The whole of a group's voices while nothing happens to them but arithmetic, a stretch
    // of samples at a time: first the reads, gains and envelope steps of the stretch (no
    // sample waits for another), then the filters over it, whose recursion sets the pace
    // (each step waits for the last). Apart, each pass keeps the processor busy: in one loop
    // a sample's long chain from its reads to its filters filled the processor's window, and
    // the filters of one sample waited for the reads of the next.
    struct UneventfulRun
    {
        static constexpr int stretch = 32; // four groups' pending samples (8 kB) stay in the first-level cache

        UneventfulRun (UneventfulStrand& strandToRun, GroupFilters& groupFilters, float* lanesToFill) noexcept
            : strand (strandToRun), filters (groupFilters), lanes (lanesToFill),
              held (strandToRun), lowPass (groupFilters.lowPass), highPass (groupFilters.highPass),
              position (strand.position), envelope (strand.envelope), hold (strand.hold),
              lowPass1 (filters.lowPass1), lowPass2 (filters.lowPass2), highPass1 (filters.highPass1), highPass2 (filters.highPass2)
        {
        }

        // The first strand of the next sample into pending slot j.
        forcedinline void read (int j) noexcept
        {
            const auto index = __builtin_convertvector (position, VoiceIndices); // truncates, as (int) does
            const auto fraction = __builtin_convertvector (position - __builtin_convertvector (index, VoicePositions), VoiceValues);
            GroupLanes current, next;
            gatherFrames (held, index, current, next);
            const auto f = pairUp (fraction, everyLane);
            pendingInput[j] = scaleInput ((1.0f - f) * current + f * next, held.volume, held.panGains);

            envelope = envelope + held.envelopeStep;
            hold = hold - held.holdStep;
            pendingGain[j] = pairUp (envelope, everyLane) * held.noteGains;
            position += held.pitchRatio;
        }

        forcedinline void readStretch (int length) noexcept
        {
            for (int j = 0; j < length; ++j)
                read (j);
        }

        // The filters and gains of pending slot j, into sample i of the lanes.
        forcedinline void filter (int j, int i) noexcept
        {
            auto x = filterBoth (pendingInput[j], lowPass, highPass, lowPass1, lowPass2, highPass1, highPass2);
            x *= pendingGain[j];
            std::memcpy (lanes + i * ASamplerVoice::groupLanes, &x, sizeof (x));
        }

        void store() noexcept
        {
            strand.position = position;
            strand.envelope = envelope;
            strand.hold = hold;
            filters.lowPass1 = lowPass1;    filters.lowPass2 = lowPass2;
            filters.highPass1 = highPass1;  filters.highPass2 = highPass2;
        }

        UneventfulStrand& strand;
        GroupFilters& filters;
        float* const lanes;
        // What stays the same through the run, copied: held in the run itself, it cannot be
        // changed by the stores into the lanes, so it need not be read again after each one.
        const UneventfulStrand held;
        const LaneCoefficients<GroupLanes> lowPass, highPass;
        VoicePositions position;
        VoiceValues envelope, hold;
        GroupLanes lowPass1, lowPass2, highPass1, highPass2;
        GroupLanes pendingInput[stretch], pendingGain[stretch];
    };

    // Several groups side by side, a stretch at a time: each one's filter steps fill the time
    // the others' wait for.
    template <typename... Runs>
    forcedinline void renderAlongside (int numSamples, Runs&... runs) noexcept
    {
        for (int start = 0; start < numSamples; start += UneventfulRun::stretch)
        {
            const auto length = juce::jmin (UneventfulRun::stretch, numSamples - start);

            // One group's reads after another's: their steps wait for nothing, and one group's
            // values fit in the registers.
            (runs.readStretch (length), ...);

            for (int j = 0; j < length; ++j)
                (runs.filter (j, start + j), ...);
        }

        (runs.store(), ...);
    }

    // A group alone: its reads and filters in one loop, where the reads of the next samples
    // fill the time the filters' recursion leaves (apart, the filters would wait alone).
    forcedinline void renderAlone (int numSamples, UneventfulRun& run) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            run.read (0);
            run.filter (0, i);
        }

        run.store();
    }

    // With AVX the positions of a group are one register and its eight lanes another; with
    // AVX-512's 32 registers four groups' filters stay in registers together.
    BATTERIX_ALSO_FOR_AVX
    void renderUneventfulGroups (UneventfulStrand* const* strands, GroupFilters* const* filters, float* const* lanes,
                                 int numGroups, int numSamples) noexcept
    {
        const auto run = [&] (int n) { return UneventfulRun (*strands[n], *filters[n], lanes[n]); };

        switch (numGroups)
        {
            case 1: { auto a = run (0); renderAlone (numSamples, a); break; }
            case 2: { auto a = run (0), b = run (1); renderAlongside (numSamples, a, b); break; }
            case 3: { auto a = run (0), b = run (1), c = run (2); renderAlongside (numSamples, a, b, c); break; }
            case 4: { auto a = run (0), b = run (1), c = run (2), d = run (3); renderAlongside (numSamples, a, b, c, d); break; }
            default: jassertfalse; break;
        }
    }

    // How many groups render side by side: four where the processor has the registers for
    // them (the AVX-512 build of the loop runs there), else two.
    constexpr int mostGroupsTogether = 4;

    int groupsRenderedTogether() noexcept
    {
       #if BATTERIX_LOOPS_CLONED
        static const int together = __builtin_cpu_supports ("x86-64-v4") ? mostGroupsTogether : 2;
        return together;
       #else
        return 2;
       #endif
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
    // The synthesiser's own pointer to the sound comes as a reference-counted copy: two
    // atomic operations on every call, several times per voice and block. The voice's
    // copy is kept in step with it: set where a note starts, cleared with the note.
    jassert (playingSound == getCurrentlyPlayingSound().get());
    return playingSound;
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
    playingSound = sound;

    if (sound == nullptr)
        return;

    if (! sound->hasData())
    {
        // Nothing to play: free the voice at once.
        clearCurrentNote();
        playingSound = nullptr;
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
        playingSound = nullptr;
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

int ASamplerVoice::uneventfulSamples (int limit) const noexcept
{
    const auto* sound = getCurrentSound();
    limit = juce::jmin (limit, 1 << 16);

    if (sound == nullptr || ! sound->hasData() || envelope.finished || ! (pitchRatio > 0.0) || limit <= 0)
        return 0;

    // Steps of `step` from `from` that surely stay below `bound`, one spared for the rounding
    // of this very division.
    const auto stepsBelow = [] (double from, double step, double bound) {
        return std::floor ((bound - from) / step) - 1.0;
    };

    // Each sum in the position's chain rounds by at most half a unit in the last place of
    // the largest position it reaches; over `limit` sums it drifts at most this far.
    const auto drift = (double) limit * (std::abs (position) + (double) limit * pitchRatio + 1.0) * 0x1.0p-52;

    // Reads at the positions before each step stay within the data, and the position
    // checked after each step stays at or before the release (unless already releasing).
    const auto lastReadable = (double) sound->data->getNumSamples() - 1.0; // lastInterpolatedFrame + 1
    auto steps = juce::jmin ((double) limit, stepsBelow (position + drift, pitchRatio, lastReadable) + 1.0);

    if (envelope.state != AhdEnvelope::State::release)
        steps = juce::jmin (steps, stepsBelow (position + drift, pitchRatio,
                                               endPosition - releaseFrames - ASamplerSound::trailingSilenceFrames) + 1.0);

    // The envelope's float chains round by at most half a unit of the largest value they
    // hold, 2^-24 of it, at each step: the stage must surely go on for every step.
    const auto roundingPerStep = [] (double largest) { return largest * 0x1.0p-24; };
    const double value = envelope.value, peak = envelope.peak;

    switch (envelope.state)
    {
        case AhdEnvelope::State::hold:
            // The hold counter stays above zero before each step.
            if (! (envelope.speed > 0.0f))
                return 0;
            steps = juce::jmin (steps, stepsBelow (0.0, envelope.speed + roundingPerStep (envelope.hold), envelope.hold) + 1.0);
            break;

        case AhdEnvelope::State::attack:
            // The level stays below the peak after each step.
            if (! (envelope.attackRate > 0.0f))
                return 0;
            steps = juce::jmin (steps, stepsBelow (value, envelope.attackRate + roundingPerStep (peak), peak));
            break;

        case AhdEnvelope::State::decay:
        case AhdEnvelope::State::release:
        {
            // The level stays above zero after each step.
            const auto rate = envelope.state == AhdEnvelope::State::decay ? envelope.decayRate : envelope.releaseRate;
            if (! (rate > 0.0f))
                return 0;
            steps = juce::jmin (steps, stepsBelow (0.0, rate + roundingPerStep (value), value));
            break;
        }

        case AhdEnvelope::State::idle:
            return 0;
    }

    return steps > 0.0 ? (int) steps : 0;
}

// One group of steady voices through a block: set up, rendered side by side for as long
// as nothing happens to any of them, and the rest in the two halves.
struct ASamplerVoice::SteadyGroup
{
    SteadyGroup (ASamplerVoice* const* groupVoices, const int* uneventfulSamples, int numVoices, int numSamples) noexcept
        : voices (groupVoices), count (numVoices)
    {
        jassert (count > 0 && count <= groupSize);
        int uneventful = numSamples;

        for (int k = 0; k < count; ++k)
        {
            auto& voice = *voices[k];
            auto& sound = *voice.getCurrentSound();
            const auto lane = 2 * k;

            // Steady: the smoothers stay at their values.
            volumes[k] = sound.volumeSmoother.getNextValue();
            voice.updatePan (sound.panSmoother.getNextValue());
            voice.updateFilters (sound.lowPassSmoother.getNextValue(), sound.highPassSmoother.getNextValue(), sound.sourceSampleRate);
            blocks[k].emplace (voice, sound);
            uneventful = juce::jmin (uneventful, uneventfulSamples[k]);

            filters.lowPass.setPair (lane, voice.lowPassLeft.coefficients);
            filters.highPass.setPair (lane, voice.highPassLeft.coefficients);
            filters.lowPass1[lane] = voice.lowPassLeft.s1;    filters.lowPass1[lane + 1] = voice.lowPassRight.s1;
            filters.lowPass2[lane] = voice.lowPassLeft.s2;    filters.lowPass2[lane + 1] = voice.lowPassRight.s2;
            filters.highPass1[lane] = voice.highPassLeft.s1;  filters.highPass1[lane + 1] = voice.highPassRight.s1;
            filters.highPass2[lane] = voice.highPassLeft.s2;  filters.highPass2[lane + 1] = voice.highPassRight.s2;
        }

        alongside = uneventful >= shortestUneventfulRun ? uneventful : 0;

        if (alongside > 0)
            setUpStrand();
    }

    void setUpStrand() noexcept
    {
        static const float silence[2] = {};

        for (int k = 0; k < groupSize; ++k)
        {
            strand.left[k] = strand.right[k] = silence; // an unused lane reads silence at position 0

            if (k >= count)
                continue;

            const auto& voice = *voices[k];
            const auto& block = *blocks[k];
            const auto& noteEnvelope = block.envelope;
            const bool holding = noteEnvelope.state == AhdEnvelope::State::hold;

            strand.left[k] = block.sourceLeft;
            strand.right[k] = block.sourceRight;
            strand.position[k] = block.position;
            strand.pitchRatio[k] = block.pitchRatio;
            strand.envelope[k] = holding ? noteEnvelope.peak : noteEnvelope.value;
            strand.envelopeStep[k] = noteEnvelope.state == AhdEnvelope::State::attack ? noteEnvelope.attackRate
                                   : noteEnvelope.state == AhdEnvelope::State::decay  ? -noteEnvelope.decayRate
                                   : noteEnvelope.state == AhdEnvelope::State::release ? -noteEnvelope.releaseRate
                                                                                   : 0.0f;
            strand.hold[k] = noteEnvelope.hold;
            strand.holdStep[k] = holding ? noteEnvelope.speed : 0.0f;
            strand.volume[2 * k] = strand.volume[2 * k + 1] = volumes[k];
            strand.panGains[2 * k] = voice.panGainLeft;
            strand.panGains[2 * k + 1] = voice.panGainRight;
            strand.noteGains[2 * k] = block.noteGains[0];
            strand.noteGains[2 * k + 1] = block.noteGains[1];
        }
    }

    // After the strand has rendered `alongside` samples: where it left each voice.
    void takeStrand() noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            auto& block = *blocks[k];
            block.position = strand.position[k];
            block.envelope.value = strand.envelope[k];

            if (block.envelope.state == AhdEnvelope::State::hold)
                block.envelope.hold = strand.hold[k];
        }
    }

    // The samples after `alongside` in two halves: each voice's first strand on its own, then
    // the filters and gains for all lanes at once. Then every voice's block is finished.
    void finish (float* lanes, float* gains, GroupResult* results, int numSamples) noexcept
    {
        bool playing[groupSize] = {};

        for (int k = 0; k < groupSize; ++k)
        {
            const auto lane = 2 * k;
            int produced = alongside; // an unused lane carries silence

            if (k < count)
            {
                auto& voice = *voices[k];
                auto& block = *blocks[k];
                int ended = -1;

                if (alongside < numSamples)
                {
                    // At unity speed from a whole frame, the position stays on whole frames: no interpolation.
                    const auto panGains = stereo (voice.panGainLeft, voice.panGainRight);
                    const auto rest = numSamples - alongside;
                    auto* restLanes = lanes + alongside * groupLanes + lane;
                    auto* restGains = gains + alongside * groupLanes + lane;
                    const bool wholeFrames = voice.pitchRatio == 1.0 && block.position == std::floor (block.position);
                    ended = wholeFrames ? SteadyStrand::produce<true> (block, volumes[k], panGains, restLanes, restGains, rest)
                                        : SteadyStrand::produce<false> (block, volumes[k], panGains, restLanes, restGains, rest);
                }

                playing[k] = ended < 0;
                produced = playing[k] ? numSamples : alongside + ended;
                results[k].produced = produced;
                block.storeInto (voice);
            }

            // Past a note's end (and in unused lanes) the lanes carry silence: finite, never added.
            for (int i = produced; i < numSamples; ++i)
            {
                lanes[i * groupLanes + lane] = lanes[i * groupLanes + lane + 1] = 0.0f;
                gains[i * groupLanes + lane] = gains[i * groupLanes + lane + 1] = 0.0f;
            }
        }

        if (alongside < numSamples)
            filterGroup (filters, lanes + alongside * groupLanes, gains + alongside * groupLanes, numSamples - alongside);

        for (int k = 0; k < count; ++k)
        {
            auto& voice = *voices[k];
            const auto lane = 2 * k;

            // A note that ended keeps no filter state: the next note starts from zero.
            voice.lowPassLeft.s1 = filters.lowPass1[lane];    voice.lowPassRight.s1 = filters.lowPass1[lane + 1];
            voice.lowPassLeft.s2 = filters.lowPass2[lane];    voice.lowPassRight.s2 = filters.lowPass2[lane + 1];
            voice.highPassLeft.s1 = filters.highPass1[lane];  voice.highPassRight.s1 = filters.highPass1[lane + 1];
            voice.highPassLeft.s2 = filters.highPass2[lane];  voice.highPassRight.s2 = filters.highPass2[lane + 1];
            voice.finishBlock (playing[k]);
        }
    }

    ASamplerVoice* const* const voices;
    const int count;
    std::optional<BlockState> blocks[groupSize];
    float volumes[groupSize] = {};
    GroupFilters filters {};
    UneventfulStrand strand {};
    int alongside = 0;
};

void ASamplerVoice::renderSteadyVoices (ASamplerVoice* const* voices, const int* uneventful, int numVoices, float* lanes,
                                        float* gains, size_t groupFloats, GroupResult* results, int numSamples) noexcept
{
    const auto together = groupsRenderedTogether();

    for (int first = 0; first < numVoices; first += together * groupSize)
    {
        const auto numGroups = juce::jmin (together, (numVoices - first + groupSize - 1) / groupSize);
        std::optional<SteadyGroup> groups[mostGroupsTogether];
        UneventfulStrand* strands[mostGroupsTogether] {};
        GroupFilters* filters[mostGroupsTogether] {};
        float* scratchLanes[mostGroupsTogether] {};
        float* groupGains[mostGroupsTogether] {};

        for (int n = 0; n < numGroups; ++n)
        {
            const auto start = first + n * groupSize;
            groups[n].emplace (voices + start, uneventful + start, juce::jmin (groupSize, numVoices - start), numSamples);
            strands[n] = &groups[n]->strand;
            filters[n] = &groups[n]->filters;
            scratchLanes[n] = lanes + (size_t) (start / groupSize) * groupFloats;
            groupGains[n] = gains + (size_t) (start / groupSize) * groupFloats;
        }

        // Groups next to each other that render alongside for as many samples, together.
        for (int n = 0; n < numGroups;)
        {
            const auto alongside = groups[n]->alongside;
            int next = n + 1;

            while (next < numGroups && groups[next]->alongside == alongside)
                ++next;

            if (alongside > 0)
                renderUneventfulGroups (strands + n, filters + n, scratchLanes + n, next - n, alongside);

            n = next;
        }

        for (int n = 0; n < numGroups; ++n)
        {
            if (groups[n]->alongside > 0)
                groups[n]->takeStrand();

            groups[n]->finish (scratchLanes[n], groupGains[n], results + first + n * groupSize, numSamples);
        }
    }
}

void ASamplerVoice::addGroupLanes (const float* lanes, int firstVoice, int numVoices, int produced,
                                   juce::AudioBuffer<float>& outputBuffer, int startSample) noexcept
{
    const Destination out (outputBuffer, startSample);
    const auto endVoice = firstVoice + numVoices;
    int i = 0;

    // Four samples at a time: each voice's two lanes of four sample vectors, taken apart into
    // a vector of left and one of right samples. The same one addition per voice and sample.
    if (out.right != nullptr)
    {
        for (; i + 4 <= produced; i += 4)
        {
            FourFloats sumLeft, sumRight;
            std::memcpy (&sumLeft, out.left + i, sizeof (sumLeft));
            std::memcpy (&sumRight, out.right + i, sizeof (sumRight));

            for (int voice = firstVoice; voice < endVoice; ++voice)
            {
                const auto* source = lanes + 2 * voice;
                TwoFrames a, b, c, d;
                std::memcpy (&a, source + (i + 0) * groupLanes, sizeof (a));
                std::memcpy (&b, source + (i + 1) * groupLanes, sizeof (b));
                std::memcpy (&c, source + (i + 2) * groupLanes, sizeof (c));
                std::memcpy (&d, source + (i + 3) * groupLanes, sizeof (d));
                const FourFloats ab = __builtin_shufflevector (a, b, 0, 1, 2, 3), cd = __builtin_shufflevector (c, d, 0, 1, 2, 3);
                sumLeft += __builtin_shufflevector (ab, cd, 0, 2, 4, 6);
                sumRight += __builtin_shufflevector (ab, cd, 1, 3, 5, 7);
            }

            std::memcpy (out.left + i, &sumLeft, sizeof (sumLeft));
            std::memcpy (out.right + i, &sumRight, sizeof (sumRight));
        }
    }

    for (; i < produced; ++i)
        for (int voice = firstVoice; voice < endVoice; ++voice)
            out.add (i, stereo (lanes[i * groupLanes + 2 * voice], lanes[i * groupLanes + 2 * voice + 1]));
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
