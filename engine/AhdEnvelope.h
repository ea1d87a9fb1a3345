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
    void settle() noexcept
    {
        switch (state)
        {
            case State::attack:
                if (attackRate <= 0.0f)
                    goToStageAfterAttack();
                break;

            case State::hold:
                if (hold <= 0.0f)
                    goToStageAfterHold();
                break;

            case State::decay:
                if (decayRate <= 0.0f)
                    state = State::release;
                break;

            case State::release:
                if (releaseRate <= 0.0f)
                {
                    value = 0.0f;
                    state = State::idle;
                }
                break;

            case State::idle:
                break;
        }
    }

    // Starts the attack; the caller has set the times and recalculated the rates.
    void start() noexcept { state = State::attack; }

    // Advances one output sample and returns the level. Inline: the voices call it
    // for every sample they render.
    float nextValue() noexcept
    {
        // The long stage of most hits first, on its own: the same steps as below.
        if (state == State::hold && hold > 0.0f)
        {
            value = peak;
            hold -= speed;
            return value;
        }

        if (state == State::idle)
            return 0.0f;

        settle();

        switch (state)
        {
            case State::attack:
                value += attackRate;
                if (value >= peak)
                {
                    value = peak;
                    goToStageAfterAttack();
                }
                break;

            case State::hold:
                if (hold > 0.0f)
                {
                    value = peak;
                    hold -= speed;
                }
                else
                {
                    goToStageAfterHold();
                }
                break;

            case State::decay:
                value -= decayRate;
                if (value <= 0.0f)
                    finish();
                break;

            case State::release:
                value -= releaseRate;
                if (value <= 0.0f)
                    finish();
                break;

            case State::idle:
                return 0.0f;
        }

        return value;
    }

    // Fades to 0 from the current level.
    void releaseNow() noexcept;

    // Switches to the release stage without touching the rates.
    void forceRelease() noexcept { state = State::release; }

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

    void goToStageAfterAttack() noexcept
    {
        if (hold > 0.0f)
            state = State::hold;
        else
            goToStageAfterHold();
    }

    void goToStageAfterHold() noexcept { state = decayRate > 0.0f ? State::decay : State::release; }

    void finish() noexcept
    {
        finished = true;
        state = State::idle;
        value = 0.0f;
    }

    // A plain value: a voice copies it for each block so that the compiler can keep it in
    // registers (a leak detector would count every copy on the audio thread).
};
