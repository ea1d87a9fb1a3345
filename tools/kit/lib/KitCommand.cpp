/*
 * The batterix-kit command line. run checks the arguments, records the kit loader's dialogs, and
 * dispatches to check, import or collect. Each command reads a KitSource from the given file and
 * reports through Console: results go to out, and diagnostics go to err prefixed with the program
 * name. Each command returns one of KitCommand's statuses. import and collect pass the kit through
 * a BatterixAudioProcessor, so the written parameters are those the instrument completes.
 */
#include "KitCommand.h"
#include "../../../engine/PadNotes.h"
#include "../../../engine/SampleFormats.h"
#include "../../render/lib/KitSource.h"
#include "../../../state/InstrumentState.h"
#include "../../../state/KitCollect.h"
#include "../../../state/UserDialogs.h"

#include <set>

namespace
{
    struct Console
    {
        std::ostream& out;
        std::ostream& err;

        // The message is printed and the status handed back, so callers can write return
        // console.fail (…) in one step.
        int fail (const juce::String& message, int status = KitCommand::failure)
        {
            line (message);
            return status;
        }

        void line (const juce::String& message)
        {
            err << KitCommand::programName << ": " << message << "\n" << std::flush;
        }
    };

    juce::File fileFromArgument (const juce::String& argument)
    {
        // A relative argument is taken from the working directory; an absolute one is kept as
        // given.
        return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    }

    int check (const juce::File& kitFile, Console& console)
    {
        juce::String error;
        const auto source = KitSource::fromKitFile (kitFile, error);
        if (! source.has_value())
            return console.fail ("cannot read kit file " + kitFile.getFullPathName() + ": " + error);

        juce::AudioFormatManager formatManager;
        SampleFormats::registerAll (formatManager);
        // The problems are found once, then used both to hide those samples' lines and to count
        // them.
        const auto problems = source->findSampleProblems (formatManager);

        // Per pad that names a sample or is off its default note: its note, then a line per
        // sample, in the pad's order.
        int named = 0;
        // The set counts distinct pads, while named counts samples.
        std::set<int> padsNaming;
        for (int pad = 0; pad < numPads; ++pad)
        {
            std::vector<KitSamplePaths::SampleLocation> locations;
            for (const auto& sample : source->sampleLocations)
                if (sample.padIndex == pad && sample.location.found != KitSamplePaths::Found::noSample)
                    locations.push_back (sample);

            const auto note = source->padNote (pad);
            // A pad with no samples that sits on its default note prints nothing at all.
            if (locations.empty() && note == PadNotes::defaultNoteOf (pad))
                continue;

            console.out << "pad " << (pad + 1) << ": note " << note << " (" << PadNotes::nameOf (note) << ")\n";

            for (const auto& sample : locations)
            {
                const auto& location = sample.location;
                ++named;
                padsNaming.insert (pad);
                const auto path = source->padSamplePath (pad, sample.sampleIndex);
                // A problem belongs to this sample when its pad and the pad's stored path both
                // match.
                const bool hasProblem = std::any_of (problems.begin(), problems.end(), [&] (const auto& p)
                                                     { return p.padIndex == pad && p.path == path; });
                // Missing or unplayable samples still count as named, but their lines come from
                // the problems on stderr.
                if (location.found == KitSamplePaths::Found::missing || hasProblem)
                    continue;

                console.out << "pad " << (pad + 1) << ": " << location.file.getFullPathName() << " ("
                            << KitSamplePaths::describe (location.found) << ")\n";
            }
        }

        for (const auto& problem : problems)
            console.line (problem.describe());

        const auto numPadsNaming = (int) padsNaming.size();
        // Three pads with one sample each print "3 pads name samples, "; two pads holding five
        // samples print "2 pads name 5 samples, ".
        if (named == numPadsNaming)
            console.out << named << (named == 1 ? " pad names a sample, " : " pads name samples, ");
        else
            console.out << numPadsNaming << (numPadsNaming == 1 ? " pad names " : " pads name ") << named << " samples, ";
        // Found is named minus problems, so five named with one problem prints "4 found, 1 missing
        // or unplayable".
        console.out << (named - problems.size()) << " found" << (problems.isEmpty() ? "" : ", " + juce::String (problems.size()) + " missing or unplayable")
                    << "\n" << std::flush;

        // Any problem ends with missingSamples, even though everything else printed.
        return problems.isEmpty() ? KitCommand::success : KitCommand::missingSamples;
    }

    void printImportReport (const KitSource& source, Console& console)
    {
        // Only a kit imported from another kind carries a report of what was not kept.
        if (source.imported.has_value())
            for (const auto& line : source.imported->notKept)
                console.line ("import of " + source.imported->description + ": not kept: " + line);
    }

    int import (const juce::File& sourceFile, const juce::File& output, Console& console)
    {
        juce::String error;
        const auto source = KitSource::fromKitFile (sourceFile, error);
        if (! source.has_value())
            return console.fail ("cannot import " + sourceFile.getFullPathName() + ": " + error);

        printImportReport (*source, console);

        // Through the instrument, so the file is exactly what "Save DrumKit" writes after the import.
        BatterixAudioProcessor processor;
        // The source sets up the processor, and the processor's own save writes the file.
        source->applyTo (processor);
        if (! processor.saveDrumKit (output))
            return console.fail ("cannot write " + output.getFullPathName());

        // A sample the import could not make playable stays named on its pad in the
        // written kit; each is reported, as check would.
        juce::AudioFormatManager formatManager;
        SampleFormats::registerAll (formatManager);
        auto problems = source->findSampleProblems (formatManager);
        // The processor's unloaded pads are added, given the problems already found, and the list
        // is then sorted by pad index for printing.
        problems.addArray (source->findPadsNotLoaded (processor, problems));
        std::sort (problems.begin(), problems.end(), [] (const auto& a, const auto& b) { return a.padIndex < b.padIndex; });
        for (const auto& problem : problems)
            console.line (problem.describe());

        // The count comes only from an import's report; a .bxkt source gives 0 and prints no
        // count.
        const auto pads = source->imported.has_value() ? source->imported->numPadsWithSamples() : 0;
        console.out << "wrote " << output.getFullPathName();
        if (source->imported.has_value())
            console.out << " (" << pads << " of 16 pads from the " << source->imported->description << ")";
        if (! problems.isEmpty())
            console.out << "; " << problems.size() << (problems.size() == 1 ? " sample" : " samples") << " missing or unplayable";
        console.out << "\n" << std::flush;
        return problems.isEmpty() ? KitCommand::success : KitCommand::missingSamples;
    }

    int collect (const juce::File& kitFile, const juce::File& output, Console& console)
    {
        juce::String error;
        const auto source = KitSource::fromKitFile (kitFile, error);
        if (! source.has_value())
            return console.fail ("cannot read kit " + kitFile.getFullPathName() + ": " + error);

        printImportReport (*source, console);

        // The parameters as the instrument completes them, then the copies.
        BatterixAudioProcessor processor;
        source->applyTo (processor);

        juce::AudioFormatManager formatManager;
        SampleFormats::registerAll (formatManager);
        const auto problems = source->findSampleProblems (formatManager);
        for (const auto& problem : problems)
            console.line (problem.describe());
        // If any problem was found, nothing is written and the status is missingSamples after the
        // listed lines.
        if (! problems.isEmpty())
            return console.fail ("nothing written: every sample must be there to collect a kit", KitCommand::missingSamples);

        // The tree is built from the processor's parameters and pads after applyTo, not from the
        // source directly.
        const auto tree = InstrumentState::createInstrumentTree (InstrumentState::copyParameters (processor.parameters),
                                                                 processor.padsTree);
        if (! KitCollect::write (tree, output, error))
            return console.fail ("nothing written: " + error);

        console.out << "wrote " << output.getFullPathName() << " and its samples in "
                    << KitCollect::samplesFolderFor (output).getFullPathName() << "\n" << std::flush;
        return KitCommand::success;
    }
}

juce::String KitCommand::helpText()
{
    return R"(Usage: batterix-kit check KIT
       batterix-kit import SOURCE OUT.bxkt
       batterix-kit collect KIT OUT.bxkt

Checks, imports and collects Batterix lite drum kits.

Commands:
  check KIT             lists each pad's MIDI note (pad 3: note 38 (D1)) and
                        each of its sample files and where it was found: at
                        its saved path, at its path relative to the kit's folder,
                        or by its name in the kit's folder or below (3 levels);
                        samples missing or unplayable are listed on stderr
  import SOURCE OUT     makes a .bxkt from a kit of another kind (see below)
  collect KIT OUT       writes OUT.bxkt and copies every sample into the folder
                        "OUT Samples" beside it; the kit names the copies, so the
                        kit and the folder move together. Nothing is left behind
                        when it fails

KIT is a .bxkt file or any SOURCE below. A SOURCE is
  a Hydrogen drum kit: its drumkit.xml (or the folder holding it), or a
                        .h2drumkit archive, unpacked into
                        ~/.local/share/batterix-lite/imported/
  an SFZ file           the opcodes drum kits use; one pad per note the regions
                        play on, the lowest 16 notes, each pad on its note
  a folder of audio files, sorted by name into pads 1-16 (notes 36-51)
Each pad gets every sample of its instrument or note (velocity layers with their
ranges, round robins with their pick), the instrument's name, its MIDI note
(Hydrogen: the instrument's, else 36 + its place), volume and pan. What could
not be kept is listed on stderr.

Options:
  -h, --help            all of this

Exit status: 0 done; 1 an input cannot be read or an output cannot be written;
2 bad arguments; 3 samples missing or unplayable.
)";
}

int KitCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    Console console { out, err };

    // No arguments at all give badArguments.
    if (args.isEmpty())
        return console.fail ("no command given (see --help)", badArguments);

    // -h or --help anywhere among the arguments wins over any command.
    if (args.contains ("-h") || args.contains ("--help"))
    {
        out << helpText();
        return success;
    }

    // Warnings of the kit loader are recorded, never shown: this program prints its own lines.
    ScriptedUserDialogs dialogs;
    // The scope lasts for the whole run, covering every kit load the commands do.
    ScopedUserDialogs dialogScope (dialogs);

    const auto command = args[0];
    // expect (n) means exactly n arguments after the command, so "check a.bxkt" passes expect (1).
    const auto expect = [&] (int count) { return args.size() == count + 1; };

    if (command == "check")
    {
        if (! expect (1))
            return console.fail ("check takes one kit (see --help)", badArguments);
        return check (fileFromArgument (args[1]), console);
    }

    if (command == "import" || command == "collect")
    {
        if (! expect (2))
            return console.fail (command + " takes a source and an output kit (see --help)", badArguments);
        const auto input = fileFromArgument (args[1]);
        const auto output = fileFromArgument (args[2]);
        // The output's extension is checked before any input is read, so a bad output name reads
        // nothing.
        if (! output.hasFileExtension (".bxkt"))
            return console.fail ("the output must be a .bxkt file: " + output.getFullPathName(), badArguments);
        return command == "import" ? import (input, output, console) : collect (input, output, console);
    }

    // Anything else in the first argument is an unknown command and gives badArguments.
    return console.fail ("unknown command: " + command + " (see --help)", badArguments);
}
