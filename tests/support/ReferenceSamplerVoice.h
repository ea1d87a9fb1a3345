#pragma once

#include "engine/ASamplerVoice.h"

#include <juce_dsp/juce_dsp.h>

class DrumSynth;

namespace testing_support
{
    // The sampler voice's render written the plain way: every parameter read, the
    // pitch ratio, the pan gains, the coefficients of all four JUCE state-variable
    // filters and the envelope rates recomputed for every output sample. The engine's
    // voice must sound the same while doing less work.
    class ReferenceSamplerVoice final : public ASamplerVoice
    {
    public:
        ReferenceSamplerVoice();

        void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
        void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
        using ASamplerVoice::renderNextBlock;

    private:
        using JuceFilter = juce::dsp::StateVariableFilter::Filter<float>;
        JuceFilter referenceLowPassLeft, referenceLowPassRight, referenceHighPassLeft, referenceHighPassRight;
    };

    // Replaces every pad synthesiser's voices with reference voices.
    void useReferenceVoices (juce::OwnedArray<::DrumSynth>& synths);
}
