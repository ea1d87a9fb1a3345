/*
 * Writes the benchmark's samples, kit file and MIDI groove into one folder, stopping at the first
 * failure with a message in error. Each pad gets its own synthesised WAV. The kit XML is built
 * from those files, with the filter, pitch and pan values applied through the processor's
 * parameters. The groove then hits every pad together on each sixteenth. written.kit and
 * written.groove are set just before their writes, so after a failure they may name files that
 * were never written.
 */
#include "BenchWorkload.h"
#include "DemoKit.h"
#include "../../../engine/PadParameters.h"

namespace
{
    constexpr int ticksPerSixteenth = DemoKit::ticksPerQuarterNote / 4;

    // Decaying noise, different on the left and the right, a second long.
    juce::AudioBuffer<float> benchSample (int padIndex)
    {
        // One second of audio: 44100 frames at the workload's rate. Seeding with padIndex + 1
        // gives each pad its own noise. The right channel is drawn from the same generator after
        // the left, so the two channels differ.
        const auto length = (int) BenchWorkload::sampleRate;
        juce::AudioBuffer<float> buffer (2, length);
        juce::Random random (padIndex + 1);

        // Noise in [-0.25, 0.25) fades by exp(-3i/length), down to about 5% of its start at the
        // last frame.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.5f * std::exp (-3.0f * (float) i / (float) length));

        return buffer;
    }

    void setParameter (juce::AudioProcessorValueTreeState& parameters, PadParameter kind, int pad, double value)
    {
        auto* parameter = parameters.getParameter (padParameterId (kind, pad));
        // The value is given in the parameter's own units, e.g. 8000 Hz, and mapped into the 0 to
        // 1 range that setValueNotifyingHost expects.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    }
}

bool BenchWorkload::write (const juce::File& folder, Files& written, juce::String& error)
{
    const auto samplesFolder = folder.getChildFile ("bench-samples");
    const auto created = samplesFolder.createDirectory();
    if (created.failed())
    {
        error = "cannot create " + samplesFolder.getFullPathName() + ": " + created.getErrorMessage();
        return false;
    }

    juce::Array<juce::File> samples;
    juce::StringArray names;

    for (int pad = 0; pad < numPads; ++pad)
    {
        // The pad number is padded to two digits: pad 0 becomes bench-01.wav and pad 9 becomes
        // bench-10.wav.
        const auto file = samplesFolder.getChildFile ("bench-" + juce::String (pad + 1).paddedLeft ('0', 2) + ".wav");
        if (! DemoKit::writeWavFile (file, benchSample (pad), sampleRate, error))
            return false;
        samples.add (file);
        names.add ("Bench " + juce::String (pad + 1));
    }

    const auto kit = DemoKit::makeKitXml (samples, names, [] (juce::AudioProcessorValueTreeState& parameters)
    {
        for (int pad = 0; pad < numPads; ++pad)
        {
            setParameter (parameters, PadParameter::lowPass, pad, lowPassHz);
            setParameter (parameters, PadParameter::highPass, pad, highPassHz);
            setParameter (parameters, PadParameter::pitch, pad, pitchSemitones);
            setParameter (parameters, PadParameter::pan, pad, pan);
        }
    }, folder);

    written.kit = folder.getChildFile (kitFileName);
    if (! DemoKit::writeKitFile (*kit, written.kit))
    {
        error = "cannot write " + written.kit.getFullPathName();
        return false;
    }

    // The pads are one-shots, so the workload has no note-offs: the last event is
    // the last hit, and a tail of one sixteenth makes the render exactly 60 s.
    juce::MidiMessageSequence hits;
    // MIDI tempo is microseconds per quarter note: 60000000 / 120 = 500000.
    hits.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60000000.0 / tempoBpm)), 0);

    // 60 s / 0.125 s = 480 steps. The last hits land on step 479 at 59.875 s, and the
    // one-sixteenth render tail supplies the final 0.125 s.
    const auto steps = juce::roundToInt (seconds / tailSeconds);
    for (int step = 0; step < steps; ++step)
    {
        for (int pad = 0; pad < numPads; ++pad)
        {
            const auto tick = step * ticksPerSixteenth;
            hits.addEvent (juce::MidiMessage::noteOn (DemoKit::drumChannel, 36 + pad, (juce::uint8) 100), tick);
        }
    }
    hits.sort();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (DemoKit::ticksPerQuarterNote);
    midi.addTrack (hits);

    written.groove = folder.getChildFile (grooveFileName);
    // FileOutputStream appends to an existing file, so the old groove is deleted first. writeTo
    // with 0 writes a single-track format-0 file.
    written.groove.deleteFile();
    juce::FileOutputStream stream (written.groove);
    if (stream.failedToOpen() || ! midi.writeTo (stream, 0))
    {
        error = "cannot write " + written.groove.getFullPathName();
        return false;
    }

    return true;
}
