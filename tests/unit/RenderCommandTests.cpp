/*
 * Drives RenderCommand::run end to end on temporary files and compares what it writes with the
 * instrument played directly. The fixture writes three short samples, a kit that puts them on pads
 * with one routed to another output and one panned, and a MIDI groove; run captures the exit
 * status and both output streams. directRender loads the same kit into a processor and feeds it
 * block by block through OfflineRendererForTest, so rendered files can be checked sample for
 * sample. Further tests cover missing samples, choke groups, bad inputs, saved state blocks,
 * interruption, and the help and bench output.
 */
#include <gtest/gtest.h>

#include "plugin/BatterixAudioProcessor.h"
#include "state/UserDialogs.h"
#include "support/RenderTestSupport.h"
#include "support/TestSupport.h"
#include "tools/render/lib/RenderCommand.h"

#include <sstream>

using namespace testing_support;

namespace
{
    struct Run
    {
        // Stays -1 until run stores the command's exit status.
        int status = -1;
        std::string out, err;

        juce::StringArray errLines() const
        {
            juce::StringArray lines;
            // A trailing newline would otherwise add an empty last line, so only non-empty lines
            // are kept and tests can count messages.
            lines.addLines (juce::String (err));
            lines.removeEmptyStrings();
            return lines;
        }
    };

    Run run (const juce::StringArray& args)
    {
        std::ostringstream out, err;
        Run r;
        // Writing to in-memory streams lets each test read exactly what the command printed on
        // standard output and standard error.
        r.status = RenderCommand::run (args, out, err, false);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    // The rate of the kick, the snare and the direct render; the tom is written at 44100 Hz
    // instead.
    constexpr double rate = 48000.0;

    // Three pads with short samples of their own character; the tom, at another
    // sample rate, plays on Output 3.
    struct Renderer : ::testing::Test
    {
        Renderer()
        {
            // 14400 samples at 48 kHz make a 0.3 s mono decaying sine.
            writeWav (kick, makeBuffer (1, 14400, [] (int, int i)
            {
                return 0.8f * std::exp (-(float) i / 3000.0f) * std::sin ((float) i * 0.0157f);
            }), rate);

            // A fixed seed makes the snare's noise the same on every run, which the exact
            // comparisons need.
            juce::Random random (3);
            writeWav (snare, makeBuffer (2, 9600, [&random] (int ch, int i)
            {
                // Stereo, with the left channel at 0.9 and the right at 0.6 of the noise.
                return (random.nextFloat() - 0.5f) * std::exp (-(float) i / 1500.0f) * (ch == 0 ? 0.9f : 0.6f);
            }), rate);

            // 22050 samples at 44.1 kHz are 0.5 s, at a rate other than the render's.
            writeWav (tom, makeBuffer (1, 22050, [] (int, int i)
            {
                return 0.7f * std::exp (-(float) i / 5000.0f) * std::sin ((float) i * 0.02f);
            }), 44100.0);

            // Pads 0, 2 and 9 get the kick, snare and tom; pad 9's output channel is set to 2.0,
            // which the stems check below expects as Output 3, and pad 2 is panned to -0.5.
            writeKitFile (kit, { { 0, kick.getFullPathName() }, { 2, snare.getFullPathName() }, { 9, tom.getFullPathName() } },
                          { { padParameterId (PadParameter::outChannel, 9), 2.0f },
                            { padParameterId (PadParameter::pan, 2), -0.5f } });

            writeMidiFile (groove, hits);
        }

        juce::StringArray args (std::initializer_list<juce::String> extra) const
        {
            // Kit and groove come first, as the positional arguments, followed by the extra
            // options in order.
            juce::StringArray a { kit.getFullPathName(), groove.getFullPathName() };
            for (const auto& e : extra)
                a.add (e);
            return a;
        }

        // The instrument driven directly: the kit restored, then processBlock block by
        // block with the groove's notes, all 32 channels kept.
        juce::AudioBuffer<float> directRender (int numSamples, int blockSize)
        {
            ScriptedUserDialogs dialogs;
            ScopedUserDialogs scope (dialogs);

            BatterixAudioProcessor processor;
            // The kit has to load, or the comparison would be against silence.
            EXPECT_TRUE (processor.loadDrumKit (kit));

            // Rate and block size must match those the command uses, since renders are compared
            // for exact equality.
            processor.prepareToPlay (rate, blockSize);
            return OfflineRendererForTest::render (processor, midiBufferFor (hits, rate), numSamples, blockSize);
        }

        struct OfflineRendererForTest
        {
            static juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const juce::MidiBuffer& midi,
                                                    int numSamples, int blockSize)
            {
                // Keeps all 32 output channels so each can be checked on its own.
                juce::AudioBuffer<float> output (32, numSamples);
                juce::AudioBuffer<float> block (32, blockSize);
                juce::MidiBuffer blockMidi;

                for (int start = 0; start < numSamples; start += blockSize)
                {
                    const auto length = juce::jmin (blockSize, numSamples - start);
                    // Aliases the first length samples of the block's channels, so a short last
                    // block is processed at its true length without allocating.
                    juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 32, length);
                    view.clear();
                    blockMidi.clear();
                    // Copies only events inside this block and shifts them to block-relative
                    // times; a hit at 0.25 s, sample 12000, with blocks of 256 lands in the block
                    // starting at 11776 at offset 224.
                    blockMidi.addEvents (midi, start, length, -start);
                    processor.processBlock (view, blockMidi);
                    for (int ch = 0; ch < 32; ++ch)
                        output.copyFrom (ch, start, view, ch, 0, length);
                }
                return output;
            }
        };

        TempFolder temp;
        const juce::File kick = temp / "kick.wav", snare = temp / "snare.wav", tom = temp / "tom.wav";
        const juce::File kit = temp / "kit.bxkt", groove = temp / "groove.mid";
        // Each hit is a note number, a velocity and a time in seconds; two notes sound together at
        // 0.5 s.
        const std::vector<Hit> hits { { 36, 127, 0.0 }, { 38, 100, 0.25 }, { 36, 90, 0.5 }, { 45, 110, 0.5 },
                                      { 38, 64, 0.625 }, { 60, 100, 0.7 } };
    };
}

TEST_F (Renderer, RendersWhatTheInstrumentPlaysBlockByBlock)
{
    const auto mixFile = temp / "mix.wav";
    const auto allFile = temp / "all.wav";
    const auto stems = temp / "stems";

    // The -q option silences standard output, checked below.
    const auto mix = run (args ({ "-o", mixFile.getFullPathName(), "--float", "--block", "256", "-q" }));
    ASSERT_EQ (mix.status, 0) << mix.err;
    EXPECT_EQ (mix.out, "") << "quiet";
    EXPECT_EQ (mix.err, "");

    // One run writes the 32-channel float file and the stem files together.
    const auto all = run (args ({ "-o", allFile.getFullPathName(), "--multichannel", "--float", "--block", "256",
                                  "--stems", stems.getFullPathName() }));
    ASSERT_EQ (all.status, 0) << all.err;
    EXPECT_TRUE (juce::String (all.out).contains ("wrote " + allFile.getFullPathName() + " (32 channels, 32-bit float WAV"));
    // The summary reports the three samples the kit loaded.
    EXPECT_TRUE (juce::String (all.out).contains ("\nkit: 3 samples, ")) << all.out << "the kit's decoded sample memory";

    const auto rendered = readAudioFile (mixFile);
    const auto renderedAll = readAudioFile (allFile);
    ASSERT_EQ (rendered.audio.getNumChannels(), 2);
    ASSERT_EQ (renderedAll.audio.getNumChannels(), 32);
    EXPECT_EQ (rendered.sampleRate, rate);

    // It ends where the last sound ends: the tom from 0.5 s, 22050 samples at 44.1 kHz.
    const auto length = rendered.audio.getNumSamples();
    // The tom starts at 0.5 s and lasts 0.5 s, 24000 samples at 48 kHz, so the file should end
    // near sample 48000, within 480 samples, 10 ms.
    EXPECT_NEAR (length, 0.5 * rate + 24000, 480);
    EXPECT_EQ (renderedAll.audio.getNumSamples(), length);

    const auto direct = directRender (length, 256);
    EXPECT_GT (peak (direct), 0.05f) << "the kit plays";

    // The file must equal the processor's own output bit for bit, on every channel.
    for (int ch = 0; ch < 32; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (renderedAll.audio.getSample (ch, i), direct.getSample (ch, i)) << "channel " << ch << ", sample " << i;

    // The stereo mix is the sum of the even channels on the left and of the odd channels on the
    // right, over all 16 buses.
    for (int side = 0; side < 2; ++side)
    {
        for (int i = 0; i < length; ++i)
        {
            float sum = 0.0f;
            for (int ch = side; ch < 32; ch += 2)
                sum += direct.getSample (ch, i);
            ASSERT_FLOAT_EQ (rendered.audio.getSample (side, i), sum) << "side " << side << ", sample " << i;
        }
    }

    // The tom plays on Output 3, everything else on Output 1: two stems.
    EXPECT_TRUE (stems.getChildFile ("output-01.wav").existsAsFile());
    EXPECT_TRUE (stems.getChildFile ("output-03.wav").existsAsFile());
    // Exactly two entries: buses that stay silent get no stem file.
    EXPECT_EQ (stems.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST_F (Renderer, ListsEachUnplayableSampleAndWritesNothingUnlessAllowed)
{
    // A path inside a folder that does not exist.
    const auto missing = (temp / "gone").getChildFile ("missing.wav");
    // Named as audio but holding text, so it exists yet cannot be decoded.
    const auto notAudio = temp / "notes.wav";
    notAudio.replaceWithText ("not audio");
    // Pads 1 and 4 here are reported below as pad 2 and pad 5.
    writeKitFile (kit, { { 0, kick.getFullPathName() }, { 1, missing.getFullPathName() }, { 4, notAudio.getFullPathName() } });

    const auto out = temp / "out.wav";
    const auto refused = run (args ({ "-o", out.getFullPathName() }));

    // A kit with unplayable samples gets its own exit status, separate from general failure.
    EXPECT_EQ (refused.status, RenderCommand::missingSamples);
    const auto lines = refused.errLines();
    ASSERT_EQ (lines.size(), 3) << refused.err;
    EXPECT_EQ (lines[0], "batterix-render: pad 2: sample file not found: " + missing.getFullPathName());
    EXPECT_EQ (lines[1], "batterix-render: pad 5: sample file cannot be decoded: " + notAudio.getFullPathName());
    // The per-pad lines come first, then one summary line.
    EXPECT_TRUE (lines[2].startsWith ("batterix-render: 2 samples cannot be played; nothing written")) << lines[2];
    EXPECT_FALSE (out.exists());
    // Refusing must also leave no temporary files behind.
    EXPECT_TRUE (hiddenOrTemporaryFiles (temp.folder).isEmpty());

    // With --allow-missing the same per-pad lines still appear, but the summary does not, the
    // status is 0 and the file is written.
    const auto allowed = run (args ({ "-o", out.getFullPathName(), "--allow-missing" }));
    EXPECT_EQ (allowed.status, 0) << allowed.err;
    const auto allowedLines = allowed.errLines();
    ASSERT_EQ (allowedLines.size(), 2) << allowed.err;
    EXPECT_EQ (allowedLines[0], lines[0]);
    EXPECT_EQ (allowedLines[1], lines[1]);
    EXPECT_GT (peak (readAudioFile (out).audio), 0.05f) << "the pads that can play, play";
}

TEST_F (Renderer, ChokeGroupsOfTheKitCutTheSoundingPadAtTheHit)
{
    // The kick (pad 1) and the snare (pad 3) in one group: the snare at 0.25 s cuts the
    // kick, which would ring on to 0.3 s.
    writeKitFile (kit, { { 0, kick.getFullPathName() }, { 2, snare.getFullPathName() }, { 9, tom.getFullPathName() } },
                  { { padParameterId (PadParameter::outChannel, 9), 2.0f }, { padParameterId (PadParameter::pan, 2), -0.5f } },
                  { { 0, 6 }, { 2, 6 } });
    const auto kickOnly = temp / "kick-only.bxkt";
    // A kit with only the kick, to show how long the kick rings when nothing cuts it.
    writeKitFile (kickOnly, { { 0, kick.getFullPathName() } });

    const auto grouped = temp / "grouped.wav", kickAlone = temp / "kick-alone.wav";
    // Both renders and the direct render use blocks of 100, so the exact comparison below holds.
    ASSERT_EQ (run (args ({ "-o", grouped.getFullPathName(), "--multichannel", "--float", "--block", "100", "-q" })).status, 0);
    ASSERT_EQ (run ({ kickOnly.getFullPathName(), groove.getFullPathName(), "-o", kickAlone.getFullPathName(),
                      "--multichannel", "--float", "--block", "100", "-q", "--tail", "1" }).status, 0);

    const auto rendered = readAudioFile (grouped).audio;
    const auto direct = directRender (rendered.getNumSamples(), 100);
    for (int ch = 0; ch < 32; ++ch)
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            ASSERT_EQ (rendered.getSample (ch, i), direct.getSample (ch, i)) << "channel " << ch << ", sample " << i;

    // From the snare on, the kick is gone: the grouped render is the snare alone until the
    // kick's next hit at 0.5 s, while the kick by itself still sounds there.
    const auto snareAt = (int) (0.25 * rate), nextKick = (int) (0.5 * rate);
    const auto alone = readAudioFile (kickAlone).audio;
    // The kick alone is still audible just after the snare's time, so the choke in the grouped
    // render has sound to cut.
    EXPECT_GT (alone.getMagnitude (0, snareAt + 100, 1000), 0.005f);

    // A snare-only kit with the same pan gives what the grouped render should hold once the kick
    // is cut.
    BatterixAudioProcessor snareOnly;
    {
        ScriptedUserDialogs dialogs;
        ScopedUserDialogs scope (dialogs);
        const auto snareKit = temp / "snare-only.bxkt";
        writeKitFile (snareKit, { { 2, snare.getFullPathName() } }, { { padParameterId (PadParameter::pan, 2), -0.5f } });
        ASSERT_TRUE (snareOnly.loadDrumKit (snareKit));
    }
    snareOnly.prepareToPlay (rate, 100);
    const auto snareRender = OfflineRendererForTest::render (snareOnly, midiBufferFor (hits, rate), rendered.getNumSamples(), 100);

    // Only the left and right channels of the first output are compared, where both kits play the
    // snare.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = snareAt + 96; i < nextKick; ++i)
            ASSERT_EQ (rendered.getSample (ch, i), snareRender.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST_F (Renderer, BadInputsGiveOneLineAndLeaveNoFile)
{
    const auto out = temp / "out.wav";
    const auto notXml = temp / "kit-not-xml.bxkt";
    // The element is never closed, so this is not well-formed XML.
    notXml.replaceWithText ("<Batterix FileType=\"DrumKit\"><unclosed>");
    const auto wrongRoot = temp / "state-as-kit.bxkt";
    // Well-formed XML whose root is a state rather than a drum kit.
    wrongRoot.replaceWithText ("<?xml version=\"1.0\"?><FullState editorSize=\"100\"/>");
    const auto notMidi = temp / "groove.txt";
    // Begins with the MIDI header's tag but is not a MIDI file.
    notMidi.replaceWithText ("MThd but not really");
    (temp / "a-folder.wav").createDirectory();
    const auto emptyFolder = temp / "empty-folder";
    // An empty folder, which fails as a kit because it holds no audio files.
    emptyFolder.createDirectory();

    // Short names keep the table of cases readable.
    const auto k = kit.getFullPathName();
    const auto g = groove.getFullPathName();
    const auto o = out.getFullPathName();

    struct Case { const char* name; juce::StringArray args; int status; const char* errorPart; };
    // Errors in the command line give badArguments, while problems with the files themselves give
    // failure.
    const Case cases[] {
        { "no arguments", {}, RenderCommand::badArguments, "give a kit file and a MIDI file" },
        { "unknown option", { k, g, "-o", o, "--loud" }, RenderCommand::badArguments, "unknown option '--loud'" },
        { "bad rate", { k, g, "-o", o, "--rate", "0" }, RenderCommand::badArguments, "bad sample rate" },
        { "no output", { k, g }, RenderCommand::badArguments, "give an output file" },
        { "kit missing", { (temp / "nope.bxkt").getFullPathName(), g, "-o", o }, RenderCommand::failure, "no such file" },
        // A folder is taken as a folder of audio files to import.
        { "kit is a folder without audio", { emptyFolder.getFullPathName(), g, "-o", o }, RenderCommand::failure, "holds no audio files" },
        { "kit not XML", { notXml.getFullPathName(), g, "-o", o }, RenderCommand::failure, "not a Batterix drum-kit file" },
        { "kit of another kind", { wrongRoot.getFullPathName(), g, "-o", o }, RenderCommand::failure, "not a Batterix drum-kit file" },
        { "kit given as state", { "--state", k, g, "-o", o }, RenderCommand::failure, "not a Batterix state block" },
        { "MIDI missing", { k, (temp / "nope.mid").getFullPathName(), "-o", o }, RenderCommand::failure, "cannot read MIDI file" },
        { "MIDI not MIDI", { k, notMidi.getFullPathName(), "-o", o }, RenderCommand::failure, "not a standard MIDI file" },
        { "output folder missing", { k, g, "-o", (temp / "no" ).getChildFile ("out.wav").getFullPathName() }, RenderCommand::failure, "no such folder" },
        { "output is a folder", { k, g, "-o", (temp / "a-folder.wav").getFullPathName() }, RenderCommand::failure, "it is a folder" },
        { "output not creatable", { k, g, "-o", "/proc/batterix-render.wav" }, RenderCommand::failure, "cannot write" },
        { "stems not creatable", { k, g, "--stems", "/proc/batterix-stems" }, RenderCommand::failure, "cannot create" },
        { "plug-in not a plug-in", { k, g, "-o", o, "--plugin", notMidi.getFullPathName() }, RenderCommand::failure, "cannot load plug-in" },
    };

    for (const auto& c : cases)
    {
        // The same output path is used by every case, so a file left by one would show up in the
        // checks below.
        const auto r = run (c.args);
        EXPECT_EQ (r.status, c.status) << c.name;

        const auto lines = r.errLines();
        // Each failure gives exactly one line on standard error and nothing on standard output.
        ASSERT_EQ (lines.size(), 1) << c.name << ":\n" << r.err;
        EXPECT_TRUE (lines[0].startsWith ("batterix-render: ")) << c.name;
        EXPECT_TRUE (lines[0].contains (c.errorPart)) << c.name << ": " << lines[0];
        EXPECT_EQ (r.out, "") << c.name;

        // No output and no temporary leftovers after any failure.
        EXPECT_FALSE (out.exists()) << c.name;
        EXPECT_TRUE (hiddenOrTemporaryFiles (temp.folder).isEmpty()) << c.name;
    }
}

TEST_F (Renderer, AStateBlockSavedByThePluginRendersLikeItsKit)
{
    // The block a host would keep, and the same document as XML text.
    juce::MemoryBlock block;
    {
        ScriptedUserDialogs dialogs;
        ScopedUserDialogs scope (dialogs);
        BatterixAudioProcessor processor;
        ASSERT_TRUE (processor.loadDrumKit (kit));
        // The binary block a host would store for the plug-in.
        processor.getStateInformation (block);
    }

    const auto stateFile = temp / "song.state";
    ASSERT_TRUE (stateFile.replaceWithData (block.getData(), block.getSize()));
    const auto xmlFile = temp / "song-state.xml";
    // The same state turned into XML text, so --state is checked with both forms.
    ASSERT_TRUE (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())->writeTo (xmlFile));

    const juce::StringArray common { "--multichannel", "--float", "-q" };
    // Appends the shared options and the output file, then renders and reads the result back.
    auto render = [&] (juce::StringArray inputs, const juce::File& out)
    {
        inputs.addArray (common);
        inputs.addArray ({ "-o", out.getFullPathName() });
        const auto r = run (inputs);
        EXPECT_EQ (r.status, 0) << r.err;
        return readAudioFile (out).audio;
    };

    const auto fromKit = render ({ kit.getFullPathName(), groove.getFullPathName() }, temp / "kit.wav");
    const auto fromState = render ({ "--state", stateFile.getFullPathName(), groove.getFullPathName() }, temp / "state.wav");
    const auto fromXml = render ({ "--state", xmlFile.getFullPathName(), groove.getFullPathName() }, temp / "xml.wav");

    EXPECT_GT (peak (fromKit), 0.05f);
    // Both state forms must match the kit's render sample for sample on all 32 channels.
    for (const auto* other : { &fromState, &fromXml })
    {
        ASSERT_EQ (other->getNumSamples(), fromKit.getNumSamples());
        for (int ch = 0; ch < 32; ++ch)
            for (int i = 0; i < fromKit.getNumSamples(); ++i)
                ASSERT_EQ (other->getSample (ch, i), fromKit.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    }

    // A state names its samples by path too: a deleted one is listed.
    snare.deleteFile();
    // The state names its samples by path, so deleting the snare makes it missing; pad 2 is
    // reported as pad 3.
    const auto missing = run ({ "--state", stateFile.getFullPathName(), groove.getFullPathName(), "-o",
                                (temp / "m.wav").getFullPathName() });
    EXPECT_EQ (missing.status, RenderCommand::missingSamples);
    ASSERT_FALSE (missing.errLines().isEmpty());
    EXPECT_EQ (missing.errLines()[0], "batterix-render: pad 3: sample file not found: " + snare.getFullPathName());
}

TEST_F (Renderer, AnInterruptedRenderLeavesNoFile)
{
    const auto out = temp / "out.wav";
    // The flag is set before the run starts, so the command must stop without finishing any file.
    const std::atomic<bool> interrupted { true };

    std::ostringstream stdOut, stdErr;
    const auto status = RenderCommand::run ({ kit.getFullPathName(), groove.getFullPathName(), "-o", out.getFullPathName(),
                                              "--stems", (temp / "stems").getFullPathName() },
                                            stdOut, stdErr, false, &interrupted);

    EXPECT_EQ (status, RenderCommand::interrupted);
    // Exactly one line, with nothing else on standard error.
    EXPECT_EQ (stdErr.str(), "batterix-render: interrupted; nothing written\n");
    EXPECT_FALSE (out.exists());
    // The stems folder, created or not, must hold nothing.
    EXPECT_EQ ((temp / "stems").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (hiddenOrTemporaryFiles (temp.folder).isEmpty());
}

TEST_F (Renderer, HelpAndBenchPrintOnStandardOutput)
{
    const auto help = run ({ "--help" });
    EXPECT_EQ (help.status, 0);
    // Help goes to standard output with status 0 and nothing on standard error.
    EXPECT_TRUE (juce::String (help.out).startsWith ("Usage: batterix-render"));
    EXPECT_EQ (help.err, "");

    // Bench results are printed on standard output even with -q.
    const auto bench = run (args ({ "-o", (temp / "b.flac").getFullPathName(), "--bench", "-q" }));
    EXPECT_EQ (bench.status, 0) << bench.err;
    EXPECT_TRUE (juce::String (bench.out).startsWith ("realtime factor: ")) << bench.out;
    EXPECT_TRUE (juce::String (bench.out).contains ("linked engine"));
    // The file's signature only: JUCE's FLAC reader shifts negative samples left,
    // which the sanitizer build stops at (the output tests read FLAC back).
    juce::MemoryBlock start;
    EXPECT_TRUE ((temp / "b.flac").loadFileAsData (start));
    // A FLAC file starts with this four-byte tag.
    EXPECT_EQ (start.toString().substring (0, 4), "fLaC");
}
