#include "AhdEnvelope.h"

AhdEnvelope::AhdEnvelope() noexcept
{
    recalculateRates();
}

float AhdEnvelope::rateFor (float seconds) const noexcept
{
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

void AhdEnvelope::goToStageAfterAttack() noexcept
{
    if (hold > 0.0f)
        state = State::hold;
    else
        goToStageAfterHold();
}

void AhdEnvelope::goToStageAfterHold() noexcept
{
    state = decayRate > 0.0f ? State::decay : State::release;
}

void AhdEnvelope::finish() noexcept
{
    finished = true;
    state = State::idle;
    value = 0.0f;
}

void AhdEnvelope::settle() noexcept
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

void AhdEnvelope::start() noexcept
{
    state = State::attack;
}

float AhdEnvelope::nextValue() noexcept
{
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

void AhdEnvelope::releaseNow() noexcept
{
    if (state == State::idle)
        return;

    if (releaseRate > 0.0f)
    {
        if (state != State::hold)
            releaseRate = value / (sampleRate * release) * speed;

        state = State::release;
    }
    else
    {
        finish();
    }
}

void AhdEnvelope::forceRelease() noexcept
{
    state = State::release;
}

void AhdEnvelope::reset() noexcept
{
    value = 0.0f;
    state = State::idle;
}
