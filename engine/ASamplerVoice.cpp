#include "ASamplerVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
    // Left and right side by side in one register (the upper two lanes are unused): the
    // same float operations per side, half the instructions. A GCC/Clang vector extension.
    typedef float StereoLanes __attribute__ ((vector_size (16)));

    StereoLanes stereo (float left, float right) noexcept { return StereoLanes { left, right, 0.0f, 0.0f }; }
    StereoLanes both (float value) noexcept { return StereoLanes { value, value, value, value }; }

    struct LaneCoefficients
    {
        explicit LaneCoefficients (const ASamplerVoice::Filter::Coefficients& c) noexcept
            : g (both (c.g)), R2 (both (c.R2)), h (both (c.h)) {}

        StereoLanes g, R2, h;
    };

    // One step of the TPT state-variable filter: the same operations in the same order as
    // juce::dsp::StateVariableFilter::Filter::processSample, for both sides.
    template <bool highPass>
    forcedinline StereoLanes filterStep (StereoLanes x, const LaneCoefficients& c, StereoLanes& s1, StereoLanes& s2) noexcept
    {
        const StereoLanes y2 = (x - s1 * c.R2 - s1 * c.g - s2) * c.h;
        const StereoLanes y1 = y2 * c.g + s1;
        s1 = y2 * c.g + y1;
        const StereoLanes y0 = y1 * c.g + s2;
        s2 = y1 * c.g + y0;
        return highPass ? y2 : y0;
    }
}

// What one rendering call works with, copied out of the voice so that the compiler
// can keep it in registers, and copied back at the end.
struct ASamplerVoice::BlockState
{
    BlockState (ASamplerVoice& voice, const ASamplerSound& sound, juce::AudioBuffer<float>& output, int startSample) noexcept
        : sourceLeft (sound.data->getReadPointer (0)),
          sourceRight (sound.data->getReadPointer (sound.data->getNumChannels() > 1 ? 1 : 0)),
          lastInterpolatedFrame (sound.data->getNumSamples() - 2),
          outLeft (output.getWritePointer (0, startSample)),
          outRight (output.getNumChannels() > 1 ? output.getWritePointer (1, startSample) : nullptr),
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

    forcedinline StereoLanes filter (StereoLanes x, const LaneCoefficients& lowPass, const LaneCoefficients& highPass) noexcept
    {
        return filterStep<true> (filterStep<false> (x, lowPass, lowPass1, lowPass2), highPass, highPass1, highPass2);
    }

    forcedinline void write (int i, StereoLanes x) const noexcept
    {
        if (outRight != nullptr)
        {
            outLeft[i] += x[0];
            outRight[i] += x[1];
        }
        else
        {
            outLeft[i] += (x[0] + x[1]) * 0.5f;
        }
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
    float* const outLeft;
    float* const outRight;
    double position;
    const double pitchRatio, releaseStart;
    const StereoLanes noteGains;
    AhdEnvelope envelope;
    StereoLanes lowPass1, lowPass2, highPass1, highPass2;
};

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
    auto* sound = getCurrentSound();

    if (sound == nullptr)
        return;

    if (! sound->hasData())
    {
        stopNote (0.0f, false);
        return;
    }

    // Parameter values for this block: hosts change them between blocks.
    const auto pitch = sound->pitchParam->get();
    auto& volume = sound->volumeSmoother;
    auto& pan = sound->panSmoother;
    auto& lowPassCutoff = sound->lowPassSmoother;
    auto& highPassCutoff = sound->highPassSmoother;
    volume.setTargetValue (sound->volumeParam->get());
    pan.setTargetValue (sound->panParam->get());
    lowPassCutoff.setTargetValue (sound->lowPassParam->get());
    highPassCutoff.setTargetValue (sound->highPassParam->get());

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

    const auto sourceRate = sound->sourceSampleRate;
    BlockState block (*this, *sound, outputBuffer, startSample);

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
            auto x = block.read();
            x *= g;
            updatePan (p);
            x *= stereo (panGainLeft, panGainRight);
            updateFilters (lowCutoff, highCutoff, sourceRate);
            x = block.filter (x, LaneCoefficients (lowPassLeft.coefficients), LaneCoefficients (highPassLeft.coefficients));
            x *= block.envelope.nextValue() * block.noteGains;
            block.write (i, x);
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
        const LaneCoefficients lowPass (lowPassLeft.coefficients), highPass (highPassLeft.coefficients);

        constexpr int lag = 16;
        StereoLanes pendingInput[lag];
        float pendingEnvelope[lag];
        const auto available = numSamples - i;
        int produced = 0, consumed = 0;

        auto produce = [&]
        {
            auto x = block.read();
            x *= g;
            pendingInput[produced % lag] = x * panGains;
            pendingEnvelope[produced % lag] = block.envelope.nextValue();
            ++produced;
            return block.advance();
        };

        auto consume = [&]
        {
            auto x = block.filter (pendingInput[consumed % lag], lowPass, highPass);
            x *= pendingEnvelope[consumed % lag] * block.noteGains;
            block.write (i + consumed, x);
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

    if (! playing)
    {
        envelope.finished = false;
        stopNote (0.0f, false);
    }

    for (auto* filter : { &lowPassLeft, &lowPassRight, &highPassLeft, &highPassRight })
        filter->snapToZero();
}
