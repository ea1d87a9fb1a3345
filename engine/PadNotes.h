#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "EngineSettings.h"

// The MIDI note a pad plays on. Each pad has one, 0 to 127; pad i's default is
// EngineSettings::defaultBaseNote + i (36 to 51, General MIDI's kick to ride). Pads may
// share a note: one hit then sounds all of them.
namespace PadNotes
{
    constexpr int lowest = 0;
    constexpr int highest = 127;

    constexpr bool isNote (int note) noexcept { return note >= lowest && note <= highest; }
    constexpr int defaultNoteOf (int padIndex) noexcept { return EngineSettings::defaultBaseNote + padIndex; }

    // JUCE's naming with middle C (60) as C3: 36 is "C1", 38 "D1", 42 "F#1".
    inline juce::String nameOf (int note)
    {
        return isNote (note) ? juce::MidiMessage::getMidiNoteName (note, true, true, 3) : juce::String();
    }
}
