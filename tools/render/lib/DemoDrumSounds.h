#pragma once

#include "../../../engine/PadParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The sixteen synthesised drums of the demo kit, one per pad on the General MIDI
// drum notes 36 to 51: kick, side stick, snares, clap, toms, hi-hats, crash, ride.
// Deterministic: the same buffer every time. Any thread.
class DemoDrumSounds final
{
public:
    static constexpr double sampleRate = 48000.0;

    struct Sound
    {
        const char* name;     // shown on the pad
        const char* fileName; // without extension
        float pan;            // the pad's Pan, -1 to 1, as seen from the drummer's seat
    };

    static const Sound& sound (int padIndex);

    // The pad's sound, one channel at sampleRate.
    static juce::AudioBuffer<float> synthesise (int padIndex);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoDrumSounds)
};
