/*
 * Turns the command line into render options or a single error message, and supplies the usage
 * text. parse walks the arguments once, taking option values either inline as --name=value or from
 * the next argument and collecting everything else as positional inputs; it stops at the first
 * error. After the loop it checks how the options fit together: help ends parsing, the demo and
 * bench writers stand alone, and then come the count of inputs, the output's format and a check
 * that no input would be overwritten. Relative paths are resolved against the given working
 * folder, not the process's own.
 */
#include "RenderArguments.h"

#include <cmath>
#include <cstdlib>

namespace
{
    // A number as the user typed it: the whole text must be the number.
    std::optional<double> parseNumber (const juce::String& text)
    {
        // Surrounding spaces are trimmed; strtod must then consume every remaining byte, so "48k"
        // or "1 2" fail while "4.8e4" gives 48000, and isfinite turns away "inf" and "nan".
        const auto utf8 = text.trim().toStdString();
        if (utf8.empty())
            return {};

        char* end = nullptr;
        const auto value = std::strtod (utf8.c_str(), &end);
        if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
            return {};

        return value;
    }

    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        // Two default files never match; otherwise equal paths match, as do two existing files
        // whose links lead to one target, so an output reached through a symbolic link to an input
        // is caught.
        return a != juce::File() && b != juce::File()
               && (a == b || (a.existsAsFile() && b.existsAsFile() && a.getLinkedTarget() == b.getLinkedTarget()));
    }
}

RenderArguments::Result RenderArguments::parse (const juce::StringArray& args, const juce::File& workingDirectory)
{
    Result result;
    auto& o = result.options;
    juce::StringArray positional;

    // fail stores the message and returns a copy of result, so each return fail (...) ends parse
    // with that error.
    const auto fail = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        juce::String inlineValue;
        bool hasInlineValue = false;

        // Only long options may carry =value; "-o=x" is not split and falls through to unknown
        // option.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // Without an inline value the next argument is consumed by advancing i, whatever it looks
        // like, so "-o --float" takes "--float" as the file name; at the end of the list nothing
        // is returned.
        const auto takeValue = [&] () -> std::optional<juce::String>
        {
            if (hasInlineValue)
                return inlineValue;
            if (i + 1 < args.size())
                return args[++i];
            return {};
        };

        const auto takeFile = [&] (juce::File& target) -> bool
        {
            const auto value = takeValue();
            // An empty value such as --output= counts as missing.
            if (! value.has_value() || value->isEmpty())
                return false;
            target = workingDirectory.getChildFile (*value);
            return true;
        };

        // A flag given with =value still matches but leaves an error in result, which the check
        // after the chain returns.
        const auto isFlag = [&] (const char* name)
        {
            if (arg != name)
                return false;
            if (hasInlineValue)
                result.error = arg + " takes no value";
            return true;
        };

        if (arg == "-h" || arg == "--help")
        {
            o.help = true;
        }
        else if (arg == "-o" || arg == "--output")
        {
            // Repeating an option overwrites the earlier value, so the last one wins.
            if (! takeFile (o.outputFile))
                return fail (arg + " needs a file name");
        }
        else if (arg == "--stems")
        {
            if (! takeFile (o.stemsFolder))
                return fail ("--stems needs a folder");
        }
        else if (arg == "--state")
        {
            if (! takeFile (o.stateFile))
                return fail ("--state needs a file name");
        }
        else if (arg == "--plugin")
        {
            if (! takeFile (o.pluginFile))
                return fail ("--plugin needs a plug-in file");
        }
        else if (arg == "--make-demo")
        {
            if (! takeFile (o.demoFolder))
                return fail ("--make-demo needs a folder");
        }
        else if (arg == "--make-bench")
        {
            if (! takeFile (o.benchFolder))
                return fail ("--make-bench needs a folder");
        }
        else if (arg == "--rate" || arg == "-r")
        {
            const auto value = takeValue();
            if (! value.has_value())
                return fail (arg + " needs a sample rate in Hz");
            const auto rate = parseNumber (*value);
            // The limits come from the class constants; the message shows them cut to whole
            // numbers.
            if (! rate.has_value() || *rate < minSampleRate || *rate > maxSampleRate)
                return fail ("bad sample rate '" + *value + "': give " + juce::String ((int) minSampleRate) + " to "
                             + juce::String ((int) maxSampleRate) + " Hz");
            o.sampleRate = *rate;
        }
        else if (arg == "--block" || arg == "-b")
        {
            const auto value = takeValue();
            if (! value.has_value())
                return fail (arg + " needs a block size in samples");
            const auto size = parseNumber (*value);
            // The floor comparison accepts "512.0" and refuses "512.5"; the range tests come
            // first, so the cast to int below cannot overflow.
            if (! size.has_value() || *size < 1.0 || *size > (double) maxBlockSize || *size != std::floor (*size))
                return fail ("bad block size '" + *value + "': give a whole number from 1 to " + juce::String (maxBlockSize));
            o.blockSize = (int) *size;
        }
        else if (arg == "--tail")
        {
            const auto value = takeValue();
            if (! value.has_value())
                return fail ("--tail needs a length in seconds");
            const auto seconds = parseNumber (*value);
            // Zero is allowed and, going by the help text, renders up to the last MIDI event with
            // no tail.
            if (! seconds.has_value() || *seconds < 0.0 || *seconds > maxTailSeconds)
                return fail ("bad tail '" + *value + "': give 0 to " + juce::String ((int) maxTailSeconds) + " seconds");
            o.tailSeconds = *seconds;
        }
        else if (isFlag ("--multichannel")) { o.multichannel = true; }
        else if (isFlag ("--float"))        { o.floatSamples = true; }
        else if (isFlag ("--allow-missing")) { o.allowMissing = true; }
        else if (isFlag ("--quiet") || isFlag ("-q")) { o.quiet = true; }
        else if (isFlag ("--bench"))        { o.bench = true; }
        else if (arg == "--")
        {
            // Everything after "--" is positional, even text beginning with a dash, such as a file
            // named -kit.bxkt.
            for (++i; i < args.size(); ++i)
                positional.add (args[i]);
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            return fail ("unknown option '" + arg + "'");
        }
        else
        {
            positional.add (arg);
        }

        // Catches the error isFlag leaves, since it sets result.error instead of returning through
        // fail.
        if (! result.ok())
            return result;
    }

    // With help set no later check runs, so missing inputs or conflicting options are ignored,
    // though errors met inside the loop still stop parsing.
    if (o.help)
        return result;

    // Only the first folder that is set gets handled: it either fails or returns, so when both are
    // set the first pass already fails on demoAndBench.
    for (const auto& [folder, option] : { std::pair { o.demoFolder, "--make-demo" }, std::pair { o.benchFolder, "--make-bench" } })
    {
        if (folder == juce::File())
            continue;

        const bool demoAndBench = o.demoFolder != juce::File() && o.benchFolder != juce::File();
        // Both folders at once, or any input or output besides one of them, is refused.
        if (demoAndBench || ! positional.isEmpty() || o.outputFile != juce::File() || o.stemsFolder != juce::File()
            || o.stateFile != juce::File() || o.pluginFile != juce::File())
            return fail (juce::String (option) + " takes a folder and nothing else");
        return result;
    }

    const bool fromState = o.stateFile != juce::File();
    // A state replaces the kit file, so one positional argument is expected instead of two, and
    // the MIDI file is always the last one.
    const int expectedInputs = fromState ? 1 : 2;

    if (positional.size() != expectedInputs)
    {
        // positional[expectedInputs] is the first extra argument: given a kit, a MIDI file and one
        // more, it is that third one.
        if (positional.size() > expectedInputs)
            return fail ("too many arguments: '" + positional[expectedInputs] + "'");
        return fail (fromState ? "give the MIDI file to render" : "give a kit file and a MIDI file");
    }

    if (! fromState)
        o.kitFile = workingDirectory.getChildFile (positional[0]);
    o.midiFile = workingDirectory.getChildFile (positional[expectedInputs - 1]);

    // Stems alone are a valid output; parsing fails only when neither is given.
    if (o.outputFile == juce::File() && o.stemsFolder == juce::File())
        return fail ("give an output file with -o (or a folder with --stems)");

    if (o.outputFile != juce::File())
    {
        // The extension picks the format, so a name ending otherwise is refused rather than given
        // a format.
        if (! o.outputFile.hasFileExtension (".wav") && ! o.outputFile.hasFileExtension (".flac"))
            return fail ("the output file must end in .wav or .flac: " + o.outputFile.getFullPathName());
        if (o.usesFlac() && o.floatSamples)
            return fail ("FLAC has no 32-bit float samples: write a .wav file with --float");
        if (o.usesFlac() && o.multichannel)
            return fail ("FLAC holds at most 8 channels: write a .wav file with --multichannel");
    }
    else if (o.multichannel)
    {
        // The 32 channels of --multichannel go into the -o file, so stems alone cannot carry them.
        return fail ("--multichannel needs an output file (-o)");
    }

    // Unset inputs are default Files, which isSameFile never matches, so they and an unset output
    // are skipped.
    for (const auto& input : { o.kitFile, o.stateFile, o.midiFile })
        if (isSameFile (input, o.outputFile))
            return fail ("the output file would overwrite an input: " + o.outputFile.getFullPathName());

    return result;
}

juce::String RenderArguments::helpText()
{
    // The limits in this text are written out by hand while parse takes them from the class
    // constants, so a change to either must be made in both.
    return R"(Usage: batterix-render [options] KIT.bxkt GROOVE.mid -o OUT.wav
       batterix-render [options] --state STATE GROOVE.mid -o OUT.wav
       batterix-render --make-demo FOLDER
       batterix-render --make-bench FOLDER

Renders a standard MIDI file (type 0 or 1, any channel, tempo map honoured)
through a Batterix lite drum kit, offline, with the instrument's own engine.
Each pad plays on its own MIDI note: pads 1 to 16 on notes 36 to 51 unless the
kit or state moves them (batterix-kit check lists them). Hits on notes no pad is
on are counted in the summary.

Input:
  KIT.bxkt              a drum-kit file saved by the plug-in, or a kit from
                        elsewhere, imported as batterix-kit import does: a
                        Hydrogen drumkit.xml or .h2drumkit, an .sfz file, or a
                        folder of audio files
  --state FILE          a host state block saved by the plug-in, instead of a kit
  GROOVE.mid            the MIDI file to play

Output:
  -o, --output FILE     the stereo mix of the 16 output buses: FILE.wav, or
                        FILE.flac for FLAC (24-bit)
  --multichannel        write all 16 buses as 32 channels into FILE (WAV only)
  --stems FOLDER        write one stereo file per bus that carries sound:
                        FOLDER/output-01.wav ... output-16.wav (FLAC when FILE
                        is .flac); with or without -o
  --float               32-bit float WAV instead of 24-bit integer

Rendering:
  -r, --rate HZ         sample rate, 8000 to 384000 (default 48000)
  -b, --block N         block size in samples, 1 to 16384 (default 512)
  --tail SECONDS        render exactly this long after the last MIDI event;
                        without it rendering ends when the sound has ended
                        (at most 120 s after the last event)
  --plugin PATH         render through a built plug-in (a .vst3 bundle, a VST2
                        .so or an .lv2 bundle) instead of the linked engine

Other:
  --allow-missing       render even if samples are missing or cannot be decoded
                        (they are still listed; those pads stay silent)
  -q, --quiet           no progress bar and no summary line
  --bench               print the realtime factor of the render
  --make-demo FOLDER    write the demo kit (16 synthesised drums as WAV files),
                        its .bxkt file and a demo groove MIDI file into FOLDER
  --make-bench FOLDER   write a benchmark workload into FOLDER: 16 pads with a
                        1 s stereo sample each, all hit on every 16th note at
                        120 BPM for 60 s (render it with --tail 0.125 --bench)
  -h, --help            this text

Samples that are missing or cannot be decoded are listed on stderr, one line
per pad. Exit status: 0 done; 1 an input cannot be read, the output cannot be
written or the plug-in fails; 2 bad arguments; 3 samples missing or undecodable
(without --allow-missing; nothing is written then); 130 interrupted (Ctrl-C; no
partial file is left).
)";
}
