#pragma once

#include <juce_core/juce_core.h>

// Attack-hold-decay gain of one sampler voice, with a short release that can be
// forced at any time. Every step scales with `speed` (the voice's pitch ratio), so
// the shape follows the sample when it is transposed; the hold counts source frames.
// Audio thread only (owned by its voice).
class AhdEnvelope final
{
public:
    enum class State
    {
        idle,
        attack,
        hold,
        decay,
        release
    };

    static constexpr float defaultMinAttackSeconds = 0.0001f;
    static constexpr float defaultFadeSeconds = 0.002f;
    static constexpr float defaultSampleRate = 44100.0f;
    static constexpr float noStage = -1.0f; // rate of a stage without length

    AhdEnvelope() noexcept;

    // Recomputes the three rates from the times, sampleRate and speed.
    void recalculateRates() noexcept;

    // Moves on from a stage that has nothing left to do.
    void settle() noexcept;

    // Starts the attack; the caller has set the times and recalculated the rates.
    void start() noexcept;

    // Advances one output sample and returns the level.
    float nextValue() noexcept;

    // Fades to 0 from the current level.
    void releaseNow() noexcept;

    // Switches to the release stage without touching the rates.
    void forceRelease() noexcept;

    void reset() noexcept;

    bool finished = false;
    float minAttackSeconds = defaultMinAttackSeconds;
    float fadeSeconds = defaultFadeSeconds;
    float peak = 1.0f;
    State state = State::idle;
    float attack = 0.0f;              // seconds
    float hold = 0.0f;                // source frames still to go
    float decay = 0.0f;               // seconds
    float release = defaultFadeSeconds; // seconds, from the peak
    float sampleRate = defaultSampleRate;
    float speed = 1.0f;
    float value = 0.0f;
    float attackRate = noStage, decayRate = noStage, releaseRate = noStage;

private:
    float rateFor (float seconds) const noexcept;
    void goToStageAfterAttack() noexcept;
    void goToStageAfterHold() noexcept;
    void finish() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AhdEnvelope)
};
