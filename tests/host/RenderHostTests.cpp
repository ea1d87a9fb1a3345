/*
 * Checks the built batterix-render command-line program from outside by running it as a child
 * process. The first test renders one small kit and groove twice, once through the linked engine
 * and once through a hosted plug-in, and requires the two 32-channel float files to match sample
 * for sample. The second test checks exit statuses and exact messages for help, a bad argument and
 * a missing sample, and checks that a benchmark run through the VST3 still writes its file. Both
 * tests build their input files in a fresh temporary folder from RenderFiles.
 */
#include "HostFixture.h"
#include "engine/PadParameters.h"
#include "support/RenderTestSupport.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace
{
    struct Run
    {
        // Stays -1 when the program could not be started or did not finish within the time limit,
        // so a failed run never looks like exit status 0.
        int status = -1;
        juce::String output; // stdout and stderr together
    };

    // Runs the built batterix-render as a user would.
    Run runRenderer (const juce::StringArray& args, int timeoutMs = 120000)
    {
        juce::StringArray command { BATTERIX_RENDER_FILE };
        command.addArray (args);

        juce::ChildProcess process;
        Run r;
        if (! process.start (command))
            return r;

        // Reads until the child closes its output, so the time limit below only applies once all
        // output has been collected.
        r.output = process.readAllProcessOutput();
        if (process.waitForProcessToFinish (timeoutMs))
            r.status = (int) process.getExitCode();
        return r;
    }

    // Two pads with samples, one of them on Output 2 and panned, and a few hits
    // with different velocities.
    struct RenderFiles
    {
        // Pad 0 gets a mono decaying sine at 48 kHz and pad 6 gets seeded stereo noise at 44.1
        // kHz, so the two pads differ in rate and channel count and the files are identical on
        // every run.
        RenderFiles()
        {
            writeWav (temp / "low.wav", makeBuffer (1, 12000, [] (int, int i)
            {
                return 0.7f * std::exp (-(float) i / 2500.0f) * std::sin ((float) i * 0.013f);
            }), 48000.0);

            juce::Random random (11);
            writeWav (temp / "noise.wav", makeBuffer (2, 8000, [&random] (int, int i)
            {
                return (random.nextFloat() - 0.5f) * std::exp (-(float) i / 1200.0f);
            }), 44100.0);

            // Pad 6 goes to outChannel 1.0 and is panned to 0.4, and pad 0 is pitched down by 3.0,
            // so both the output routing and the resampling paths are exercised.
            writeKitFile (kit, { { 0, (temp / "low.wav").getFullPathName() }, { 6, (temp / "noise.wav").getFullPathName() } },
                          { { padParameterId (PadParameter::outChannel, 6), 1.0f },
                            { padParameterId (PadParameter::pan, 6), 0.4f },
                            { padParameterId (PadParameter::pitch, 0), -3.0f } });

            // Notes 36 and 42 hit the two loaded pads, as the magnitude checks in the first test
            // expect, with velocities from 60 to 127.
            writeMidiFile (groove, { { 36, 120, 0.0 }, { 42, 80, 0.125 }, { 42, 127, 0.25 }, { 36, 60, 0.3 },
                                     { 42, 100, 0.3125 } });
        }

        TempFolder temp;
        const juce::File kit = temp / "kit.bxkt", groove = temp / "groove.mid";
    };
}

TEST_P (HostedPlugin, RendererGivesTheSameAudioThroughThePluginAsThroughTheLinkedEngine)
{
    RenderFiles files;
    const auto linkedFile = files.temp / "linked.wav";
    const auto pluginFile = files.temp / "plugin.wav";

    // Both renders share these arguments, so the only difference between them is whether --plugin
    // is given.
    const juce::StringArray common { files.kit.getFullPathName(), files.groove.getFullPathName(), "--multichannel",
                                     "--float", "--block", "128", "-q" };

    auto linkedArgs = common;
    linkedArgs.addArray ({ "-o", linkedFile.getFullPathName() });
    const auto linked = runRenderer (linkedArgs);
    ASSERT_EQ (linked.status, 0) << linked.output;

    auto pluginArgs = common;
    pluginArgs.addArray ({ "-o", pluginFile.getFullPathName(), "--plugin", GetParam().path });
    const auto hosted = runRenderer (pluginArgs);
    ASSERT_EQ (hosted.status, 0) << hosted.output;
    // -q has to silence the plug-in host as well, because any logging from the hosting layer would
    // make this string non-empty.
    EXPECT_EQ (hosted.output, "") << "quiet: not even the hosting layer's log";

    const auto a = readAudioFile (linkedFile);
    const auto b = readAudioFile (pluginFile);
    ASSERT_EQ (a.audio.getNumChannels(), 32);
    ASSERT_EQ (b.audio.getNumChannels(), 32);
    ASSERT_EQ (a.audio.getNumSamples(), b.audio.getNumSamples());

    // These two magnitude checks guard against a render that is silent everywhere, which would
    // pass the equality loop trivially.
    EXPECT_GT (a.audio.getMagnitude (0, 0, a.audio.getNumSamples()), 0.05f) << "pad 1 on Output 1";
    EXPECT_GT (a.audio.getMagnitude (3, 0, a.audio.getNumSamples()), 0.05f) << "pad 7 on Output 2";

    for (int ch = 0; ch < 32; ++ch)
        for (int i = 0; i < a.audio.getNumSamples(); ++i)
            ASSERT_EQ (a.audio.getSample (ch, i), b.audio.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST (RendererProgram, ExitStatusAndMessagesOfTheBuiltProgram)
{
    RenderFiles files;
    const auto out = files.temp / "out.wav";

    const auto help = runRenderer ({ "--help" });
    EXPECT_EQ (help.status, 0);
    EXPECT_TRUE (help.output.startsWith ("Usage: batterix-render"));

    const auto badArgument = runRenderer ({ "--rate", "fast" });
    EXPECT_EQ (badArgument.status, 2);
    // Bad arguments give status 2 and exactly one line of message; trimEnd drops the trailing
    // newline.
    EXPECT_EQ (badArgument.output.trimEnd(), "batterix-render: bad sample rate 'fast': give 8000 to 384000 Hz (see --help)");

    (files.temp / "low.wav").deleteFile();
    // low.wav has been deleted, so pad 1 cannot load. That gives status 3, and no output file may
    // be left behind.
    const auto missing = runRenderer ({ files.kit.getFullPathName(), files.groove.getFullPathName(), "-o", out.getFullPathName() });
    EXPECT_EQ (missing.status, 3);
    EXPECT_TRUE (missing.output.startsWith ("batterix-render: pad 1: sample file not found: "
                                            + (files.temp / "low.wav").getFullPathName() + "\n")) << missing.output;
    EXPECT_FALSE (out.exists());

    // --allow-missing lets the same kit render with the deleted sample, and --bench adds the
    // realtime-factor report.
    const auto bench = runRenderer ({ files.kit.getFullPathName(), files.groove.getFullPathName(), "-o", out.getFullPathName(),
                                      "--allow-missing", "--bench", "--plugin", BATTERIX_VST3_FILE });
    EXPECT_EQ (bench.status, 0) << bench.output;
    EXPECT_TRUE (bench.output.contains ("realtime factor: ")) << bench.output;
    EXPECT_TRUE (bench.output.contains ("VST3 plug-in")) << bench.output;
    EXPECT_TRUE (out.existsAsFile());
}
