/*
 * Checks that RenderArguments::parse turns a command line into render options or a one-line error,
 * and that its help text names each option. A local parse helper splits one string into arguments
 * roughly as a shell would, then passes them to the parser with a fixed working folder, so
 * relative names resolve predictably. The tests cover the defaults, every option in its long,
 * short and name=value forms, the two folder-making modes, and a table of refused lines, each
 * matched by part of its error message.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "tools/render/lib/RenderArguments.h"

namespace
{
    // Relative names in the expected options resolve against this folder, while absolute ones such
    // as /data/groove.mid are kept as given.
    const juce::File workingFolder ("/work/renders");

    RenderArguments::Result parse (const juce::String& commandLine)
    {
        juce::StringArray args;
        // Splits on spaces but keeps text inside double quotes as one token, so the quoted plug-in
        // path with a space stays whole; the quotes remain in the token until unquoted below.
        args.addTokens (commandLine, " ", "\"");
        args.trim();
        // An empty command line would otherwise leave one empty token, which the parser would
        // count as an argument.
        args.removeEmptyStrings();
        for (auto& a : args)
            a = a.unquoted();
        return RenderArguments::parse (args, workingFolder);
    }
}

TEST (RenderArguments, TakesAKitAMidiFileAndAnOutputWithDefaults)
{
    // Positional arguments are taken in order: kit first, then the MIDI file.
    const auto r = parse ("kit.bxkt /data/groove.mid -o out.wav");
    ASSERT_TRUE (r.ok()) << r.error;

    const auto& o = r.options;
    EXPECT_EQ (o.kitFile, workingFolder.getChildFile ("kit.bxkt"));
    EXPECT_EQ (o.midiFile, juce::File ("/data/groove.mid"));
    EXPECT_EQ (o.outputFile, workingFolder.getChildFile ("out.wav"));
    // An option that was not given stays a default juce::File, which these checks treat as absent.
    EXPECT_EQ (o.stateFile, juce::File());
    EXPECT_EQ (o.pluginFile, juce::File());
    EXPECT_EQ (o.sampleRate, 48000.0);
    EXPECT_EQ (o.blockSize, 512);
    EXPECT_FALSE (o.tailSeconds.has_value());
    EXPECT_FALSE (o.multichannel || o.floatSamples || o.allowMissing || o.quiet || o.bench || o.help);
}

TEST (RenderArguments, ReadsEveryOption)
{
    // With --state supplying the instrument, the one positional g.mid is read as the MIDI file, so
    // kitFile stays empty; the line mixes the --rate=44100 form with separate values such as -b
    // 64.
    const auto r = parse ("--state song.state --rate=44100 -b 64 --tail 2.5 --float --multichannel --allow-missing "
                          "--quiet --bench --plugin \"/usr/lib/vst3/Batterix lite.vst3\" --stems stems g.mid --output x.wav");
    ASSERT_TRUE (r.ok()) << r.error;

    const auto& o = r.options;
    EXPECT_EQ (o.stateFile, workingFolder.getChildFile ("song.state"));
    EXPECT_EQ (o.kitFile, juce::File());
    EXPECT_EQ (o.midiFile, workingFolder.getChildFile ("g.mid"));
    EXPECT_EQ (o.outputFile, workingFolder.getChildFile ("x.wav"));
    EXPECT_EQ (o.stemsFolder, workingFolder.getChildFile ("stems"));
    EXPECT_EQ (o.pluginFile, juce::File ("/usr/lib/vst3/Batterix lite.vst3"));
    EXPECT_EQ (o.sampleRate, 44100.0);
    EXPECT_EQ (o.blockSize, 64);
    ASSERT_TRUE (o.tailSeconds.has_value());
    EXPECT_EQ (*o.tailSeconds, 2.5);
    EXPECT_TRUE (o.multichannel && o.floatSamples && o.allowMissing && o.quiet && o.bench);

    EXPECT_TRUE (parse ("--help").options.help);
    // Help is reported even though the MIDI file and the output are missing.
    EXPECT_TRUE (parse ("kit.bxkt -h").options.help) << "help wins over missing arguments";

    const auto demo = parse ("--make-demo demo");
    ASSERT_TRUE (demo.ok()) << demo.error;
    EXPECT_EQ (demo.options.demoFolder, workingFolder.getChildFile ("demo"));

    const auto bench = parse ("--make-bench b");
    ASSERT_TRUE (bench.ok()) << bench.error;
    EXPECT_EQ (bench.options.benchFolder, workingFolder.getChildFile ("b"));

    // With stems but no -o, the stem extension falls back to .wav.
    const auto stemsOnly = parse ("k.bxkt g.mid --stems out");
    ASSERT_TRUE (stemsOnly.ok()) << stemsOnly.error;
    EXPECT_EQ (stemsOnly.options.stemExtension(), ".wav");

    // The extension is matched without regard to case, and the stems then take the mix's format.
    const auto flac = parse ("k.bxkt g.mid -o mix.FLAC --stems out");
    ASSERT_TRUE (flac.ok()) << flac.error;
    EXPECT_TRUE (flac.options.usesFlac());
    EXPECT_EQ (flac.options.stemExtension(), ".flac");
}

TEST (RenderArguments, RefusesBadCommandLinesWithOneLine)
{
    struct Case { const char* commandLine; const char* errorPart; };
    // The --state case shows that a kit given alongside a state counts as a positional too many;
    // rates such as 44.1k, 4000, 1e9 and nan and block sizes 0, 100.5 and 65536 are out of range;
    // writing onto g.mid fails on its extension before any overwrite check.
    const Case cases[] {
        { "", "give a kit file and a MIDI file" },
        { "kit.bxkt", "give a kit file and a MIDI file" },
        { "kit.bxkt g.mid", "give an output file" },
        { "kit.bxkt g.mid extra.mid -o o.wav", "too many arguments: 'extra.mid'" },
        { "--state s.bin kit.bxkt g.mid -o o.wav", "too many arguments" },
        { "--state s.bin -o o.wav", "give the MIDI file" },
        { "kit.bxkt g.mid -o", "-o needs a file name" },
        { "kit.bxkt g.mid -o o.wav --frobnicate", "unknown option '--frobnicate'" },
        { "kit.bxkt g.mid -o o.mp3", "must end in .wav or .flac" },
        { "kit.bxkt g.mid -o o", "must end in .wav or .flac" },
        { "kit.bxkt g.mid -o o.flac --float", "FLAC has no 32-bit float" },
        { "kit.bxkt g.mid -o o.flac --multichannel", "FLAC holds at most 8 channels" },
        { "kit.bxkt g.mid --stems s --multichannel", "--multichannel needs an output file" },
        { "kit.bxkt g.mid -o o.wav --rate", "--rate needs a sample rate" },
        { "kit.bxkt g.mid -o o.wav --rate fast", "bad sample rate 'fast'" },
        { "kit.bxkt g.mid -o o.wav --rate 44.1k", "bad sample rate" },
        { "kit.bxkt g.mid -o o.wav --rate 4000", "bad sample rate" },
        { "kit.bxkt g.mid -o o.wav --rate 1e9", "bad sample rate" },
        { "kit.bxkt g.mid -o o.wav --rate nan", "bad sample rate" },
        { "kit.bxkt g.mid -o o.wav --block 0", "bad block size" },
        { "kit.bxkt g.mid -o o.wav --block 100.5", "bad block size" },
        { "kit.bxkt g.mid -o o.wav --block 65536", "bad block size" },
        { "kit.bxkt g.mid -o o.wav --tail -1", "bad tail" },
        { "kit.bxkt g.mid -o o.wav --tail forever", "bad tail" },
        { "kit.bxkt g.mid -o o.wav --quiet=yes", "--quiet takes no value" },
        { "kit.bxkt g.mid -o g.mid", "must end in .wav or .flac" },
        { "kit.wav g.mid -o kit.wav", "would overwrite an input" },
        { "--make-demo d k.bxkt", "--make-demo takes a folder and nothing else" },
        { "--make-demo", "--make-demo needs a folder" },
        { "--make-demo d --make-bench b", "takes a folder and nothing else" },
        { "--make-bench b -o o.wav", "--make-bench takes a folder and nothing else" },
    };

    for (const auto& c : cases)
    {
        const auto r = parse (c.commandLine);
        EXPECT_FALSE (r.ok()) << c.commandLine;
        EXPECT_TRUE (r.error.contains (c.errorPart)) << c.commandLine << " -> " << r.error;
        // Every error must fit on one line, so the command can print it as a single line on
        // standard error.
        EXPECT_FALSE (r.error.containsAnyOf ("\r\n")) << c.commandLine;
    }
}

TEST (RenderArguments, HelpNamesEveryOption)
{
    const auto help = RenderArguments::helpText();
    // The short form is checked as "-o," so the help must list it beside --output; the list also
    // requires the .flac format and an exit-status section.
    for (const auto* option : { "--output", "-o,", "--multichannel", "--stems", "--float", "--rate", "--block", "--tail",
                                "--plugin", "--state", "--allow-missing", "--quiet", "--bench", "--make-demo", "--make-bench", "--help",
                                ".flac", "Exit status" })
        EXPECT_TRUE (help.contains (option)) << option;
}
