#include "ASamplerVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
    // One step of the TPT state-variable filter; the same operations in the same
    // order as juce::dsp::StateVariableFilter::Filter::processSample.
    struct FilterStep
    {
        float lowPass, highPass;
    };

    forcedinline FilterStep runFilter (float x, const ASamplerVoice::Filter::Coefficients& c, float& s1, float& s2) noexcept
    {
        const float y2 = (x - s1 * c.R2 - s1 * c.g - s2) * c.h;
        const float y1 = y2 * c.g + s1;
        s1 = y2 * c.g + y1;
        const float y0 = y1 * c.g + s2;
        s2 = y1 * c.g + y0;
        return { y0, y2 };
    }

    forcedinline float lowPassStep (float x, const ASamplerVoice::Filter::Coefficients& c, float& s1, float& s2) noexcept
    {
        return runFilter (x, c, s1, s2).lowPass;
    }

    forcedinline float highPassStep (float x, const ASamplerVoice::Filter::Coefficients& c, float& s1, float& s2) noexcept
    {
        return runFilter (x, c, s1, s2).highPass;
    }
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

    const auto& data = *sound->data;
    const float* sourceLeft = data.getReadPointer (0);
    const float* sourceRight = data.getNumChannels() > 1 ? data.getReadPointer (1) : sourceLeft;
    // Reads past the data (far past the region's end at high speed) are silence.
    const int lastInterpolatedFrame = data.getNumSamples() - 2;

    float* outLeft = outputBuffer.getWritePointer (0, startSample);
    float* outRight = outputBuffer.getNumChannels() > 1 ? outputBuffer.getWritePointer (1, startSample) : nullptr;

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

    // A silent note only keeps its time: smoothers, envelope and position.
    const bool audible = gainLeft != 0.0f || gainRight != 0.0f;
    const auto releaseStart = endPosition - releaseFrames - ASamplerSound::trailingSilenceFrames;
    const auto sourceRate = sound->sourceSampleRate;

    auto& volume = sound->volumeSmoother;
    auto& pan = sound->panSmoother;
    auto& lowPassCutoff = sound->lowPassSmoother;
    auto& highPassCutoff = sound->highPassSmoother;

    auto lowPassL1 = lowPassLeft.s1, lowPassL2 = lowPassLeft.s2;
    auto lowPassR1 = lowPassRight.s1, lowPassR2 = lowPassRight.s2;
    auto highPassL1 = highPassLeft.s1, highPassL2 = highPassLeft.s2;
    auto highPassR1 = highPassRight.s1, highPassR2 = highPassRight.s2;
    auto lowPassCoefficients = lowPassLeft.coefficients;
    auto highPassCoefficients = highPassLeft.coefficients;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto g = volume.getNextValue();
        const auto p = pan.getNextValue();
        const auto lowCutoff = lowPassCutoff.getNextValue();
        const auto highCutoff = highPassCutoff.getNextValue();

        if (audible)
        {
            float left = 0.0f, right = 0.0f;
            const auto index = (int) position;

            if (index <= lastInterpolatedFrame)
            {
                const auto f = (float) (position - index);
                left = (1.0f - f) * sourceLeft[index] + f * sourceLeft[index + 1];
                right = (1.0f - f) * sourceRight[index] + f * sourceRight[index + 1];
            }

            left *= g;
            right *= g;

            if (p != cachedPan)
            {
                cachedPan = p;
                const auto theta = p * halfPi * 0.5f;
                const auto cosine = std::cos (theta), sine = std::sin (theta);
                panGainLeft = (cosine - sine) * panNorm;
                panGainRight = (cosine + sine) * panNorm;
            }

            left *= panGainLeft;
            right *= panGainRight;

            if (lowCutoff != cachedLowPass)
            {
                cachedLowPass = lowCutoff;
                lowPassCoefficients.setCutOffFrequency (sourceRate, lowCutoff);
            }

            if (highCutoff != cachedHighPass)
            {
                cachedHighPass = highCutoff;
                highPassCoefficients.setCutOffFrequency (sourceRate, highCutoff);
            }

            left = highPassStep (lowPassStep (left, lowPassCoefficients, lowPassL1, lowPassL2), highPassCoefficients, highPassL1, highPassL2);
            right = highPassStep (lowPassStep (right, lowPassCoefficients, lowPassR1, lowPassR2), highPassCoefficients, highPassR1, highPassR2);

            const auto e = envelope.nextValue();
            left *= e * gainLeft;
            right *= e * gainRight;

            if (outRight != nullptr)
            {
                outLeft[i] += left;
                outRight[i] += right;
            }
            else
            {
                outLeft[i] += (left + right) * 0.5f;
            }
        }
        else
        {
            envelope.nextValue();
        }

        position += pitchRatio;

        if (envelope.finished)
        {
            envelope.finished = false;
            stopNote (0.0f, false);
            break;
        }

        if (position > releaseStart)
            envelope.forceRelease();
    }

    lowPassLeft.s1 = lowPassL1;   lowPassLeft.s2 = lowPassL2;
    lowPassRight.s1 = lowPassR1;  lowPassRight.s2 = lowPassR2;
    highPassLeft.s1 = highPassL1; highPassLeft.s2 = highPassL2;
    highPassRight.s1 = highPassR1; highPassRight.s2 = highPassR2;
    lowPassLeft.coefficients = lowPassRight.coefficients = lowPassCoefficients;
    highPassLeft.coefficients = highPassRight.coefficients = highPassCoefficients;

    for (auto* filter : { &lowPassLeft, &lowPassRight, &highPassLeft, &highPassRight })
        filter->snapToZero();
}
