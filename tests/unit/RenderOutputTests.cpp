/*
 * Tests RenderOutput, which takes 32-channel rendered audio in blocks and turns it into a stereo
 * mix, a multichannel file or one stem file per bus, and Wav24Writer, a 24-bit WAV writer. Each
 * test opens its targets, writes the signal in one or more pieces and commits; work sits in
 * temporary files until commit, and without commit or after a failure nothing new is left behind.
 * The signal helpers give each channel a known level, so sums and channel order can be read back
 * exactly, and integer files are compared byte for byte with those JUCE's own writers produce.
 */
#include <gtest/gtest.h>

#include "support/RenderTestSupport.h"
#include "support/TestSupport.h"
#include "tools/render/lib/RenderOutput.h"
#include "tools/render/lib/Wav24Writer.h"

using namespace testing_support;

namespace
{
    // Sixteen stereo buses: bus b occupies channels 2b and 2b + 1.
    constexpr int numChannels = 32;
    constexpr double rate = 44100.0;

    // Channel c carries (c + 1) / 64 in its first 100 samples, then silence; buses
    // listed in silentBuses stay silent throughout.
    juce::AudioBuffer<float> busSignal (int numSamples, std::initializer_list<int> silentBuses = {})
    {
        // A channel is silenced when its bus, ch / 2, is in the list.
        return makeBuffer (numChannels, numSamples, [silentBuses] (int ch, int i)
        {
            for (auto bus : silentBuses)
                if (ch / 2 == bus)
                    return 0.0f;
            // Channel 29, for example, carries 30 / 64 for its first 100 samples.
            return i < 100 ? (float) (ch + 1) / 64.0f : 0.0f;
        });
    }

    // Writes the signal in two calls, as a render hands it over in blocks.
    void writeInTwoParts (RenderOutput& output, juce::AudioBuffer<float>& signal)
    {
        // Both halves are views into the same data, so the output must carry its state over from
        // one write to the next.
        const auto half = signal.getNumSamples() / 2;
        ASSERT_TRUE (output.write (juce::AudioBuffer<float> (signal.getArrayOfWritePointers(), numChannels, 0, half)));
        ASSERT_TRUE (output.write (juce::AudioBuffer<float> (signal.getArrayOfWritePointers(), numChannels, half,
                                                             signal.getNumSamples() - half)));
    }
}

TEST (RenderOutput, MixSumsTheLeftAndTheRightChannelsOfAllBuses)
{
    TempFolder temp;
    auto signal = busSignal (300);

    struct Case { const char* name; const char* file; bool floatSamples; int bits; bool isFloat; float tolerance; };
    const Case cases[] {
        { "24-bit WAV", "mix.wav", false, 24, false, 1.0e-6f },
        { "float WAV", "mix-float.wav", true, 32, true, 0.0f },
        { "FLAC", "mix.flac", false, 24, false, 1.0e-6f },
    };

    for (const auto& c : cases)
    {
        // The options are the sample rate and whether samples are written as float.
        RenderOutput output ({ rate, c.floatSamples });
        juce::String error;
        // false asks for the stereo mix rather than all channels.
        ASSERT_TRUE (output.openMix (temp / c.file, false, numChannels, error)) << error;
        writeInTwoParts (output, signal);
        ASSERT_TRUE (output.commit (error)) << error;

        const auto read = readAudioFile (temp / c.file);
        ASSERT_EQ (read.audio.getNumChannels(), 2) << c.name;
        ASSERT_EQ (read.audio.getNumSamples(), 300) << c.name;
        EXPECT_EQ (read.sampleRate, rate) << c.name;
        EXPECT_EQ (read.bitsPerSample, c.bits) << c.name;
        EXPECT_EQ (read.floatingPoint, c.isFloat) << c.name;

        // Left: channels 0, 2, ..., 30 -> (1 + 3 + ... + 31) / 64 = 256 / 64 = 4; right: 272 / 64.
        EXPECT_NEAR (read.audio.getSample (0, 50), c.isFloat ? 4.0f : 1.0f, c.tolerance) << c.name << ": integers clip";
        EXPECT_NEAR (read.audio.getSample (1, 50), c.isFloat ? 4.25f : 1.0f, c.tolerance) << c.name;
        EXPECT_EQ (read.audio.getSample (0, 200), 0.0f) << c.name;
        // The reported peak is the sum before clipping, 4.25 on the right, even when the file
        // clipped.
        EXPECT_FLOAT_EQ (output.getMixPeak(), 4.25f) << c.name;
        ASSERT_EQ (output.getWrittenFiles().size(), 1) << c.name;
        EXPECT_EQ (output.getWrittenFiles()[0], temp / c.file) << c.name;
    }
}

TEST (RenderOutput, MultichannelKeepsEveryChannelInOrder)
{
    TempFolder temp;
    auto signal = busSignal (300);

    RenderOutput output ({ rate, true });
    juce::String error;
    // true keeps all 32 channels in one file.
    ASSERT_TRUE (output.openMix (temp / "all.wav", true, numChannels, error)) << error;
    writeInTwoParts (output, signal);
    ASSERT_TRUE (output.commit (error)) << error;

    const auto read = readAudioFile (temp / "all.wav");
    ASSERT_EQ (read.audio.getNumChannels(), numChannels);
    for (int ch = 0; ch < numChannels; ++ch)
        EXPECT_EQ (read.audio.getSample (ch, 10), (float) (ch + 1) / 64.0f) << ch;
}

TEST (RenderOutput, StemsOnlyForBusesThatCarrySound)
{
    TempFolder temp;
    // Stem names count from one, so buses 0 and 14 become output-01 and output-15.
    auto signal = busSignal (300, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15 }); // buses 0 and 14 sound
    // Two folder levels that do not exist yet; opening the stems has to create them.
    const auto stems = (temp / "stems").getChildFile ("deeper");

    RenderOutput output ({ rate, true });
    juce::String error;
    ASSERT_TRUE (output.openStems (stems, ".wav", numChannels, error)) << error;
    writeInTwoParts (output, signal);
    ASSERT_TRUE (output.commit (error)) << error;

    juce::Array<juce::File> expected;
    expected.add (stems.getChildFile ("output-01.wav"), stems.getChildFile ("output-15.wav"));
    EXPECT_EQ (output.getWrittenFiles(), expected);
    EXPECT_EQ (stems.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2)
        << "no silent stems and no temporary files left";

    const auto bus14 = readAudioFile (stems.getChildFile ("output-15.wav"));
    ASSERT_EQ (bus14.audio.getNumChannels(), 2);
    // Bus 14 is channels 28 and 29, carrying 29 / 64 and 30 / 64.
    EXPECT_EQ (bus14.audio.getSample (0, 0), 29.0f / 64.0f);
    EXPECT_EQ (bus14.audio.getSample (1, 0), 30.0f / 64.0f);
}

TEST (RenderOutput, NothingAppearsWithoutCommitAndAnOldFileSurvives)
{
    TempFolder temp;
    const auto target = temp / "out.wav";
    // An older file at the target, which must survive an uncommitted render.
    target.replaceWithText ("an older render");

    auto signal = busSignal (300);
    {
        // The output is destroyed at the end of this scope without a commit.
        RenderOutput output ({ rate, false });
        juce::String error;
        ASSERT_TRUE (output.openMix (target, false, numChannels, error)) << error;
        ASSERT_TRUE (output.openStems (temp / "stems", ".flac", numChannels, error)) << error;
        writeInTwoParts (output, signal);
        // While open, the written data sits in temporary files next to the targets.
        EXPECT_FALSE (hiddenOrTemporaryFiles (temp.folder).isEmpty()) << "work in progress sits in temporary files";
    }

    // Without commit the old file keeps its content, the temporary files are gone and no stem
    // appears.
    EXPECT_EQ (target.loadFileAsString(), "an older render");
    EXPECT_TRUE (hiddenOrTemporaryFiles (temp.folder).isEmpty());
    EXPECT_EQ ((temp / "stems").getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (RenderOutput, AFullDiskFailsTheRenderAndLeavesTheOldFile)
{
    // Whether the disk fills while samples are written or while the files are finished, the
    // render fails with the file's name and the older file stays as it was.
    for (const auto& extension : { ".wav", ".flac" })
    {
        TempFolder temp;
        const auto target = temp / (juce::String ("out") + extension);
        target.replaceWithText ("an older render");

        juce::Random random (5);
        // Only the first two channels carry noise; 40000 stereo frames at 3 bytes a sample are
        // 240000 bytes, far past the 32 KiB limit.
        const auto signal = makeBuffer (numChannels, 40000, [&] (int ch, int) { return ch < 2 ? random.nextFloat() - 0.5f : 0.0f; });
        juce::String error;
        bool failed = false;

        {
            // Caps the size of files written in this scope at 32 KiB, so writing fails partway
            // through.
            ScopedFileSizeLimit limit (32 * 1024);
            RenderOutput output ({ rate, false });
            ASSERT_TRUE (output.openMix (target, false, numChannels, error)) << error;

            // Stops at the first failed write; depending on buffering, the failure may instead
            // come at commit.
            for (int start = 0; start < signal.getNumSamples() && ! failed; start += 512)
                failed = ! output.write (juce::AudioBuffer<float> (const_cast<float* const*> (signal.getArrayOfReadPointers()),
                                                                   numChannels, start, 512));
            if (failed)
                error = output.getWriteError();
            else
                failed = ! output.commit (error);
        }

        EXPECT_TRUE (failed) << extension;
        // The error must name the target file.
        EXPECT_TRUE (error.contains (target.getFullPathName())) << error;
        EXPECT_EQ (target.loadFileAsString(), "an older render") << extension;
        EXPECT_TRUE (hiddenOrTemporaryFiles (temp.folder).isEmpty()) << extension;
    }
}

TEST (RenderOutput, RefusesTargetsItCannotWriteAtOnce)
{
    TempFolder temp;
    (temp / "a-folder.wav").createDirectory();
    (temp / "a-file").replaceWithText ("x");

    struct Case { const char* name; juce::File mix, stems; const char* errorPart; };
    const Case cases[] {
        { "mix target is a folder", temp / "a-folder.wav", {}, "it is a folder" },
        { "mix folder missing", (temp / "missing").getChildFile ("out.wav"), {}, "no such folder" },
        { "mix folder is a file", (temp / "a-file").getChildFile ("out.wav"), {}, "no such folder" },
        { "no files can be made there", juce::File ("/proc/batterix-render-test.wav"), {}, "cannot write" },
        { "stems folder is a file", {}, temp / "a-file", "it is a file" },
        { "stems folder cannot be made", {}, juce::File ("/proc/batterix-stems"), "cannot create" },
    };

    for (const auto& c : cases)
    {
        RenderOutput output ({ rate, false });
        juce::String error;
        // A case with a mix target opens the mix; the others open stems.
        const bool ok = c.mix != juce::File() ? output.openMix (c.mix, false, numChannels, error)
                                              : output.openStems (c.stems, ".wav", numChannels, error);
        EXPECT_FALSE (ok) << c.name;
        EXPECT_TRUE (error.contains (c.errorPart)) << c.name << ": " << error;
        // Each error must be a single line.
        EXPECT_FALSE (error.containsAnyOf ("\r\n")) << c.name;
    }

    EXPECT_TRUE (hiddenOrTemporaryFiles (temp.folder).isEmpty());
}

TEST (RenderOutput, IntegerFilesHoldWhatJucesOwnWriterWrites)
{
    // Full scale and past it, the steps next to them, values that round to a tie, silence of
    // both signs and ordinary levels, at different offsets per channel.
    const float edges[] = { -2.0f, -1.0f, std::nextafter (-1.0f, 0.0f), -0.5f, -0.0f, 0.0f, 1.0e-10f,
                            0.5f / 2147483647.0f, 1.5f / 2147483647.0f, 0.25f, std::nextafter (1.0f, 0.0f), 1.0f, 3.0f };
    // 13 edge values, reached at different offsets on each channel.
    constexpr int numEdges = (int) (sizeof (edges) / sizeof (edges[0]));

    struct Case
    {
        const char* extension;
        bool multichannel; // otherwise the mix, with sound on bus 1 only: the mix is bus 1
    };

    for (const auto& c : { Case { ".wav", true }, Case { ".wav", false }, Case { ".flac", false } })
    {
        juce::Random random (17);
        // 5001 frames, an odd length.
        const auto signal = makeBuffer (numChannels, 5001, [&] (int ch, int i)
        {
            if (! c.multichannel && ch >= 2)
                return 0.0f;
            // Every third sample is an edge value; the others are random in [-1.2, 1.2), so some
            // of them clip.
            return (i + ch) % 3 == 0 ? edges[(i + ch) % numEdges] : random.nextFloat() * 2.4f - 1.2f;
        });
        // The mix file has two channels and the multichannel file 32.
        const auto fileChannels = c.multichannel ? numChannels : 2;

        TempFolder temp;
        const auto ours = temp / (juce::String ("ours") + c.extension);
        const auto theirs = temp / (juce::String ("theirs") + c.extension);
        juce::String error;

        {
            RenderOutput output ({ rate, false });
            ASSERT_TRUE (output.openMix (ours, c.multichannel, numChannels, error)) << error;

            // In pieces of uneven sizes, some longer than the writer's own buffer.
            for (int start = 0, piece = 1; start < signal.getNumSamples(); start += piece, piece = piece * 7 + 3)
            {
                // Pieces grow as 1, 10, 73, 514 and 3601 samples, reaching 4199 in all; the next
                // piece, 25210, is cut to the 802 samples that remain.
                const auto length = juce::jmin (piece, signal.getNumSamples() - start);
                ASSERT_TRUE (output.write (juce::AudioBuffer<float> (const_cast<float* const*> (signal.getArrayOfReadPointers()),
                                                                     numChannels, start, length)));
            }

            ASSERT_TRUE (output.commit (error)) << error;
        }

        {
            juce::WavAudioFormat wav;
            juce::FlacAudioFormat flac;
            // Chooses JUCE's writer by the case's extension.
            juce::AudioFormat& format = juce::String (c.extension) == ".flac" ? static_cast<juce::AudioFormat&> (flac) : wav;
            auto stream = std::make_unique<juce::FileOutputStream> (theirs);
            // 24 bits, no metadata, quality 0.
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) fileChannels, 24, {}, 0));
            ASSERT_NE (writer, nullptr);
            // On success JUCE's writer owns the stream, so the unique_ptr lets go of it.
            stream.release();
            // Only the file's channels are passed; for the mix these are channels 0 and 1, since
            // every other bus is silent.
            const juce::AudioBuffer<float> written (const_cast<float* const*> (signal.getArrayOfReadPointers()), fileChannels,
                                                    signal.getNumSamples());
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (written, 0, written.getNumSamples()));
        }

        juce::MemoryBlock a, b;
        ASSERT_TRUE (ours.loadFileAsData (a));
        ASSERT_TRUE (theirs.loadFileAsData (b));
        // The two files must match byte for byte.
        EXPECT_TRUE (a == b) << c.extension << (c.multichannel ? " multichannel" : " mix");
    }
}

TEST (Wav24Writer, AnOddLengthOfDataIsPaddedAsJucePadsIt)
{
    // Mono, 3 bytes a frame: an odd number of frames leaves the data chunk odd.
    const auto signal = makeBuffer (1, 333, [] (int, int i) { return (float) std::sin (i * 0.1) * 0.9f; });
    TempFolder temp;
    const auto ours = temp / "ours.wav", theirs = temp / "theirs.wav";

    {
        Wav24Writer writer (std::make_unique<juce::FileOutputStream> (ours), rate, 1);
        ASSERT_TRUE (writer.write (signal.getArrayOfReadPointers(), signal.getNumSamples()));
        ASSERT_TRUE (writer.finish());
    }

    {
        juce::WavAudioFormat wav;
        // JUCE's writer takes ownership of the raw stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (theirs), rate, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
    }

    juce::MemoryBlock a, b;
    ASSERT_TRUE (ours.loadFileAsData (a));
    ASSERT_TRUE (theirs.loadFileAsData (b));
    // The data is padded so that the whole file has an even size.
    EXPECT_EQ (a.getSize() % 2, 0u);
    EXPECT_TRUE (a == b);
}

TEST (Wav24Writer, HeadersPastFourGigabytesAreRF64AndReadBack)
{
    // Writing 4 GB is no unit test: the header alone goes to JUCE's reader, which takes
    // the sizes from it (its data is not there to read).
    struct Case { int channels; juce::uint64 dataBytes; const char* riff; };

    // 6000 bytes stay RIFF; 4.8e9 bytes, stereo or 32 channels, are past 4 GiB (4294967296 bytes)
    // and become RF64.
    for (const auto& c : { Case { 2, 6ull * 1000, "RIFF" }, Case { 2, 6ull * 800000000, "RF64" }, Case { 32, 96ull * 50000000, "RF64" } })
    {
        const auto header = Wav24Writer::header (48000.0, c.channels, c.dataBytes);
        // The header is 104 bytes in both forms.
        ASSERT_EQ (header.getSize(), 104u);
        EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (header.getData()), 4), c.riff);

        juce::WavAudioFormat wav;
        // The reader owns the memory stream, which holds only the header, so its length comes from
        // the header's sizes.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (header, true), true));
        ASSERT_NE (reader, nullptr) << c.riff;
        EXPECT_EQ (reader->numChannels, (unsigned int) c.channels);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_FALSE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        // Frames are bytes over 3 × channels: 6000 / 6 = 1000, 4.8e9 / 6 = 8e8, 4.8e9 / 96 = 5e7.
        EXPECT_EQ ((juce::uint64) reader->lengthInSamples, c.dataBytes / (juce::uint64) (3 * c.channels)) << c.riff;
    }
}
