/*
 * Derives each stage's per-sample step from its time, sample rate and speed, and starts early
 * fades and resets.
 */
#include "AhdEnvelope.h"

AhdEnvelope::AhdEnvelope() noexcept
{
    recalculateRates();
}

float AhdEnvelope::rateFor (float seconds) const noexcept
{
    // Peak 1, 0.01 s, 44100 Hz, speed 1: 1/441, about 0.00227 per sample.
    return seconds > 0.0f ? peak / (seconds * sampleRate) * speed : noStage;
}

void AhdEnvelope::recalculateRates() noexcept
{
    if (sampleRate > 0.0f)
    {
        attackRate = rateFor (attack);
        decayRate = rateFor (decay);
        releaseRate = rateFor (release);
    }

    if (state != State::idle)
        settle();
}

void AhdEnvelope::releaseNow() noexcept
{
    if (state == State::idle)
        return;

    if (releaseRate > 0.0f)
    {
        // Below peak, the step is rescaled so the fade still lasts release seconds.
        if (state != State::hold)
            releaseRate = value / (sampleRate * release) * speed;

        state = State::release;
    }
    else
    {
        finish();
    }
}

void AhdEnvelope::reset() noexcept
{
    value = 0.0f;
    state = State::idle;
}
