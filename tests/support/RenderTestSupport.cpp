/*
 * Builds the inputs of renderer tests and reads their outputs back. A kit is written as an XML
 * tree holding a value for every pad parameter, plus the pads tree with sample paths and choke
 * groups. Hits become a type 1 MIDI file at a fixed 120 BPM. midiBufferFor places the same hits at
 * sample positions through the same rounding to ticks, so a file render can be compared with a
 * direct one. readAudioFile and hiddenOrTemporaryFiles look at what a render left on disk.
 */
#include "RenderTestSupport.h"
#include "plugin/BatterixAudioProcessor.h"
#include "state/PadsTree.h"

namespace testing_support
{
    namespace
    {
        constexpr int ticksPerQuarter = 960;
        // A quarter lasts 0.5 s at 120 BPM, so one tick is about 0.52 ms.
        constexpr double secondsPerTick = 0.5 / ticksPerQuarter; // 120 BPM
    }

    AudioFile readAudioFile (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // Null when no registered format recognises the file. The default AudioFile is then
        // returned, with no channels and a rate of 0.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        AudioFile result;
        if (reader == nullptr)
            return result;

        result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        // Reads the whole length into the buffer at offset 0; the two trues take the reader's left
        // and right channels.
        reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
        result.sampleRate = reader->sampleRate;
        result.bitsPerSample = (int) reader->bitsPerSample;
        result.floatingPoint = reader->usesFloatingPointData;
        result.formatName = reader->getFormatName();
        return result;
    }

    void writeKitFile (const juce::File& file, const std::map<int, juce::String>& padFiles,
                       const std::map<juce::String, float>& parameterValues, const std::map<int, int>& chokeGroups)
    {
        juce::ValueTree kit ("Batterix");

        juce::ValueTree parameters ("PARAMETERS");
        // Every parameter of every pad is written, given or default, so the kit specifies all of
        // them.
        for (int pad = 0; pad < numPads; ++pad)
        {
            for (const auto& kind : padParameterKinds)
            {
                const auto id = padParameterId (kind.kind, pad);
                const auto given = parameterValues.find (id);
                juce::ValueTree param ("PARAM");
                param.setProperty ("id", id, nullptr);
                // Values whose identifiers match no pad parameter are never looked up, so they are
                // dropped.
                param.setProperty ("value", given != parameterValues.end() ? given->second : kind.defaultValue, nullptr);
                parameters.appendChild (param, nullptr);
            }
        }
        kit.appendChild (parameters, nullptr);

        auto pads = createPadsTree();
        for (const auto& [pad, path] : padFiles)
        {
            auto child = pads.getChild (pad);
            // The pad's display text is the file name without its extension.
            child.setProperty (PadsTreeIds::padText, juce::File (path).getFileNameWithoutExtension(), nullptr);
            child.setProperty (PadsTreeIds::padFile, path, nullptr);
        }
        for (const auto& [pad, group] : chokeGroups)
            writeChokeGroup (pads.getChild (pad), group);
        kit.appendChild (pads, nullptr);

        auto xml = kit.createXml();
        xml->setAttribute ("FileType", "DrumKit");
        file.deleteFile();
        xml->writeTo (file);
    }

    void writeMidiFile (const juce::File& file, const std::vector<Hit>& hits)
    {
        juce::MidiMessageSequence tempo;
        // 500000 microseconds a quarter is 120 BPM, the tempo secondsPerTick assumes.
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000));

        juce::MidiMessageSequence drums;
        for (const auto& hit : hits)
        {
            // Hits are rounded to the nearest tick: 1.0 s becomes tick 1920.
            const auto tick = std::round (hit.seconds / secondsPerTick);
            drums.addEvent (juce::MidiMessage::noteOn (10, hit.note, (juce::uint8) hit.velocity), tick);
            // Each note lasts an eighth of a quarter, 120 ticks, which is 62.5 ms.
            drums.addEvent (juce::MidiMessage::noteOff (10, hit.note), tick + ticksPerQuarter / 8);
        }
        // Puts events from hits given out of order into time order before the track is stored.
        drums.sort();

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (ticksPerQuarter);
        midi.addTrack (tempo);
        midi.addTrack (drums);

        file.deleteFile();
        juce::FileOutputStream stream (file);
        // Type 1: the tempo track and the drum track stay separate.
        midi.writeTo (stream, 1);
    }

    juce::MidiBuffer midiBufferFor (const std::vector<Hit>& hits, double sampleRate)
    {
        std::vector<std::pair<int, juce::MidiMessage>> events;
        for (const auto& hit : hits)
        {
            const auto tick = std::round (hit.seconds / secondsPerTick);
            // Rounding to a tick first reproduces the file's timing. A hit at 0.0003 s becomes
            // tick 1 and plays at sample 25 at 48000 Hz.
            events.push_back ({ (int) std::round (tick * secondsPerTick * sampleRate),
                                juce::MidiMessage::noteOn (10, hit.note, (juce::uint8) hit.velocity) });
            // The note-off comes 120 ticks after the note-on, as in the file.
            events.push_back ({ (int) std::round ((tick + ticksPerQuarter / 8) * secondsPerTick * sampleRate),
                                juce::MidiMessage::noteOff (10, hit.note) });
        }

        // The file reader puts note-offs before note-ons of the same moment.
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b)
        {
            if (a.first != b.first)
                return a.first < b.first;
            // At equal positions a note-off sorts before a note-on. Any other pair counts as
            // equal, and stable_sort keeps it in hit order.
            return a.second.isNoteOff() && b.second.isNoteOn();
        });

        juce::MidiBuffer buffer;
        for (const auto& [position, message] : events)
            buffer.addEvent (message, position);
        return buffer;
    }

    juce::Array<juce::File> hiddenOrTemporaryFiles (const juce::File& folder)
    {
        juce::Array<juce::File> found;
        // Recurses into subfolders and lists folders as well as files.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        {
            const auto name = entry.getFile().getFileName();
            if (name.startsWithChar ('.') || name.contains ("_temp"))
                found.add (entry.getFile());
        }
        return found;
    }
}
