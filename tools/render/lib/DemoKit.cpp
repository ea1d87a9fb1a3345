/*
 * Builds the demo kit and its groove on disk, and provides helpers that the bench workload shares:
 * writing WAV and kit files, and turning samples plus parameter settings into kit XML. write
 * synthesises each pad's sound into the samples folder, builds the kit XML from those files with
 * each pad panned, writes the kit file, then writes the groove from makeGroove. The groove is a
 * two-track MIDI file, with tempo and time signature on one track and drum hits on the other. A
 * fixed-seed generator varies the velocities.
 */
#include "DemoKit.h"
#include "DemoDrumSounds.h"
#include "../../../plugin/BatterixAudioProcessor.h"
#include "../../../state/DrumKitFile.h"
#include "../../../state/InstrumentState.h"
#include "../../../state/KitSamplePaths.h"
#include "../../../state/PadsTree.h"

namespace
{
    constexpr int stepsPerBar = 16;
    // A step is a sixteenth note. Notes last half a step, so each note-off falls before the next
    // step's note-on.
    constexpr int ticksPerStep = DemoKit::ticksPerQuarterNote / 4;
    constexpr int noteLengthTicks = ticksPerStep / 2;
    constexpr double mainTempoBpm = 100.0;

    // GM drum notes, which are the pads' notes (pad i plays 36 + i).
    enum Note
    {
        kick = 36, sideStick, snare, clap, electricSnare, floorTomLow, closedHat, floorTomHigh,
        pedalHat, lowTom, openHat, lowMidTom, highMidTom, crash, highTom, ride
    };

    struct GrooveWriter
    {
        void hit (int bar, int step, int note, int velocity)
        {
            // A drummer's small variations, the same on every run.
            const auto v = juce::jlimit (1, 127, velocity + random.nextInt (11) - 5);
            // For example, bar 1, step 4 lands at (16 + 4) × ticksPerStep.
            const auto tick = (bar * stepsPerBar + step) * ticksPerStep;
            track.addEvent (juce::MidiMessage::noteOn (DemoKit::drumChannel, note, (juce::uint8) v), tick);
            track.addEvent (juce::MidiMessage::noteOff (DemoKit::drumChannel, note), tick + noteLengthTicks);
        }

        // Kick and snare of the main groove with a hi-hat or ride on eighths.
        void backbeat (int bar, int cymbal, bool lastEighthOpen)
        {
            // Kick on steps 0, 6, 8 and 10, with the downbeat accented. Snare on the backbeats,
            // steps 4 and 12.
            for (int step : { 0, 6, 8, 10 })
                hit (bar, step, kick, step == 0 ? 118 : 100);
            for (int step : { 4, 12 })
                hit (bar, step, snare, 112);
            hit (bar, 15, snare, 34); // ghost note

            for (int step = 0; step < stepsPerBar; step += 2)
            {
                const bool open = lastEighthOpen && step == 14;
                // Cymbal on every eighth, louder on the quarters (steps 0, 4, 8, 12). Step 14
                // becomes the open hat when lastEighthOpen is set.
                hit (bar, step, open ? openHat : cymbal, step % 4 == 0 ? 96 : 70);
            }
        }

        juce::Random random { 7 };
        juce::MidiMessageSequence track;
    };

    juce::MidiMessage tempoAt (double bpm, int tick)
    {
        // MIDI tempo is microseconds per quarter note, so 100 BPM gives 600000. The tick goes in
        // the timestamp, which addEvent then uses as the event time.
        auto message = juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60000000.0 / bpm));
        message.setTimeStamp (tick);
        return message;
    }
}

juce::MidiFile DemoKit::makeGroove()
{
    GrooveWriter g;

    g.backbeat (0, closedHat, false);
    g.hit (0, 0, crash, 100);
    g.backbeat (1, closedHat, false);
    g.backbeat (2, closedHat, true);

    // Bar 4: half a groove, then down the toms.
    for (int step : { 0, 6 })
        g.hit (3, step, kick, 110);
    g.hit (3, 4, snare, 110);
    for (int step : { 0, 2, 4, 6 })
        g.hit (3, step, closedHat, 80);
    // Velocities rise 90, 93, … 111 across steps 8 to 15.
    const int toms[] { highTom, highTom, highMidTom, highMidTom, lowMidTom, lowTom, floorTomHigh, floorTomLow };
    for (int i = 0; i < 8; ++i)
        g.hit (3, 8 + i, toms[i], 90 + 3 * i);

    // Bars 5 and 6: crash, ride, clap on the backbeat, side stick between.
    for (int bar : { 4, 5 })
    {
        g.backbeat (bar, ride, false);
        for (int step : { 4, 12 })
            g.hit (bar, step, clap, 84);
        g.hit (bar, 10, sideStick, 70);
        g.hit (bar, 14, pedalHat, 60);
    }
    g.hit (4, 0, crash, 112);

    // Bar 7: hats with the pedal on the offbeats, open hat at the end.
    g.backbeat (6, closedHat, true);
    for (int step : { 2, 6, 10 })
        g.hit (6, step, pedalHat, 64);

    // Bar 8: a roll on the electric snare into the toms, slowing down.
    for (int step : { 0, 8 })
        g.hit (7, step, kick, 112);
    for (int step = 0; step < 8; ++step)
        g.hit (7, step, electricSnare, 60 + step * 7);
    for (int step : { 8, 9, 10, 11, 12, 13, 14, 15 })
        g.hit (7, step, step < 12 ? lowMidTom : floorTomLow, 100);

    // The last hit.
    g.hit (8, 0, kick, 124);
    g.hit (8, 0, crash, 124);
    g.hit (8, 0, floorTomLow, 110);

    // Sorting puts the hits, which were added bar by bar, into time order. It is repeated after
    // the track-name event is added.
    g.track.sort();

    juce::MidiMessageSequence tempoTrack;
    // Meta event type 3 is the track name.
    auto name = juce::MidiMessage::textMetaEvent (3, "Batterix demo groove");
    tempoTrack.addEvent (name, 0);
    tempoTrack.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0);
    tempoTrack.addEvent (tempoAt (mainTempoBpm, 0));

    // A ritardando over the last bar: one tempo change per beat.
    const double slowing[] { 96.0, 91.0, 85.0, 78.0 };
    for (int beat = 0; beat < 4; ++beat)
        tempoTrack.addEvent (tempoAt (slowing[beat], (7 * stepsPerBar + beat * 4) * ticksPerStep));

    auto drumName = juce::MidiMessage::textMetaEvent (3, "Drums");
    g.track.addEvent (drumName, 0);
    g.track.sort();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);
    file.addTrack (tempoTrack);
    file.addTrack (g.track);
    return file;
}

std::unique_ptr<juce::XmlElement> DemoKit::makeKitXml (const juce::Array<juce::File>& samples,
                                                      const juce::StringArray& padNames,
                                                      const ParameterSetter& setParameters,
                                                      const juce::File& kitFolder)
{
    // A processor is created only for its parameter set, so the kit gets every parameter's default
    // unless setParameters changes it.
    BatterixAudioProcessor processor;
    if (setParameters)
        setParameters (processor.parameters);

    auto pads = createPadsTree();
    // Only pads that have a sample are filled. With fewer samples than pads, the rest keep what
    // createPadsTree gave them. A missing name reads as an empty string.
    for (int pad = 0; pad < numPads && pad < samples.size(); ++pad)
    {
        auto child = pads.getChild (pad);
        child.setProperty (PadsTreeIds::padText, padNames[pad], nullptr);
        child.setProperty (PadsTreeIds::padCustomText, true, nullptr);
        // The sample is stored as an absolute path here. It is handed, together with kitFolder, to
        // KitSamplePaths::withRelativePaths when the XML is made.
        child.setProperty (PadsTreeIds::padFile, samples[pad].getFullPathName(), nullptr);
    }

    const auto tree = InstrumentState::createInstrumentTree (InstrumentState::copyParameters (processor.parameters), pads);
    return InstrumentState::createKitXml (KitSamplePaths::withRelativePaths (tree, kitFolder));
}

bool DemoKit::writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                            juce::String& error)
{
    // FileOutputStream appends to an existing file, so the old one is deleted first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (! stream->failedToOpen())
        writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(),
                                                               bitsPerSample, {}, 0));

    // On success the writer takes ownership of the stream. On failure the stream stays with the
    // unique_ptr and is deleted on return, after its status has given the message.
    if (writer == nullptr)
    {
        error = "cannot write " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
        return false;
    }

    // Ownership passes to the writer here. output stays valid while the writer lives and is
    // checked for write errors after the flush.
    auto* output = stream.release();
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush()
        || output->getStatus().failed())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    return true;
}

bool DemoKit::writeKitFile (const juce::XmlElement& kit, const juce::File& file)
{
    return DrumKitFile::write (kit, file);
}

bool DemoKit::write (const juce::File& folder, Files& written, juce::String& error)
{
    const auto samplesFolder = folder.getChildFile (samplesFolderName);
    const auto created = samplesFolder.createDirectory();
    if (created.failed())
    {
        error = "cannot create " + samplesFolder.getFullPathName() + ": " + created.getErrorMessage();
        return false;
    }

    // Pads are written in order, so written.samples[i] is pad i's file, which is the order
    // makeKitXml assigns them in.
    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto file = samplesFolder.getChildFile (juce::String (DemoDrumSounds::sound (pad).fileName) + ".wav");
        if (! writeWavFile (file, DemoDrumSounds::synthesise (pad), DemoDrumSounds::sampleRate, error))
            return false;
        written.samples.add (file);
    }

    juce::StringArray names;
    for (int pad = 0; pad < numPads; ++pad)
        names.add (DemoDrumSounds::sound (pad).name);

    // Every parameter at its default except the pans that place the drums.
    const auto kit = makeKitXml (written.samples, names, [] (juce::AudioProcessorValueTreeState& parameters)
    {
        for (int pad = 0; pad < numPads; ++pad)
        {
            // The table's pan, -1 to 1, is mapped into the parameter's normalised range.
            auto* pan = parameters.getParameter (padParameterId (PadParameter::pan, pad));
            pan->setValueNotifyingHost (pan->convertTo0to1 (DemoDrumSounds::sound (pad).pan));
        }
    }, folder);

    written.kit = folder.getChildFile (kitFileName);
    if (! writeKitFile (*kit, written.kit))
    {
        error = "cannot write " + written.kit.getFullPathName();
        return false;
    }

    written.groove = folder.getChildFile (grooveFileName);
    written.groove.deleteFile();
    juce::FileOutputStream grooveStream (written.groove);
    // writeTo with 1 writes format 1, which keeps the tempo and drum tracks separate.
    if (grooveStream.failedToOpen() || ! makeGroove().writeTo (grooveStream, 1))
    {
        error = "cannot write " + written.groove.getFullPathName();
        return false;
    }

    return true;
}
