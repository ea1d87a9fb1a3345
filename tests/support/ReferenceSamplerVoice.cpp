/*
 * Defines a reference voice that overrides the rendering of ASamplerVoice with a straightforward
 * per-sample path, and a helper that swaps one into every voice slot of each DrumSynth. For each
 * output sample the voice interpolates the source, reads the sound's parameters, smooths volume,
 * pan and both cutoffs, runs a JUCE state-variable low-pass and then high-pass per side, and
 * applies the envelope and the side gains. The voice state and the envelope come from
 * ASamplerVoice, so these voices can stand in for the engine's own in comparisons.
 */
#include "ReferenceSamplerVoice.h"
#include "engine/DrumSynth.h"

#include <cmath>

namespace testing_support
{
    namespace
    {
        using FilterType = juce::dsp::StateVariableFilter::StateVariableFilterType;

        void setCutoff (juce::dsp::StateVariableFilter::Filter<float>& filter, float cutoff, double sampleRate)
        {
            // Cutoffs are clamped to a fixed fraction of the source's sample rate, not the
            // voice's, because the filters run on source-rate material.
            filter.parameters->setCutOffFrequency (sampleRate, juce::jmin (cutoff, (float) (sampleRate * ASamplerVoice::maxCutoffFraction)));
        }
    }

    // StateVariableFilter is a deprecated JUCE class, so the warning is silenced only around the
    // code that names it.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    ReferenceSamplerVoice::ReferenceSamplerVoice()
    {
        referenceLowPassLeft.parameters->type = FilterType::lowPass;
        referenceLowPassRight.parameters->type = FilterType::lowPass;
        referenceHighPassLeft.parameters->type = FilterType::highPass;
        referenceHighPassRight.parameters->type = FilterType::highPass;
    }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    void ReferenceSamplerVoice::startNote (int note, float velocity, juce::SynthesiserSound* sound, int wheel)
    {
        ASamplerVoice::startNote (note, velocity, sound, wheel);

        // Clears the filter state so the previous note's tail does not bleed into the new note.
        for (auto* filter : { &referenceLowPassLeft, &referenceLowPassRight, &referenceHighPassLeft, &referenceHighPassRight })
            filter->reset();
    }

    void ReferenceSamplerVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
    {
        auto* sound = getCurrentSound();

        if (sound == nullptr)
            return;

        // A sound with no data stops the voice at once, so it frees up without rendering anything.
        if (! sound->hasData())
        {
            stopNote (0.0f, false);
            return;
        }

        const auto& data = *sound->data;
        const float* sourceLeft = data.getReadPointer (0);
        const float* sourceRight = data.getNumChannels() > 1 ? data.getReadPointer (1) : nullptr;
        const int numFrames = data.getNumSamples();

        float* outLeft = output.getWritePointer (0, startSample);
        float* outRight = output.getNumChannels() > 1 ? output.getWritePointer (1, startSample) : nullptr;

        // Linear interpolation that reads zero past the last frame. Position 10.25 gives index 10
        // and f 0.25, so the result is 0.75 * s[10] + 0.25 * s[11].
        auto read = [numFrames] (const float* source, int index, float f)
        {
            const auto a = index < numFrames ? source[index] : 0.0f;
            const auto b = index + 1 < numFrames ? source[index + 1] : 0.0f;
            return (1.0f - f) * a + f * b;
        };

        for (int i = 0; i < numSamples; ++i)
        {
            if (silenced)
                gainLeft = gainRight = 0.0f;

            const auto index = (int) position;
            const auto f = (float) (position - index);
            auto left = read (sourceLeft, index, f);
            // A mono source is copied to both sides before panning.
            auto right = sourceRight != nullptr ? read (sourceRight, index, f) : left;

            // Recomputed every sample so pitch automation takes effect at once. For example, pitch
            // +12 on a 44.1 kHz sample played at 48 kHz gives 2 * 44100 / 48000 = 1.8375.
            pitchRatio = std::pow (2.0, sound->pitchParam->get() / 12.0) * sound->sourceSampleRate / getSampleRate();

            sound->volumeSmoother.setTargetValue (sound->volumeParam->get());
            const auto g = sound->volumeSmoother.getNextValue();
            left *= g;
            right *= g;

            sound->panSmoother.setTargetValue (sound->panParam->get());
            // Pan 0 gives theta 0 and equal gain panNorm on both sides; positive and negative pan
            // move theta in opposite directions, raising one side and lowering the other.
            const auto theta = sound->panSmoother.getNextValue() * halfPi * 0.5f;
            left *= (std::cos (theta) - std::sin (theta)) * panNorm;
            right *= (std::cos (theta) + std::sin (theta)) * panNorm;

            sound->lowPassSmoother.setTargetValue (sound->lowPassParam->get());
            const auto lowCutoff = sound->lowPassSmoother.getNextValue();
            setCutoff (referenceLowPassLeft, lowCutoff, sound->sourceSampleRate);
            setCutoff (referenceLowPassRight, lowCutoff, sound->sourceSampleRate);

            sound->highPassSmoother.setTargetValue (sound->highPassParam->get());
            const auto highCutoff = sound->highPassSmoother.getNextValue();
            setCutoff (referenceHighPassLeft, highCutoff, sound->sourceSampleRate);
            setCutoff (referenceHighPassRight, highCutoff, sound->sourceSampleRate);

            left = referenceHighPassLeft.processSample (referenceLowPassLeft.processSample (left));
            right = referenceHighPassRight.processSample (referenceLowPassRight.processSample (right));

            // Tying the envelope speed to pitchRatio makes the envelope stretch and shrink with
            // playback speed.
            envelope.speed = (float) pitchRatio;
            envelope.recalculateRates();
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
                // With a mono output, the two sides are averaged into one channel.
                outLeft[i] += (left + right) * 0.5f;
            }

            position += pitchRatio;

            // Stops as soon as the envelope ends, leaving the rest of the block untouched.
            if (envelope.finished)
            {
                envelope.finished = false;
                stopNote (0.0f, false);
                break;
            }

            // Forces the release early enough, with 4 frames to spare, that it can finish before
            // playback reaches endPosition.
            if (position > endPosition - releaseFrames - 4)
                envelope.forceRelease();
        }

        // snapToZero sets very small filter state values to exactly zero between blocks.
        for (auto* filter : { &referenceLowPassLeft, &referenceLowPassRight, &referenceHighPassLeft, &referenceHighPassRight })
            filter->snapToZero();
    }

    void useReferenceVoices (juce::OwnedArray<::DrumSynth>& synths)
    {
        for (auto* synth : synths)
        {
            // Replaces each synth's voices with numVoices reference voices, so it must run before
            // rendering. The synthesiser takes ownership of each new voice.
            synth->clearVoices();
            for (int i = 0; i < ::DrumSynth::numVoices; ++i)
                synth->addVoice (new ReferenceSamplerVoice());
        }
    }
}
