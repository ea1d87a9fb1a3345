#pragma once

#include "AhdEnvelope.h"
#include "ASamplerSound.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

// Plays one hit of a pad's ASamplerSound: the region between sample start and end at
// the pitch's speed, with volume, balance pan, a low-pass and a high-pass filter per
// channel, velocity gain and the attack-hold-decay envelope, added into the bus.
// All calls come from the owning DrumSynth on the audio thread, under its lock.
//
// Not final: the tests keep a plain per-sample render as a subclass and check this
// one against it.
class ASamplerVoice : public juce::SynthesiserVoice
{
public:
    // Cutoffs are held just below half the source rate, where the filter would blow up.
    static constexpr double maxCutoffFraction = 0.49;
    static constexpr float filterResonance = 0.70710677f; // 1/sqrt(2): no resonant peak

    // The state-variable filter (TPT form) of juce::dsp::StateVariableFilter, same
    // arithmetic, with its state in plain members so the render loop can keep it in
    // registers and share one set of coefficients between the two channels.
    struct Filter
    {
        enum class Type
        {
            lowPass,
            highPass
        };

        struct Coefficients
        {
            // Cutoff limited as above; frequency 0 closes a low-pass and opens a high-pass.
            void setCutOffFrequency (double sampleRate, float frequency) noexcept;

            float g = 0.0f, R2 = 0.0f, h = 1.0f;
        };

        explicit Filter (Type filterType) noexcept : type (filterType) {}

        void reset() noexcept { s1 = s2 = 0.0f; }
        void snapToZero() noexcept;

        Type type;
        Coefficients coefficients;
        float s1 = 0.0f, s2 = 0.0f;
    };

    ASamplerVoice();
    ~ASamplerVoice() override;

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // renderNextBlock in its two steps, so that the pads' renderer can choose how a voice
    // renders. prepareBlock takes the block's parameter values; false when the voice has
    // nothing to render. Then renderPrepared (any voice), or, for a steady voice, the group
    // render below.
    bool prepareBlock() noexcept;
    void renderPrepared (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) noexcept;

    // After prepareBlock: audible, and every smoothed parameter held at its value for the
    // whole block, so that the voice can render in a group.
    bool isSteady() const noexcept;

    // Several steady voices (of one pad or of many) rendered together, each in two lanes
    // (left, right) of one vector: the filters' recursion, which bounds a lone voice, runs
    // for all of them at once. Same operations per lane as renderPrepared, so the same samples.
    static constexpr int groupSize = 4; // one AVX register (eight lanes)
    static constexpr int groupLanes = 2 * groupSize;

    struct GroupResult
    {
        int produced = 0; // samples the voice rendered before its note ended (or all)
    };

    // Renders `numVoices` prepared steady voices in groups of groupSize. Group n's scratch
    // starts at lanes + n * groupFloats and gains + n * groupFloats (groupLanes floats per
    // sample, numSamples samples each): the samples of its voice k land in lanes 2k and
    // 2k + 1 of `lanes`. Each voice's block is finished (a note that ended is stopped);
    // addGroupLanes then adds voices' samples into their bus.
    // `uneventful` holds each voice's uneventfulSamples (numSamples).
    static void renderSteadyVoices (ASamplerVoice* const* voices, const int* uneventful, int numVoices, float* lanes,
                                    float* gains, size_t groupFloats, GroupResult* results, int numSamples) noexcept;
    // Adds the first `produced` samples of voices firstVoice to firstVoice + numVoices - 1 of a
    // group into one bus, each sample of the voices in voice order: the sums of adding them
    // one voice after another, with the bus read and written once.
    static void addGroupLanes (const float* lanes, int firstVoice, int numVoices, int produced,
                               juce::AudioBuffer<float>& outputBuffer, int startSample) noexcept;

    // After prepareBlock, for a steady voice: how many of the next `limit` samples go by with
    // nothing happening to it but its envelope stage's arithmetic and its position moving on
    // (no change of stage, no release, no end of the note, no read past the data). A safe
    // underestimate: the group render takes those samples in vector lanes.
    int uneventfulSamples (int limit) const noexcept;

    // Fewer uneventful samples than this are not worth setting a group's lanes up for.
    static constexpr int shortestUneventfulRun = 8;

    // Source frames per output sample for a pitch in semitones.
    double pitchRatioFor (float semitones, const ASamplerSound& sound) const noexcept;

    ASamplerSound* getCurrentSound() const noexcept;

    bool silenced = false;
    bool choked = false;
    double pitchRatio = 0.0;
    double position = 0.0;
    double endPosition = 0.0;
    float gainLeft = 0.0f, gainRight = 0.0f;
    double maxHold = 0.0;
    double releaseFrames = 0.0;
    AhdEnvelope envelope;
    const float halfPi = juce::MathConstants<float>::halfPi;
    const float panNorm = 0.70710677f; // 1/sqrt(2): -3 dB in the centre

    Filter lowPassLeft { Filter::Type::lowPass }, lowPassRight { Filter::Type::lowPass };
    Filter highPassLeft { Filter::Type::highPass }, highPassRight { Filter::Type::highPass };

private:
    struct BlockState;
    struct SteadyStrand;
    struct SteadyGroup;
    void finishBlock (bool playing) noexcept;
    void updatePan (float pan) noexcept;
    void updateFilters (float lowCutoff, float highCutoff, double sourceRate) noexcept;

    static constexpr float notCached = std::numeric_limits<float>::quiet_NaN();

    // What the values below were computed from; NaN forces a fresh computation.
    // Filters, pan gains, pitch ratio and envelope rates are only recomputed when
    // what they depend on has changed, which gives the same result as doing it
    // for every sample.
    void forgetCachedValues() noexcept;

    ASamplerSound* playingSound = nullptr; // see getCurrentSound
    float cachedPitch = notCached;
    float cachedPan = notCached, panGainLeft = 0.0f, panGainRight = 0.0f;
    float cachedLowPass = notCached, cachedHighPass = notCached;
    bool envelopeRatesStale = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ASamplerVoice)
};
