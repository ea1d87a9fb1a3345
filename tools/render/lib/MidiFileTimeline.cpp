/*
 * Reads a standard MIDI file and turns it into one list of channel events at sample positions. The
 * stream overload parses the data, rejects type 2 files and unusable time divisions, converts
 * ticks to seconds through the tempo map, rounds each event to a sample and merges all tracks with
 * a stable sort. The file overload only opens the file and passes the stream on. On failure it
 * returns nothing and leaves a one-line reason in error.
 */
#include "MidiFileTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // Type 2 files hold independent patterns with no common timeline.
    constexpr int highestPlayableFileType = 1;

    bool hasUsableTimeFormat (short timeFormat)
    {
        // A positive value is ticks per quarter note; zero falls through and is rejected below.
        if (timeFormat > 0)
            return true; // ticks per quarter note

        // SMPTE: negative frames per second in the high byte, ticks per frame in the low byte.
        const auto framesPerSecond = -(timeFormat >> 8);
        const auto ticksPerFrame = timeFormat & 0xff;
        return timeFormat < 0 && framesPerSecond > 0 && ticksPerFrame > 0;
    }
}

std::optional<MidiFileTimeline> MidiFileTimeline::read (const juce::File& file, double sampleRate, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no such file";
        return {};
    }

    juce::FileInputStream input (file);
    if (! input.openedOk())
    {
        error = input.getStatus().getErrorMessage();
        return {};
    }

    return read (input, sampleRate, error);
}

std::optional<MidiFileTimeline> MidiFileTimeline::read (juce::InputStream& input, double sampleRate, juce::String& error)
{
    jassert (sampleRate > 0.0);

    juce::MidiFile file;
    int fileType = -1;

    // false asks JUCE not to add note-offs for unmatched note-ons, so only the file's own events
    // are played.
    if (! file.readFrom (input, false, &fileType))
    {
        error = "not a standard MIDI file";
        return {};
    }

    if (fileType < 0 || fileType > highestPlayableFileType)
    {
        error = "MIDI file type " + juce::String (fileType) + " is not supported (only types 0 and 1)";
        return {};
    }

    if (! hasUsableTimeFormat (file.getTimeFormat()))
    {
        error = "the MIDI file has no valid time division";
        return {};
    }

    // Tempo events of every track apply to all tracks, as in a type 1 file's tempo track.
    file.convertTimestampTicksToSeconds();

    MidiFileTimeline timeline;
    timeline.fileType = fileType;
    timeline.numTracks = file.getNumTracks();

    // The upper bound keeps each rounded position representable as an int; at 48000 Hz that is
    // about 44,700 seconds of MIDI.
    const auto lastPlayablePosition = (double) std::numeric_limits<int>::max() - 1.0;

    struct PlacedEvent
    {
        int position;
        const juce::MidiMessage* message;
    };

    std::vector<PlacedEvent> placed;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        for (const auto* holder : *file.getTrack (t))
        {
            const auto& message = holder->message;
            if (message.isMetaEvent() || message.isSysEx())
                continue;

            const auto position = std::round (message.getTimeStamp() * sampleRate);
            // Written as a negated range test so that a NaN position fails it too.
            if (! (position >= 0.0 && position <= lastPlayablePosition))
            {
                error = "the MIDI file is too long to render";
                return {};
            }

            placed.push_back ({ (int) position, &message });
        }
    }

    // The stable sort keeps each track's own order and puts earlier tracks first at equal times.
    std::stable_sort (placed.begin(), placed.end(),
                      [] (const PlacedEvent& a, const PlacedEvent& b) { return a.position < b.position; });

    timeline.events.reserve (placed.size());
    for (const auto& event : placed)
    {
        timeline.events.push_back ({ event.position, *event.message });
        // After the sort the last assignment is the largest position.
        timeline.lastEventSample = event.position;

        if (event.message->isNoteOn())
            ++timeline.numNoteOns;
    }

    // A file whose tracks hold only meta or system-exclusive events, such as a lone tempo track,
    // ends here.
    const bool anyEvent = ! placed.empty();

    if (! anyEvent)
    {
        error = "the MIDI file has no MIDI events";
        return {};
    }

    return timeline;
}
