// MIDI files through the renderer's MidiFileTimeline. A timeline it accepts is in
// time order and ends at its last event.
#include "FuzzSupport.h"

#include "tools/render/lib/MidiFileTimeline.h"

namespace fuzzing
{
    void setUp() {}

    void writeSeeds (const juce::File& folder)
    {
        // Nothing to prepare once per process: this target reads no sample files and uses no
        // processor.
        const auto seed = [&] (const juce::String& name, juce::MidiFile& file, int type)
        {
            juce::MemoryOutputStream out;
            file.writeTo (out, type);
            writeSeed (folder, name, out.getMemoryBlock());
        };

        juce::MidiMessageSequence tempo, notes, drums;
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
        tempo.addEvent (juce::MidiMessage::timeSignatureMetaEvent (7, 8), 0);
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (350000), 960);

        // Notes 36 to 51 on channel 1, one every 120 ticks and each 60 long, with velocities 20 to
        // 110; the drum notes step by 5 modulo 16, which visits all 16 pitches.
        for (int i = 0; i < 16; ++i)
        {
            notes.addEvent (juce::MidiMessage::noteOn (1, 36 + i, (juce::uint8) (20 + i * 6)), i * 120);
            notes.addEvent (juce::MidiMessage::noteOff (1, 36 + i), i * 120 + 60);
            drums.addEvent (juce::MidiMessage::noteOn (10, 36 + (i * 5) % 16, 0.8f), i * 90);
        }
        drums.addEvent (juce::MidiMessage::controllerEvent (10, 7, 100), 0);
        drums.addEvent (juce::MidiMessage::createSysExMessage ("\x7e\x7f\x09\x01", 4), 30);
        drums.addEvent (juce::MidiMessage::textMetaEvent (3, "groove"), 0);
        // Links each note-off to its note-on in the sequence before it is written.
        notes.updateMatchedPairs();

        juce::MidiFile typeOne;
        typeOne.setTicksPerQuarterNote (480);
        typeOne.addTrack (tempo);
        typeOne.addTrack (notes);
        typeOne.addTrack (drums);
        seed ("type-1", typeOne, 1);

        juce::MidiFile typeZero;
        typeZero.setTicksPerQuarterNote (96);
        // A copy, so that the notes track used by the type 1 file stays as it is.
        auto merged = notes;
        merged.addSequence (tempo, 0);
        typeZero.addTrack (merged);
        seed ("type-0", typeZero, 0);

        // SMPTE time, 25 frames of 40 ticks. The division field is written by hand:
        // JUCE's setSmpteTimeFormat shifts a negative value, which UBSan stops on.
        juce::MidiFile smpte;
        smpte.setTicksPerQuarterNote (96);
        smpte.addTrack (drums);
        juce::MemoryOutputStream out;
        smpte.writeTo (out, 1);
        auto bytes = out.getMemoryBlock();
        // Bytes 12 and 13 are the header chunk's division field, after "MThd", its length, the
        // format and the track count; a negative high byte means SMPTE frames per second.
        bytes[12] = (char) -25;
        bytes[13] = 40;
        writeSeed (folder, "smpte", bytes);
    }

    void runOne (const std::uint8_t* data, std::size_t size)
    {
        // The stream reads the fuzzer's buffer without copying it.
        juce::MemoryInputStream input (data, size, false);
        juce::String error;
        const auto timeline = MidiFileTimeline::read (input, 48000.0, error);

        // Refusing a file is allowed; only accepted timelines are checked.
        if (! timeline.has_value())
            return;

        // Starting at 0 also makes any negative position fail.
        juce::int64 previous = 0;
        for (const auto& event : timeline->events)
        {
            if (event.samplePosition < previous || event.samplePosition > timeline->lastEventSample)
                fail ("timeline out of order at " + juce::String (event.samplePosition));
            previous = event.samplePosition;
        }
    }
}
