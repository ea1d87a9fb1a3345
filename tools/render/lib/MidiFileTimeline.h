#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

// A standard MIDI file (type 0 or 1) flattened into one list of events placed at
// sample positions: all tracks merged, the file's tempo map applied, meta and
// system-exclusive events left out. Any thread.
class MidiFileTimeline final
{
public:
    // Nothing, and a one-line reason, when the data is not a MIDI file that can be played.
    static std::optional<MidiFileTimeline> read (juce::InputStream& input, double sampleRate, juce::String& error);
    static std::optional<MidiFileTimeline> read (const juce::File& file, double sampleRate, juce::String& error);

    struct Event
    {
        int samplePosition; // from the start of the file
        juce::MidiMessage message;
    };

    // In time order; events of one position keep the order of their tracks.
    std::vector<Event> events;

    // Position of the last event (the end of the timeline's own content).
    juce::int64 lastEventSample = 0;

    int fileType = 0;
    int numTracks = 0;
    int numNoteOns = 0;

private:
    JUCE_LEAK_DETECTOR (MidiFileTimeline)
};
