/*
 * Runs one render from parsed arguments to an exit status. Help, demo and bench return early;
 * otherwise the MIDI timeline and kit source are read, the output files are opened, the kit is
 * loaded into the linked engine and every sample problem is reported. The engine's state can then
 * be handed to a loaded plug-in, and the audio streams through RenderSession into RenderOutput,
 * which commit() moves into place. The order matters: outputs open before the engine is built,
 * missing samples stop the run before any plug-in loads, and the engine is destroyed once its
 * state is copied for a plug-in.
 */
#include "RenderCommand.h"
#include "BenchWorkload.h"
#include "DemoKit.h"
#include "KitSource.h"
#include "MidiFileTimeline.h"
#include "RenderArguments.h"
#include "RenderOutput.h"
#include "RenderProgress.h"
#include "RenderSession.h"
#include "../../host/HostedInstrumentState.h"
#include "../../host/PluginHost.h"
#include "../../../engine/PadNotes.h"
#include "../../../state/InstrumentState.h"
#include "../../../state/PadsTree.h"
#include "../../../state/UserDialogs.h"

#include <map>
#include <set>

namespace
{
    // The state block with the paths of the pads whose sample the engine could not load
    // left out.
    juce::MemoryBlock withoutMissingSamples (const juce::MemoryBlock& state, const BatterixAudioProcessor& engine)
    {
        // getXmlFromBinary gives null for a block that is not JUCE's binary XML; then, as with a
        // missing pads element, the state is returned unchanged.
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        auto* pads = xml != nullptr ? xml->getChildByName (StateIds::batterix.toString()) : nullptr;
        pads = pads != nullptr ? pads->getChildByName (PadsTreeIds::padsData.toString()) : nullptr;

        if (pads == nullptr)
            return state;

        // Child element i is taken to be pad i; the jmin keeps the loop inside a pads element with
        // fewer children than numPads.
        for (int i = 0; i < juce::jmin (numPads, pads->getNumChildElements()); ++i)
        {
            if (! engine.isPadSampleMissing (i))
                continue;

            auto* pad = pads->getChildElement (i);
            // Both the absolute and the relative path are cleared, so neither can lead the plug-in
            // back to the missing file.
            pad->setAttribute (PadsTreeIds::padFile, juce::String());
            pad->setAttribute (PadsTreeIds::padFileRel, juce::String());
        }

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }
    // JUCE's plug-in hosting logs its progress ("Attempting to load VST: ..."); the
    // renderer's output is its own lines only.
    class SilentLogger final : public juce::Logger
    {
    public:
        // The logger silences only for as long as this object lives, then puts back whatever
        // logger was current before; run() keeps one from just before the plug-in host is created
        // until it returns.
        SilentLogger() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
        ~SilentLogger() override { juce::Logger::setCurrentLogger (previous); }

        void logMessage (const juce::String&) override {}

    private:
        juce::Logger* const previous;

        JUCE_DECLARE_NON_COPYABLE (SilentLogger)
    };

    struct Console
    {
        std::ostream& out;
        std::ostream& err;

        // Returning the status lets a caller write "return console.fail (...)"; the default is
        // exit status 1.
        int fail (const juce::String& message, int status = RenderCommand::failure)
        {
            line (message);
            return status;
        }

        void line (const juce::String& message)
        {
            // Every diagnostic goes to err with the program name in front, for example
            // "batterix-render: cannot read MIDI file ...", so out carries only results.
            err << RenderCommand::programName << ": " << message << "\n" << std::flush;
        }
    };

    juce::String describeFormat (const RenderOptions& o, int channels)
    {
        // FLAC is chosen by the output file's extension and ignores floatSamples; for example 32
        // channels with --float at 48000 Hz reads "32 channels, 32-bit float WAV, 48000 Hz".
        const auto kind = o.usesFlac() ? juce::String ("24-bit FLAC")
                                       : juce::String (o.floatSamples ? "32-bit float WAV" : "24-bit WAV");
        return juce::String (channels) + " channels, " + kind + ", " + juce::String (o.sampleRate, 0) + " Hz";
    }

    int makeDemo (const RenderOptions& options, Console& console)
    {
        DemoKit::Files files;
        juce::String error;
        if (! DemoKit::write (options.demoFolder, files, error))
            return console.fail (error);

        if (! options.quiet)
        {
            console.out << "demo kit:    " << files.kit.getFullPathName() << "\n"
                        << "samples:     " << files.samples.size() << " WAV files in "
                        << files.samples.getFirst().getParentDirectory().getFullPathName() << "\n"
                        << "demo groove: " << files.groove.getFullPathName() << "\n";
        }
        return RenderCommand::success;
    }

    int makeBench (const RenderOptions& options, Console& console)
    {
        BenchWorkload::Files files;
        juce::String error;
        if (! BenchWorkload::write (options.benchFolder, files, error))
            return console.fail (error);

        if (! options.quiet)
        {
            // Besides the paths, the command that renders the workload is printed, with the
            // workload's own tail length and --bench.
            console.out << "bench kit:    " << files.kit.getFullPathName() << "\n"
                        << "bench groove: " << files.groove.getFullPathName() << "\n"
                        << "render with:  " << RenderCommand::programName << " \"" << files.kit.getFullPathName() << "\" \""
                        << files.groove.getFullPathName() << "\" -o bench.wav --tail "
                        << juce::String (BenchWorkload::tailSeconds) << " --bench\n";
        }
        return RenderCommand::success;
    }
}

int RenderCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool errIsTerminal,
                        const std::atomic<bool>* cancel)
{
    Console console { out, err };

    const auto parsed = RenderArguments::parse (args, juce::File::getCurrentWorkingDirectory());
    if (! parsed.ok())
        return console.fail (parsed.error + " (see --help)", badArguments);

    const auto& options = parsed.options;

    // Help wins over everything else, and a demo folder wins over a bench folder; none of the
    // three touches the MIDI or kit inputs.
    if (options.help)
    {
        out << RenderArguments::helpText();
        return success;
    }

    if (options.demoFolder != juce::File())
        return makeDemo (options, console);

    if (options.benchFolder != juce::File())
        return makeBench (options, console);

    juce::String error;

    const auto timeline = MidiFileTimeline::read (options.midiFile, options.sampleRate, error);
    if (! timeline.has_value())
        return console.fail ("cannot read MIDI file " + options.midiFile.getFullPathName() + ": " + error);

    // A set state file selects the state source; the kit file is used only when no state file is
    // given.
    const bool fromState = options.stateFile != juce::File();
    const auto source = fromState ? KitSource::fromStateFile (options.stateFile, error)
                                  : KitSource::fromKitFile (options.kitFile, error);
    if (! source.has_value())
        return console.fail ("cannot read " + juce::String (fromState ? "state" : "kit") + " file "
                             + (fromState ? options.stateFile : options.kitFile).getFullPathName() + ": " + error);

    // What an import could not keep is reported line by line but does not stop the render.
    if (source->imported.has_value())
        for (const auto& line : source->imported->notKept)
            console.line ("import of " + source->imported->description + ": not kept: " + line);

    // The instrument has 16 stereo buses whichever way it is rendered.
    constexpr int numChannels = BatterixAudioProcessor::numOutputBuses * 2;

    // Opened before anything heavy, so an unwritable output fails at once.
    RenderOutput output ({ options.sampleRate, options.floatSamples });
    // The mix and the stems are opened independently, so either, both or neither may be written;
    // each opened file is a hidden temporary until commit().
    if (options.outputFile != juce::File() && ! output.openMix (options.outputFile, options.multichannel, numChannels, error))
        return console.fail (error);
    if (options.stemsFolder != juce::File() && ! output.openStems (options.stemsFolder, options.stemExtension(), numChannels, error))
        return console.fail (error);

    // The kit loader reports missing samples in warning boxes: here they are
    // recorded instead, and the renderer prints its own lines.
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs dialogScope (dialogs);

    auto engine = std::make_unique<BatterixAudioProcessor>();

    // Nothing here shows a waveform: the thread that reads every sample a second time
    // for its pad's summary is stopped before the kit loads.
    engine->thumbnailCache.getTimeSliceThread().stopThread (10000);

    // Sample problems are looked for before the kit is applied, using the engine's format manager
    // to decide what can be decoded.
    auto problems = source->findSampleProblems (engine->formatManager);
    source->applyTo (*engine);

    // What the kit's decoded samples take, for the summary.
    int numSamplesLoaded = 0;
    std::size_t sampleBytes = 0;
    // Every layer that ended up with a sound counts once, whatever its pad.
    for (int pad = 0; pad < numPads; ++pad)
    {
        for (int layer = 0; layer < engine->synthManager[pad].getNumLayers(); ++layer)
        {
            if (const auto sound = engine->synthManager[pad].getLayerSound (layer))
            {
                ++numSamplesLoaded;
                sampleBytes += sound->getSampleMemoryBytes();
            }
        }
    }
    // Hits of the groove on notes no pad is on, for the summary: a groove written for
    // another map says so instead of rendering quietly short of its parts.
    std::map<int, int> hitsNoPadPlays;
    {
        // Only note-ons count. For example, with pads on notes 36 and 38 and a groove that hits
        // note 42 three times, hitsNoPadPlays ends as {42: 3}.
        std::set<int> padNotes;
        for (int pad = 0; pad < numPads; ++pad)
            padNotes.insert (engine->getPadNote (pad));
        for (const auto& event : timeline->events)
            if (event.message.isNoteOn() && padNotes.count (event.message.getNoteNumber()) == 0)
                ++hitsNoPadPlays[event.message.getNoteNumber()];
    }

    // The pads not loaded are looked for with the problems found so far in hand, then everything
    // is sorted by pad so the lines come out in pad order.
    problems.addArray (source->findPadsNotLoaded (*engine, problems));
    std::sort (problems.begin(), problems.end(),
               [] (const auto& a, const auto& b) { return a.padIndex < b.padIndex; });

    for (const auto& problem : problems)
        console.line (problem.describe());

    // Without --allow-missing the run ends with status 3 before rendering; the output's destructor
    // discards the temporaries opened above. For one problem the line reads "1 sample cannot be
    // played; ...".
    if (! problems.isEmpty() && ! options.allowMissing)
        return console.fail (juce::String (problems.size()) + (problems.size() == 1 ? " sample" : " samples")
                                 + " cannot be played; nothing written (--allow-missing renders without them)",
                             missingSamples);

    SilentLogger silentLogger;
    std::unique_ptr<PluginHost> host; // only for a plug-in: setting up its formats costs time and files
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    if (options.pluginFile != juce::File())
    {
        host = std::make_unique<PluginHost>();

        // The plug-in gets the state the linked engine holds now: the same content,
        // but no path of a sample that was missing (the render goes without it), which
        // would make the plug-in show a warning box.
        juce::MemoryBlock state;
        // The state is taken from the engine after the kit was applied, then the engine is
        // destroyed; from here on only the plug-in may be used, which is why processor is chosen
        // from plugin below.
        engine->getStateInformation (state);
        state = withoutMissingSamples (state, *engine);
        engine.reset();

        plugin = host->load (options.pluginFile, options.sampleRate, options.blockSize, error);
        if (plugin == nullptr)
            return console.fail ("cannot load plug-in " + options.pluginFile.getFullPathName() + ": " + error);

        // The plug-in must have exactly as many outputs as the files were opened for (16 buses of
        // 2, 32 channels).
        if (plugin->getTotalNumOutputChannels() != numChannels)
            return console.fail ("the plug-in " + options.pluginFile.getFullPathName() + " has "
                                 + juce::String (plugin->getTotalNumOutputChannels()) + " output channels, not "
                                 + juce::String (numChannels));

        if (! HostedInstrumentState::apply (*plugin, state, error))
            return console.fail ("cannot give the kit to plug-in " + options.pluginFile.getFullPathName() + ": " + error);
    }

    juce::AudioProcessor& processor = plugin != nullptr ? static_cast<juce::AudioProcessor&> (*plugin) : *engine;

    RenderSession::Settings settings;
    settings.sampleRate = options.sampleRate;
    settings.blockSize = options.blockSize;
    settings.tailSeconds = options.tailSeconds;

    // The progress bar is drawn only on a terminal and not with --quiet; the object is still fed
    // either way.
    RenderProgress progress (err, errIsTerminal && ! options.quiet, options.sampleRate);

    // The sink hands each block and its mask of sounding channels to the output; a false from
    // write() comes back as result.sinkFailed.
    const auto result = RenderSession::render (
        processor, *timeline, settings,
        [&output] (const juce::AudioBuffer<float>& audio, RenderSession::ChannelMask sounding) { return output.write (audio, sounding); },
        [&progress] (juce::int64 rendered, juce::int64 known) { progress.update (rendered, known); },
        cancel);

    // The progress line is ended before any other line is printed, including on cancel or failure.
    progress.finish();

    // Cancellation and sink failure return without commit(), so the output's destructor removes
    // every temporary and no target file changes.
    if (result.cancelled)
        return console.fail ("interrupted; nothing written", interrupted);
    if (result.sinkFailed)
        return console.fail (output.getWriteError());
    if (! output.commit (error))
        return console.fail (error);

    // For example, 96000 samples written at 48000 Hz give 2.00 s.
    const auto seconds = (double) result.samplesWritten / options.sampleRate;

    // Only integer files can clip, since a float file keeps samples above 1.0; a peak of 1.2 is
    // reported as 1.6 dBFS.
    if (! options.floatSamples && output.getMixPeak() > 1.0f)
        console.line ("warning: the mix clips (peak " + juce::String (juce::Decibels::gainToDecibels (output.getMixPeak()), 1)
                      + " dBFS); --float keeps it");

    if (! options.quiet)
    {
        for (const auto& file : output.getWrittenFiles())
        {
            // The mix has all 32 channels only with --multichannel; stems are always stereo.
            const bool isMix = file == options.outputFile;
            out << "wrote " << file.getFullPathName() << " ("
                << describeFormat (options, isMix && options.multichannel ? numChannels : 2) << ", "
                << juce::String (seconds, 2) << " s)\n";
        }

        // When the only written file is the mix (or none without a mix), commit() dropped every
        // stem as silent.
        if (options.stemsFolder != juce::File() && output.getWrittenFiles().size() == (options.outputFile != juce::File() ? 1 : 0))
            out << "no bus carries sound: no stems written\n";

        // For example, 3145728 bytes of decoded samples print as 3.0 MiB.
        out << "kit: " << numSamplesLoaded << (numSamplesLoaded == 1 ? " sample, " : " samples, ")
            << juce::String ((double) sampleBytes / (1024.0 * 1024.0), 1) << " MiB decoded\n";

        if (! hitsNoPadPlays.empty())
        {
            juce::StringArray notes;
            for (const auto& [note, hits] : hitsNoPadPlays)
                notes.add (juce::String (note) + " (" + PadNotes::nameOf (note) + ") " + juce::String (hits)
                           + (hits == 1 ? " hit" : " hits"));
            out << "notes no pad plays: " << notes.joinIntoString (", ") << "\n";
        }
    }

    // The benchmark line is printed even with --quiet, since it is the result the --bench run asks
    // for.
    if (options.bench)
    {
        out << "realtime factor: " << juce::String (result.realtimeFactor (options.sampleRate), 1) << "x, "
            << juce::String (result.cpuRealtimeFactor (options.sampleRate), 1) << "x of one core's CPU time ("
            << juce::String ((double) result.samplesRendered / options.sampleRate, 2) << " s of audio in "
            << juce::String (result.secondsTaken, 3) << " s, " << juce::String (result.cpuSecondsTaken, 3)
            << " s CPU; block " << options.blockSize << " at "
            << juce::String (options.sampleRate, 0) << " Hz, "
            << (plugin != nullptr ? plugin->getPluginDescription().pluginFormatName + " plug-in" : juce::String ("linked engine"))
            << ")\n";
    }

    return success;
}
