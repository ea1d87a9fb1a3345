/*
 * Checks MidiFileTimeline::read, which turns a standard MIDI file stream into note and controller
 * events placed at sample positions, against files built byte by byte inside the tests. SmfBytes
 * collects the header and raw bytes, and Track assembles one MTrk chunk from delta times and
 * events and then appends it with its length. Each test reads the result from a memory stream at a
 * chosen sample rate. expectEvents compares the events as note on/off tuples in order, and the
 * type-one test compares message descriptions so a controller counts too. The last test feeds
 * malformed input and expects no timeline plus a one-line error.
 */
#include <gtest/gtest.h>

#include "tools/render/lib/MidiFileTimeline.h"

#include <vector>

namespace
{
    // A standard MIDI file written byte by byte, so running status, tempo meta
    // events and odd headers are exactly what the test says.
    struct SmfBytes
    {
        std::vector<juce::uint8> bytes;

        // Keeps only the low eight bits of v, so u16 and u32 can pass shifted values without
        // masking them first.
        void u8 (int v) { bytes.push_back ((juce::uint8) v); }
        // Big-endian, as SMF headers store numbers: 480 is written as 0x01 then 0xE0.
        void u16 (int v) { u8 (v >> 8); u8 (v); }
        void u32 (juce::uint32 v) { u8 ((int) (v >> 24)); u8 ((int) (v >> 16)); u8 ((int) (v >> 8)); u8 ((int) v); }
        // Writes the characters without the terminating zero, so a chunk tag such as MThd takes
        // exactly four bytes.
        void text (const char* t) { while (*t != 0) u8 (*t++); }

        // Writes the 14-byte MThd chunk: the tag, a length of 6, then format, track count and
        // division. The count is written as given, so a test can claim more tracks than it
        // appends.
        void header (int type, int numTracks, int division)
        {
            text ("MThd");
            u32 (6);
            u16 (type);
            u16 (numTracks);
            u16 (division);
        }

        // The false argument makes MemoryInputStream read the bytes in place rather than copy
        // them, so the SmfBytes must outlive the stream. Each call gives a fresh stream at the
        // first byte, which lets one file be read several times.
        juce::MemoryInputStream stream() const { return { bytes.data(), bytes.size(), false }; }
    };

    struct Track
    {
        // Event bytes of one track without the chunk header; appendTo adds the tag and the length.
        std::vector<juce::uint8> data;

        // Writes ticks as a MIDI variable-length quantity, with 7 bits per byte and the high bit
        // set on all but the last byte. For 240 the groups are 0x70 and 0x01, written as 0x81
        // 0x70; 0 writes a single 0x00.
        Track& delta (juce::uint32 ticks)
        {
            // Variable-length quantity, most significant group first.
            juce::uint8 groups[5];
            int n = 0;
            // The do-while makes zero still produce one group. Five groups cover all 32 bits,
            // since 5 × 7 = 35.
            do { groups[n++] = (juce::uint8) (ticks & 0x7f); ticks >>= 7; } while (ticks != 0);
            while (n > 0)
            {
                --n;
                // Groups are stored least significant first, so they are written back to front,
                // and only the final byte lacks the continuation bit.
                data.push_back ((juce::uint8) (groups[n] | (n > 0 ? 0x80 : 0)));
            }
            return *this;
        }

        // Appends the bytes exactly as given, with no status handling, so tests can write running
        // status or sysex directly. Each int is truncated to a byte.
        Track& raw (std::initializer_list<int> values)
        {
            for (auto v : values)
                data.push_back ((juce::uint8) v);
            return *this;
        }

        // Set Tempo meta event FF 51 03 followed by the 24-bit microseconds per quarter note,
        // big-endian; 500000 is 120 BPM.
        Track& tempo (juce::uint32 microsecondsPerQuarter)
        {
            return raw ({ 0xff, 0x51, 0x03, (int) (microsecondsPerQuarter >> 16) & 0xff,
                          (int) (microsecondsPerQuarter >> 8) & 0xff, (int) microsecondsPerQuarter & 0xff });
        }

        // End of Track meta event FF 2F 00 at delta 0, the event the SMF format ends each track
        // chunk with.
        Track& endOfTrack() { return delta (0).raw ({ 0xff, 0x2f, 0x00 }); }

        // Writes the MTrk tag, then the 32-bit size of data, then data itself, so the stated
        // length matches unless a test truncates the bytes afterwards.
        void appendTo (SmfBytes& smf) const
        {
            smf.text ("MTrk");
            smf.u32 ((juce::uint32) data.size());
            for (auto b : data)
                smf.u8 (b);
        }
    };

    // One note event in the form expectEvents compares; channel is JUCE's 1-based channel number.
    struct Expected
    {
        int position;
        int channel;
        int note;
        bool on;
    };

    // Requires timeline.events to hold exactly the expected note ons and offs, in order. A
    // non-note event fails the first check but is still recorded, so the count check fails as
    // well.
    void expectEvents (const MidiFileTimeline& timeline, const std::vector<Expected>& expected)
    {
        std::vector<Expected> actual;
        for (const auto& event : timeline.events)
        {
            const auto& m = event.message;
            EXPECT_TRUE (m.isNoteOnOrOff()) << m.getDescription();
            // isNoteOn() is false for a note on with velocity 0, so such an event compares as a
            // note off.
            actual.push_back ({ event.samplePosition, m.getChannel(), m.getNoteNumber(), m.isNoteOn() });
        }

        // ASSERT stops here when the counts differ, so the loop below never indexes past the end
        // of actual.
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (actual[i].position, expected[i].position) << "event " << i;
            EXPECT_EQ (actual[i].channel, expected[i].channel) << "event " << i;
            EXPECT_EQ (actual[i].note, expected[i].note) << "event " << i;
            EXPECT_EQ (actual[i].on, expected[i].on) << "event " << i;
        }
    }

    // Sample rate for tests that do not vary it: one second is 48000 samples.
    constexpr double rate = 48000.0;
}

TEST (MidiFileTimeline, TypeZeroWithRunningStatusAndTempoChanges)
{
    // 480 ticks per quarter. 120 BPM: a quarter is 0.5 s (24000 samples); from tick
    // 480 on 60 BPM: a quarter is 1 s; from tick 1440 on 240 BPM.
    Track track;
    track.delta (0).tempo (500000)
         .delta (0).raw ({ 0x99, 36, 100 })       // note on, channel 10
         .delta (0).raw ({ 42, 80 })              // running status: another note on
         .delta (240).raw ({ 36, 0 })             // running status, velocity 0: a note off
         .delta (240).tempo (1000000)             // tick 480: 60 BPM; meta keeps the running status
         .delta (0).raw ({ 38, 90 })              // still channel 10 note on
         .delta (960).raw ({ 0x89, 38, 64 })      // tick 1440: an explicit note off
         .delta (0).tempo (250000)
         .delta (0).raw ({ 0x90, 51, 70 })        // channel 1
         .delta (120).raw ({ 51, 0 })             // tick 1560: 120 ticks at 240 BPM = 0.0625 s
         .endOfTrack();

    SmfBytes smf;
    // Format 0, one track, and division 480 ticks per quarter note; the top bit is clear, which
    // means metrical time.
    smf.header (0, 1, 480);
    track.appendTo (smf);

    auto stream = smf.stream();
    juce::String error;
    // read reports failure with an empty optional and fills error, which the assertion prints if
    // it fails.
    const auto timeline = MidiFileTimeline::read (stream, rate, error);
    ASSERT_TRUE (timeline.has_value()) << error;

    EXPECT_EQ (timeline->fileType, 0);
    EXPECT_EQ (timeline->numTracks, 1);
    // Four note ons: 36 and 42 at tick 0, 38 at tick 480 and 51 at tick 1440. The velocity-0 event
    // at tick 240 is not counted.
    EXPECT_EQ (timeline->numNoteOns, 4) << "velocity-0 note-ons are note-offs";

    // tick 240 = 0.25 s; tick 480 = 0.5 s; tick 1440 = 0.5 s + 2 quarters at 1 s = 2.5 s;
    // tick 1560 = 2.5 s + 0.0625 s.
    expectEvents (*timeline, { { 0, 10, 36, true },
                               { 0, 10, 42, true },
                               { 12000, 10, 36, false },
                               { 24000, 10, 38, true },
                               { 120000, 10, 38, false },
                               { 120000, 1, 51, true },
                               { 123000, 1, 51, false } });
    // The position of the latest event, here the note off of 51: 2.5625 s × 48000 = 123000.
    EXPECT_EQ (timeline->lastEventSample, 123000);
}

TEST (MidiFileTimeline, TypeOneTempoTrackAppliesToEveryTrack)
{
    // Tempo track: 100 BPM (0.6 s a quarter), 150 BPM (0.4 s) from tick 960.
    Track tempoTrack;
    // A track-name meta event (FF 03, length 5) placed before the tempos; it is expected to be
    // skipped without affecting timing.
    tempoTrack.delta (0).raw ({ 0xff, 0x03, 0x05, 'T', 'e', 'm', 'p', 'o' })
              .delta (0).tempo (600000)
              .delta (960).tempo (400000)
              .endOfTrack();

    // Drums on channel 10 with running status, and a second track on channel 3
    // that hits at the same moments.
    Track drums;
    drums.delta (480).raw ({ 0x99, 36, 100 })  // tick 480: 0.6 s
         .delta (480).raw ({ 38, 100 })        // tick 960: 1.2 s
         .delta (480).raw ({ 36, 100 })        // tick 1440: 1.2 s + 0.4 s
         .delta (0).raw ({ 0xf0, 0x03, 0x7e, 0x7f, 0xf7 }) // sysex: left out
         .delta (0).raw ({ 0x99, 49, 127 })
         .endOfTrack();

    Track bass;
    // 0x92 is a note on for channel 3: status nibble 9, and channel nibble 2 counted from 0.
    bass.delta (960).raw ({ 0x92, 40, 90 })   // tick 960
        .delta (480).raw ({ 0xb2, 7, 100 })   // tick 1440: a controller, passed on
        .endOfTrack();

    SmfBytes smf;
    // Format 1 with three tracks, where the first track's tempos time the other two. Tick 480 is
    // 0.6 s, or 28800 samples; tick 960 is 57600; tick 1440 is 1.6 s, or 76800.
    smf.header (1, 3, 480);
    tempoTrack.appendTo (smf);
    drums.appendTo (smf);
    bass.appendTo (smf);

    auto stream = smf.stream();
    juce::String error;
    const auto timeline = MidiFileTimeline::read (stream, rate, error);
    ASSERT_TRUE (timeline.has_value()) << error;

    EXPECT_EQ (timeline->fileType, 1);
    EXPECT_EQ (timeline->numTracks, 3);

    // Compared by description rather than by note fields, so the controller event and the
    // velocities are checked too.
    struct Event { int position; juce::String description; };
    std::vector<Event> events;
    for (const auto& event : timeline->events)
        events.push_back ({ event.samplePosition, event.message.getDescription() });

    // Equal times keep the order of the tracks: the drums before the second track.
    const std::vector<Event> expected {
        { 28800, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100).getDescription() },
        { 57600, juce::MidiMessage::noteOn (10, 38, (juce::uint8) 100).getDescription() },
        { 57600, juce::MidiMessage::noteOn (3, 40, (juce::uint8) 90).getDescription() },
        { 76800, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100).getDescription() },
        { 76800, juce::MidiMessage::noteOn (10, 49, (juce::uint8) 127).getDescription() },
        { 76800, juce::MidiMessage::controllerEvent (3, 7, 100).getDescription() },
    };

    ASSERT_EQ (events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (events[i].position, expected[i].position) << i;
        EXPECT_EQ (events[i].description, expected[i].description) << i;
    }
    // lastEventSample follows the latest event in any track, here the group at tick 1440.
    EXPECT_EQ (timeline->lastEventSample, 76800);
}

TEST (MidiFileTimeline, SmpteTimeDivisionAndOtherSampleRates)
{
    // 25 frames a second, 40 ticks a frame: 1000 ticks a second; tempo events do not apply.
    Track track;
    track.delta (0).tempo (250000)
         .delta (500).raw ({ 0x90, 36, 100 })
         .delta (1500).raw ({ 0x80, 36, 0 })
         .endOfTrack();

    SmfBytes smf;
    smf.header (0, 1, 0xe728); // -25 in the high byte, 40 in the low byte
    track.appendTo (smf);

    // Tick 500 is 0.5 s and tick 2000 is 2 s at 1000 ticks a second. At 44100 that is 22050 and
    // 88200 samples, and at 96000 it is 48000 and 192000.
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        // A new stream for each rate, because read consumes the stream it is given.
        auto stream = smf.stream();
        juce::String error;
        const auto timeline = MidiFileTimeline::read (stream, sampleRate, error);
        ASSERT_TRUE (timeline.has_value()) << error;
        expectEvents (*timeline, { { juce::roundToInt (0.5 * sampleRate), 1, 36, true },
                                   { juce::roundToInt (2.0 * sampleRate), 1, 36, false } });
    }
}

TEST (MidiFileTimeline, RejectsWhatItCannotPlayWithAReason)
{
    // A minimal track with one note, so each case below fails only for the reason its name gives.
    const auto validTrack = []
    {
        Track t;
        t.delta (0).raw ({ 0x90, 36, 100 }).endOfTrack();
        return t;
    }();

    // Builds a file whose header can disagree with the tracks passed in, since the header takes
    // the track count separately.
    const auto file = [] (int type, int tracks, int division, std::vector<Track> trackList)
    {
        SmfBytes smf;
        smf.header (type, tracks, division);
        for (const auto& t : trackList)
            t.appendTo (smf);
        return smf;
    };

    SmfBytes truncated = file (0, 1, 480, { validTrack });
    // Drops the last three bytes, the End of Track event, so the MTrk length claims more data than
    // the stream holds.
    truncated.bytes.resize (truncated.bytes.size() - 3);

    SmfBytes text;
    text.text ("This is not a MIDI file at all, just some text.\n");

    Track onlyMeta;
    onlyMeta.delta (0).tempo (500000).endOfTrack();

    struct Case { const char* name; SmfBytes data; };
    // Each case must fail with a non-empty error that has no newline. The cases cover an empty
    // stream, plain text, a short chunk, a missing track, format 2, a division of zero, an SMPTE
    // division of zero ticks a frame, and a track holding only meta events.
    const Case cases[] {
        { "empty", SmfBytes {} },
        { "text", text },
        { "truncated track", truncated },
        { "fewer tracks than the header says", file (1, 3, 480, { validTrack, validTrack }) },
        { "type 2", file (2, 1, 480, { validTrack }) },
        { "no ticks per quarter", file (0, 1, 0, { validTrack }) },
        { "SMPTE without ticks per frame", file (0, 1, 0xe700, { validTrack }) },
        { "no events but meta", file (0, 1, 480, { onlyMeta }) },
    };

    for (const auto& c : cases)
    {
        auto stream = c.data.stream();
        juce::String error;
        EXPECT_FALSE (MidiFileTimeline::read (stream, rate, error).has_value()) << c.name;
        EXPECT_TRUE (error.isNotEmpty()) << c.name;
        EXPECT_FALSE (error.containsChar ('\n')) << c.name;
    }

    juce::String error;
    // The File overload reports a missing path with exactly this text rather than a parse error.
    EXPECT_FALSE (MidiFileTimeline::read (juce::File ("/nonexistent/groove.mid"), rate, error).has_value());
    EXPECT_EQ (error, "no such file");
}
