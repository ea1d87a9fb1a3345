/*
 * Tests Waveform, which summarises audio as per-channel min/max level points of
 * samplesPerLevelPoint samples each. It fills them from a reader in the background or from blocks
 * handed in, keeps them in an AudioThumbnailCache by hash code, writes and reads them with saveTo
 * and loadFrom, and draws them per pixel column. The fixture writes WAV files into a temporary
 * folder, and summarise runs the message loop until the summary's hash turns up in the cache.
 * Stored decodes saveTo's bytes itself, so the tests check the stream layout and the quantised
 * levels directly, while the drawing tests inspect pixel alpha in transparent images. Custom
 * source, reader and stream types count opens, hold the reading thread at a chosen sample, or
 * report when a stream is destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "engine/Waveform.h"
#include "support/TestSupport.h"

#include <thread>

namespace
{
    using testing_support::TempFolder;
    using LevelPoint = Waveform::levelPoint;

    // Rate of every written file; the stored summary carries it as an int.
    constexpr double fileRate = 44100.0;
    // Samples per summary point; the stream tests expect 512.
    constexpr int spp = Waveform::samplesPerLevelPoint;

    // Full-scale square that changes sign every 8 samples, so every 512-sample point sees both +1
    // and -1.
    float squareWave (int, int i) { return (i / 8) % 2 == 0 ? 1.0f : -1.0f; }
    float silence (int, int) { return 0.0f; }

    // A summary as saveTo writes it.
    struct Stored
    {
        // The raw stream, kept so tests can compare whole summaries byte for byte.
        juce::MemoryBlock bytes;
        // Header fields in stream order: samples per point, total and finished sample counts as
        // 64-bit values, point count, channel count and rate.
        int samplesPerPoint = 0, numPoints = 0, numChannels = 0, rate = 0;
        juce::int64 total = 0, finished = 0;
        // Points per channel, taken apart from the payload, which stores each point for all
        // channels before moving on to the next point.
        std::vector<std::vector<LevelPoint>> channels;

        // Counts the points of one channel that hold data, which tells summarised points apart
        // from the empty trailing one.
        int pointsWithData (int channel) const
        {
            return (int) std::count_if (channels[(size_t) channel].begin(), channels[(size_t) channel].end(),
                                        [] (const LevelPoint& p) { return p.hasData(); });
        }
    };

    // Writes the waveform with saveTo and parses the bytes back field by field. The inner scope
    // ends the output stream before the block is read.
    Stored stored (const Waveform& waveform)
    {
        Stored s;
        {
            juce::MemoryOutputStream out (s.bytes, false);
            waveform.saveTo (out);
        }
        juce::MemoryInputStream in (s.bytes, false);
        // Skips the 4-byte magic; only the stream-format test checks its value.
        in.skipNextBytes (4);
        s.samplesPerPoint = in.readInt();
        s.total = in.readInt64();
        s.finished = in.readInt64();
        s.numPoints = in.readInt();
        s.numChannels = in.readInt();
        s.rate = in.readInt();
        // Skips the 16 reserved bytes, which ends the 52-byte header.
        in.skipNextBytes (16);
        s.channels.resize ((size_t) s.numChannels);

        // Each point stores a signed min byte and then a max byte for channel 0, then the same for
        // channel 1.
        for (int i = 0; i < s.numPoints; ++i)
            for (auto& channel : s.channels)
                channel.push_back ({ (juce::int8) in.readByte(), (juce::int8) in.readByte() });

        return s;
    }

    // An image with the waveform drawn in opaque white on transparency.
    juce::Image drawn (int width, int height, const std::function<void (juce::Graphics&)>& draw)
    {
        // Cleared ARGB image, so any alpha above zero comes from the drawing.
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        draw (g);
        return image;
    }

    // Draws every channel over the whole length into area, passing 1.0f as the last argument.
    juce::Image drawnChannels (Waveform& waveform, juce::Rectangle<int> area, int width, int height)
    {
        return drawn (width, height, [&] (juce::Graphics& g)
                      { waveform.drawChannels (g, area, 0.0, waveform.getTotalLength(), 1.0f); });
    }

    int alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }

    // Rows of column x whose alpha is at least the threshold.
    std::vector<int> paintedRows (const juce::Image& image, int x, int threshold = 1)
    {
        // A threshold of 200, as the tests use it, ignores faint edge pixels and keeps the solid
        // body of the drawing.
        std::vector<int> rows;
        for (int y = 0; y < image.getHeight(); ++y)
            if (alphaAt (image, x, y) >= threshold)
                rows.push_back (y);
        return rows;
    }

    bool columnIsEmpty (const juce::Image& image, int x) { return paintedRows (image, x).empty(); }

    // Compares pixel by pixel over a's size; b must be at least as large.
    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    // Counts this process's open descriptors by listing /proc/self/fd, so it needs a system that
    // provides that directory. The count shows that each reader closed its file.
    int openFileDescriptors()
    {
        return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    }

    // A file source that counts how often it is opened.
    struct CountingSource final : public juce::InputSource
    {
        // Wraps a FileInputSource and bumps the shared counter only in createInputStream, so a
        // count of zero means the waveform never opened the file itself.
        CountingSource (const juce::File& f, std::atomic<int>& opens) : file (f, false), openCount (opens) {}
        juce::InputStream* createInputStream() override { ++openCount; return file.createInputStream(); }
        juce::InputStream* createInputStreamFor (const juce::String& path) override { return file.createInputStreamFor (path); }
        // Same hash as a plain FileInputSource for the file, so a waveform using this source finds
        // summaries cached under that file.
        juce::int64 hashCode() const override { return file.hashCode(); }

        juce::FileInputSource file;
        // Held by reference, so the counter must outlive the source.
        std::atomic<int>& openCount;
    };

    // A reader of computed audio; it can hold the reading thread at a chosen sample.
    struct GeneratedReader final : public juce::AudioFormatReader
    {
        // A float reader with no input stream that reports the given channel count, length and
        // rate.
        GeneratedReader (int channels, juce::int64 length, double rate, std::function<float (int, juce::int64)> gen)
            : juce::AudioFormatReader (nullptr, "Generated"), generator (std::move (gen))
        {
            numChannels = (unsigned int) channels;
            lengthInSamples = length;
            sampleRate = rate;
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            // A read that starts at or past holdAt sets held and blocks until release is signalled
            // or 10 seconds pass, which pauses the reading thread mid-summary.
            if (startSampleInFile >= holdAt)
            {
                held = true;
                release.wait (10000);
            }

            // Samples past the reported length are written as zero, and null channel pointers are
            // skipped.
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (auto* d = reinterpret_cast<float*> (dest[ch]))
                    for (int i = 0; i < numSamples; ++i)
                    {
                        const auto s = startSampleInFile + i;
                        d[startOffsetInDestBuffer + i] = s < lengthInSamples ? generator (ch, s) : 0.0f;
                    }

            return true;
        }

        std::function<float (int, juce::int64)> generator;
        // The default maximum means reads are never held.
        std::atomic<juce::int64> holdAt { std::numeric_limits<juce::int64>::max() };
        std::atomic<bool> held { false };
        // Manual reset, so once release is signalled, every later read passes straight through.
        juce::WaitableEvent release { true };
    };

    struct MessageThreadListener final : public juce::ChangeListener
    {
        // Counts callbacks, and separately those arriving off the message thread; the tests expect
        // the second count to stay at zero.
        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            ++calls;
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++callsOffMessageThread;
        }

        int calls = 0, callsOffMessageThread = 0;
    };

    class WaveformTest : public ::testing::Test
    {
    protected:
        // Registers the basic formats so waveforms can read the WAV files written below.
        WaveformTest() { formats.registerBasicFormats(); }

        juce::File writeFile (const juce::String& name, int channels, int samples,
                              const std::function<float (int, int)>& generator, double rate = fileRate)
        {
            const auto file = temp / name;
            testing_support::writeWav (file, testing_support::makeBuffer (channels, samples, generator), rate);
            return file;
        }

        // Probes the cache through a fresh Waveform, so it finds only summaries that the cache
        // itself stores under the hash.
        bool isInCache (juce::int64 hash)
        {
            Waveform probe (formats, cache);
            return cache.loadThumb (probe, hash);
        }

        // Summarises the file to the end, as the sampler sound starts it.
        void summarise (Waveform& waveform, const juce::File& file)
        {
            // Clears first, so the summary starts empty. The wait allows up to 20 seconds for the
            // file to be summarised and cached.
            waveform.clear();
            ASSERT_TRUE (waveform.setSource (new juce::FileInputSource (file, false)));
            ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return isInCache (waveform.getHashCode()); }, 20000));
        }

        TempFolder temp;
        juce::AudioFormatManager formats;
        // Holds up to 16 summaries. Every waveform in a test shares it, which is how a second
        // waveform finds the summary of a first.
        juce::AudioThumbnailCache cache { 16 };
    };
}

//==============================================================================
TEST_F (WaveformTest, QuantisesEachPointSoThatMinIsBelowMax)
{
    // Each case gives every full point the same level, so all three full points must quantise
    // alike.
    struct Case { const char* name; std::function<float (int, int)> generator; LevelPoint expected; };
    // Levels map to -127..127 and min always stays below max: silence becomes 0 and 1, a constant
    // +1 lowers min to 126, a constant -1 raises max to -126, and +0.5 gives 64 and 65.
    const Case cases[] = {
        { "silence", silence, { 0, 1 } },
        { "full-scale square", squareWave, { -127, 127 } },
        { "DC at +1 lowers min", [] (int, int) { return 1.0f; }, { 126, 127 } },
        { "DC at -1 raises max", [] (int, int) { return -1.0f; }, { -127, -126 } },
        { "DC at +0.5", [] (int, int) { return 0.5f; }, { 64, 65 } },
        { "ramp in one point", [] (int, int i) { return (float) (i % spp) / (float) spp * 2.0f - 1.0f; }, { -127, 127 } },
    };

    // 3 × 512 + 100 = 1636 samples: four points, the last of them partial.
    const int length = 3 * spp + 100;

    for (const auto& c : cases)
    {
        Waveform waveform (formats, cache);
        summarise (waveform, writeFile (juce::String (c.name) + ".wav", 2, length, c.generator));
        const auto s = stored (waveform);

        EXPECT_EQ (s.samplesPerPoint, 512) << c.name;
        EXPECT_EQ (s.total, length) << c.name;
        // finished counts only whole points: 1536 of the 1636 samples.
        EXPECT_EQ (s.finished, 3 * spp) << c.name << ": the last, partial point is not summarised";
        EXPECT_EQ (s.numChannels, 2) << c.name;
        EXPECT_EQ (s.rate, 44100) << c.name;
        ASSERT_EQ (s.numPoints, 4) << c.name << ": 1 + length / 512 points";
        EXPECT_TRUE (waveform.isFullyLoaded()) << c.name;

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ (s.channels[(size_t) ch][(size_t) i].min, c.expected.min) << c.name << " point " << i;
                EXPECT_EQ (s.channels[(size_t) ch][(size_t) i].max, c.expected.max) << c.name << " point " << i;
            }
            // The partial fourth point has no data in the stored summary.
            EXPECT_FALSE (s.channels[(size_t) ch][3].hasData()) << c.name;
        }
    }
}

TEST_F (WaveformTest, AThousandSampleFileHasOnePointAndShowsItsTailOnlyWhenZoomedIn)
{
    // Samples 0..511 silent, 512..999 full scale: the tail is not in the summary.
    Waveform waveform (formats, cache);
    // Only samples 0..511 form a whole point, so the stored min and max are those of silence.
    summarise (waveform, writeFile ("short.wav", 1, 1000, [] (int ch, int i) { return i < spp ? 0.0f : squareWave (ch, i); }));

    const auto s = stored (waveform);
    EXPECT_EQ (s.pointsWithData (0), 1);
    EXPECT_EQ (s.channels[0][0].min, 0);
    EXPECT_EQ (s.channels[0][0].max, 1);
    EXPECT_EQ (s.finished, 512);
    EXPECT_TRUE (waveform.isFullyLoaded());
    // The length still covers all 1000 samples, not just the summarised 512.
    EXPECT_DOUBLE_EQ (waveform.getTotalLength(), 1000.0 / fileRate);

    // One pixel for all 1000 samples: drawn from the summary, a thin line at the centre.
    const auto zoomedOut = drawnChannels (waveform, { 0, 0, 1, 101 }, 1, 101);
    // Alpha of 200 or more appears only within rows 48..52, around the centre of the 101-row
    // image.
    const auto outRows = paintedRows (zoomedOut, 0, 200);
    ASSERT_FALSE (outRows.empty());
    EXPECT_GE (outRows.front(), 48);
    EXPECT_LE (outRows.back(), 52);

    // 100 pixels of 10 samples: read from the file, the second half is full scale.
    const auto zoomedIn = drawnChannels (waveform, { 0, 0, 100, 101 }, 100, 101);
    // At 10 samples per column, columns 5, 30 and 45 cover samples below 460, which are silent,
    // while columns 60, 80 and 95 start at sample 600, inside the square.
    for (int x : { 5, 30, 45 })
        EXPECT_LE (paintedRows (zoomedIn, x, 200).size(), 5u) << "silent column " << x;
    for (int x : { 60, 80, 95 })
        EXPECT_GE (paintedRows (zoomedIn, x, 200).size(), 99u) << "full-scale column " << x;
}

TEST_F (WaveformTest, StreamFormatFieldsAndAByteIdenticalRoundTrip)
{
    // Left silent, right full scale; the rate is stored truncated.
    Waveform original (formats, cache);
    // Five full points at 22050.75 Hz, handed in directly with hash 1234.
    original.setReader (new GeneratedReader (2, 5 * spp, 22050.75,
                                             [] (int ch, juce::int64 i) { return ch == 0 ? 0.0f : squareWave (0, (int) i); }),
                        1234);
    // The summary is complete once hash 1234 appears in the cache.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return isInCache (1234); }));

    const auto s = stored (original);
    const auto* bytes = static_cast<const juce::uint8*> (s.bytes.getData());
    // 52 header bytes plus 6 points (1 + 2560 / 512) of 2 channels at 2 bytes each: 76 bytes.
    ASSERT_EQ (s.bytes.getSize(), 52u + 2u * 6u * 2u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "jatm");
    // Header integers are little-endian: 512 samples per point, total and finished both 2560, 6
    // points, 2 channels and the rate 22050.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), 512u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (bytes + 8), (juce::uint64) (5 * spp));
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (bytes + 16), (juce::uint64) (5 * spp));
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 24), 6u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 28), 2u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 32), 22050u);
    for (int i = 36; i < 52; ++i)
        EXPECT_EQ (bytes[i], 0) << "reserved byte " << i;

    // Point by point, channel by channel, min before max.
    const juce::uint8 firstPoint[] = { 0, 1, (juce::uint8) -127, 127 };
    // First point: the silent left channel as 0 and 1, then the full-scale right as -127 and 127.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (bytes[52 + i], firstPoint[i]) << "payload byte " << i;
    // Bytes 72..75 hold the sixth point, which the five full points never fill, so they stay zero.
    for (int i = 52 + 5 * 4; i < 52 + 6 * 4; ++i)
        EXPECT_EQ (bytes[i], 0) << "the unfilled last point";

    Waveform copy (formats, cache);
    juce::MemoryInputStream in (s.bytes, false);
    // The loaded copy saves an identical stream, reports itself complete, and takes its length
    // from the truncated rate: 2560 / 22050 seconds.
    ASSERT_TRUE (copy.loadFrom (in));
    EXPECT_EQ (stored (copy).bytes, s.bytes);
    EXPECT_TRUE (copy.isFullyLoaded());
    EXPECT_EQ (copy.getNumChannels(), 2);
    EXPECT_DOUBLE_EQ (copy.getTotalLength(), 5.0 * spp / 22050.0);

    // Three pixels of about 1.7 points each: drawn from the summary in both.
    const juce::Rectangle<int> area (0, 0, 3, 64);
    const auto originalImage = drawnChannels (original, area, 3, 64);
    EXPECT_FALSE (columnIsEmpty (originalImage, 1));
    // Identical drawings show that the loaded summary matches the original in use, not only in its
    // bytes.
    EXPECT_TRUE (sameImages (originalImage, drawnChannels (copy, area, 3, 64)));
}

TEST_F (WaveformTest, LoadFromTakesOnlyACompleteSummaryAndOtherwiseChangesNothing)
{
    Waveform waveform (formats, cache);
    summarise (waveform, writeFile ("kept.wav", 2, 4 * spp, squareWave));
    // The summary that every rejected stream must leave untouched.
    const auto before = stored (waveform).bytes;

    // Builds a header from the given fields, with total and finished set to points × 512 and the
    // rate to 48000, followed by payloadBytes bytes of value 7.
    auto withHeader = [] (int samplesPerPoint, int points, int channels, int payloadBytes)
    {
        juce::MemoryOutputStream out;
        out.write ("jatm", 4);
        out.writeInt (samplesPerPoint);
        out.writeInt64 ((juce::int64) points * 512);
        out.writeInt64 ((juce::int64) points * 512);
        out.writeInt (points);
        out.writeInt (channels);
        out.writeInt (48000);
        out.writeRepeatedByte (0, 16);
        out.writeRepeatedByte (7, (size_t) payloadBytes);
        return out.getMemoryBlock();
    };

    // 3 points × 2 channels × 2 bytes = 12 payload bytes: the only complete stream here.
    const auto complete = withHeader (512, 3, 2, 12);

    struct Case { const char* name; juce::MemoryBlock data; };
    // Each case breaks one rule: a missing or wrong magic, a header under 52 bytes, a payload one
    // byte short, a resolution other than 512, a negative channel count, or a point count the
    // payload cannot hold.
    const Case cases[] = {
        { "no data", {} },
        { "a WAV file", juce::MemoryBlock ("RIFF\0\0\0\0WAVE", 12) },
        { "wrong magic", juce::MemoryBlock ("jatx\0\0\0\0\0\0\0\0\0\0\0\0", 16) },
        { "header cut short", juce::MemoryBlock (complete.getData(), 30) },
        { "points cut short", withHeader (512, 3, 2, 11) },
        { "another resolution", withHeader (256, 3, 2, 12) },
        { "negative channel count", withHeader (512, 3, -2, 12) },
        { "absurd point count", withHeader (512, 0x7fffffff, 2, 12) },
    };

    for (const auto& c : cases)
    {
        juce::MemoryInputStream in (c.data, false);
        EXPECT_FALSE (waveform.loadFrom (in)) << c.name;
        // A rejected stream changes neither the summary bytes nor the channel count.
        EXPECT_EQ (stored (waveform).bytes, before) << c.name;
        EXPECT_EQ (waveform.getNumChannels(), 2) << c.name;
    }

    juce::MemoryInputStream in (complete, false);
    // The complete stream is accepted although its rate and length differ from the file's, and it
    // replaces the summary byte for byte.
    EXPECT_TRUE (waveform.loadFrom (in));
    EXPECT_EQ (stored (waveform).bytes, complete);
}

TEST_F (WaveformTest, ASourceWithoutAReaderGivesAnEmptySummaryThatDrawsNothing)
{
    (temp / "notes.wav").replaceWithText ("not audio at all");
    const auto empty = writeFile ("empty.wav", 2, 0, silence);

    // Without a reader there are no channels; a zero-length file has them, but no points.
    struct Case { const char* name; juce::File file; float approximateMin; };
    // A missing file and a text file give no reader at all. The zero-length WAV has a reader but
    // no points, and its approximate minimum reads 1/128 instead of 0.
    const Case cases[] = {
        { "missing file", temp / "missing.wav", 0.0f },
        { "text named .wav", temp / "notes.wav", 0.0f },
        { "zero-length WAV", empty, 1.0f / 128 },
    };

    for (const auto& c : cases)
    {
        Waveform waveform (formats, cache);
        // setSource fails in all three cases and leaves the length, the progress and the
        // background client count at zero.
        EXPECT_FALSE (waveform.setSource (new juce::FileInputSource (c.file, false))) << c.name;
        EXPECT_EQ (waveform.getTotalLength(), 0.0) << c.name;
        EXPECT_EQ (waveform.getNumSamplesFinished(), 0) << c.name;
        EXPECT_EQ (cache.getTimeSliceThread().getNumClients(), 0) << c.name << ": nothing to read in the background";

        const auto image = drawnChannels (waveform, { 0, 0, 50, 40 }, 50, 40);
        for (int x = 0; x < 50; ++x)
            ASSERT_TRUE (columnIsEmpty (image, x)) << c.name;

        // Outputs start at -1, so the checks prove that getApproximateMinMax wrote both.
        float lo = -1.0f, hi = -1.0f;
        waveform.getApproximateMinMax (0.0, 1.0, 0, lo, hi);
        EXPECT_EQ (lo, c.approximateMin) << c.name;
        EXPECT_EQ (hi, 0.0f) << c.name;
        EXPECT_EQ (waveform.getApproximatePeak(), 0.0f) << c.name;
    }

    Waveform waveform (formats, cache);
    // A null source is refused and leaves the hash code at 0.
    EXPECT_FALSE (waveform.setSource (nullptr));
    EXPECT_EQ (waveform.getHashCode(), 0);
}

TEST_F (WaveformTest, ASecondSummaryOfTheSameFileComesFromTheCacheWithoutReading)
{
    // 300 full points plus 17 samples: a quarter-scale square on the left, silence on the right.
    const auto file = writeFile ("twice.wav", 2, 300 * spp + 17, [] (int ch, int i) { return ch == 0 ? squareWave (ch, i) * 0.25f : 0.0f; });

    Waveform first (formats, cache);
    summarise (first, file);
    const auto firstBytes = stored (first).bytes;

    // Opens of the file by either counting source below.
    std::atomic<int> opens { 0 };
    Waveform second (formats, cache);
    // The hash matches the first summary's, so the cache supplies it whole.
    EXPECT_TRUE (second.setSource (new CountingSource (file, opens)));
    EXPECT_TRUE (second.isFullyLoaded()) << "complete as soon as the source is set";
    EXPECT_EQ (stored (second).bytes, firstBytes);
    EXPECT_EQ (second.getHashCode(), first.getHashCode());

    // Reloading the same file onto the same waveform.
    first.clear();
    // clear empties the waveform, and setting the same file again takes the cached summary back.
    EXPECT_EQ (first.getTotalLength(), 0.0);
    EXPECT_TRUE (first.setSource (new CountingSource (file, opens)));
    EXPECT_EQ (stored (first).bytes, firstBytes);

    // At about one point per pixel the drawing needs no file reads, as the open count below
    // confirms.
    const auto image = drawnChannels (second, { 0, 0, 300, 80 }, 300, 80);
    EXPECT_FALSE (columnIsEmpty (image, 150));
    // Gives any background work 300 ms to open the file before checking that it never did.
    testing_support::runMessageLoopFor (300);
    EXPECT_EQ (opens.load(), 0) << "no reading at all";
}

// A pad hands its summary the sound's own reader, with the sample's file open. Once the
// summary is complete nothing reads it again: the reader goes, and with it the open
// file, whether the summary was read or taken whole from the cache.
TEST_F (WaveformTest, AReaderHandedInIsLetGoOnceItsSummaryIsComplete)
{
    const auto file = writeFile ("handed.wav", 1, 40 * spp, squareWave);

    // A file stream that sets a flag when destroyed, showing when the reader that owns it has been
    // deleted.
    struct WatchedStream final : juce::FileInputStream
    {
        WatchedStream (const juce::File& f, std::atomic<bool>& goneFlag) : juce::FileInputStream (f), gone (goneFlag) {}
        ~WatchedStream() override { gone = true; }
        std::atomic<bool>& gone;
    };

    const auto readerWatching = [&file] (std::atomic<bool>& gone)
    {
        // The reader takes the stream; true also deletes the stream if the reader cannot be made.
        return juce::WavAudioFormat().createReaderFor (new WatchedStream (file, gone), true);
    };

    std::atomic<bool> readGone { false };
    Waveform read (formats, cache);
    // Both waveforms use the same hash, so the second finds the first's summary in the cache.
    read.setReader (readerWatching (readGone), 0x5eed);

    // Polls for up to 5 seconds, without running the message loop, until the summary is complete
    // and the stream is gone.
    for (int i = 0; i < 500 && ! (read.isFullyLoaded() && readGone); ++i)
        juce::Thread::sleep (10);

    EXPECT_TRUE (read.isFullyLoaded());
    EXPECT_TRUE (readGone) << "read whole: the reader goes";

    std::atomic<bool> cachedGone { false };
    Waveform cached (formats, cache);
    // The summary is complete straight after setReader, and the handed-in reader is already
    // destroyed by then.
    cached.setReader (readerWatching (cachedGone), 0x5eed);
    EXPECT_TRUE (cached.isFullyLoaded()) << "taken whole from the cache";
    EXPECT_TRUE (cachedGone) << "and the reader it was handed goes at once";
}

TEST_F (WaveformTest, ApproximateLevelsAndPeak)
{
    // First second silent, second second a half-scale square on the left only.
    Waveform waveform (formats, cache);
    // Two seconds long; the left channel is a half-scale square only in the second second.
    summarise (waveform, writeFile ("halves.wav", 2, 2 * (int) fileRate,
                                    [] (int ch, int i) { return ch == 0 && i >= (int) fileRate ? squareWave (ch, i) * 0.5f : 0.0f; }));

    struct Case { const char* name; double start, end; int channel; float lo, hi; };
    // Ranges are in seconds. The half-scale square reads back as -64/128..64/128, silent ranges as
    // 0..1/128, a range past the end gives a min above its max, and a missing or negative channel
    // gives zeros.
    const Case cases[] = {
        { "whole file", 0.0, 2.0, 0, -64.0f / 128, 64.0f / 128 },
        { "silent part", 0.0, 0.9, 0, 0.0f, 1.0f / 128 },
        { "right channel", 0.0, 2.0, 1, 0.0f, 1.0f / 128 },
        { "past the end", 5.0, 6.0, 0, 1.0f / 128, 0.0f },
        { "no such channel", 0.0, 2.0, 2, 0.0f, 0.0f },
        { "negative channel", 0.0, 2.0, -1, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Outputs start at 9, so every case must write both.
        float lo = 9.0f, hi = 9.0f;
        waveform.getApproximateMinMax (c.start, c.end, c.channel, lo, hi);
        EXPECT_FLOAT_EQ (lo, c.lo) << c.name;
        EXPECT_FLOAT_EQ (hi, c.hi) << c.name;
    }

    // The peak divides by 127, so the same stored 64 gives 64/127 here.
    EXPECT_FLOAT_EQ (waveform.getApproximatePeak(), 64.0f / 127);
}

//==============================================================================
TEST_F (WaveformTest, SilenceDrawsAThinBarAndFlatOutlinesAtTheCentre)
{
    Waveform waveform (formats, cache);
    // 100 points of silence.
    summarise (waveform, writeFile ("silent.wav", 1, 100 * spp, silence));

    // Height 101: the centre line is at 50.5.
    const auto image = drawnChannels (waveform, { 0, 0, 200, 101 }, 200, 101);

    // Columns 2 to 198 keep clear of the edges. Each carries paint only within rows 48..52 and
    // full alpha on row 50.
    for (int x = 2; x < 199; ++x)
    {
        const auto rows = paintedRows (image, x);
        ASSERT_FALSE (rows.empty()) << "column " << x;
        EXPECT_GE (rows.front(), 48) << "column " << x;
        EXPECT_LE (rows.back(), 52) << "column " << x;
        EXPECT_EQ (alphaAt (image, x, 50), 255) << "column " << x;
    }
}

TEST_F (WaveformTest, MonoFillsTheAreaAndStereoSplitsItLowerStripTallerWhenOdd)
{
    // The area starts at row 10 of a 130-row image, so any paint outside rows 10..110 would be
    // spill.
    const juce::Rectangle<int> area (0, 10, 120, 101);
    const int width = 120, height = 130;

    Waveform mono (formats, cache);
    summarise (mono, writeFile ("mono.wav", 1, 200 * spp, squareWave));
    const auto monoImage = drawnChannels (mono, area, width, height);

    // A full-scale mono square fills rows 11..109 opaquely in each checked column and leaves rows
    // 7 and 113 clear.
    for (int x : { 10, 60, 110 })
    {
        for (int y = 11; y <= 109; ++y)
            ASSERT_EQ (alphaAt (monoImage, x, y), 255) << x << ", " << y;
        EXPECT_TRUE (alphaAt (monoImage, x, 7) == 0 && alphaAt (monoImage, x, 113) == 0) << "column " << x;
    }

    // Left full scale, right silent: strip 0 is rows 10..59, strip 1 rows 60..110.
    Waveform stereo (formats, cache);
    summarise (stereo, writeFile ("stereo.wav", 2, 200 * spp, [] (int ch, int i) { return ch == 0 ? squareWave (ch, i) : 0.0f; }));
    const auto stereoImage = drawnChannels (stereo, area, width, height);

    // Drawing each channel into its own strip must match drawChannels exactly: the 101 rows split
    // into 50 above and 51 below.
    const auto separately = drawn (width, height, [&] (juce::Graphics& g)
    {
        stereo.drawChannel (g, { 0, 10, 120, 50 }, 0.0, stereo.getTotalLength(), 0, 1.0f);
        stereo.drawChannel (g, { 0, 60, 120, 51 }, 0.0, stereo.getTotalLength(), 1, 1.0f);
    });
    EXPECT_TRUE (sameImages (stereoImage, separately));

    // The full-scale left channel fills rows 10..59, while the silent right shows only its centre
    // line near row 85, with nothing above it in the strip or below it.
    for (int x : { 10, 60, 110 })
    {
        for (int y = 10; y <= 59; ++y)
            ASSERT_EQ (alphaAt (stereoImage, x, y), 255) << x << ", " << y;
        for (int y = 62; y <= 82; ++y)
            ASSERT_EQ (alphaAt (stereoImage, x, y), 0) << x << ", " << y;
        EXPECT_EQ (alphaAt (stereoImage, x, 85), 255) << "centre of the lower strip, column " << x;
        for (int y = 89; y < height; ++y)
            ASSERT_EQ (alphaAt (stereoImage, x, y), 0) << x << ", " << y;
    }
}

TEST_F (WaveformTest, DrawsOnlyTheColumnsInsideTheClip)
{
    Waveform waveform (formats, cache);
    summarise (waveform, writeFile ("clipped.wav", 1, 200 * spp, squareWave));

    const auto image = drawn (200, 60, [&] (juce::Graphics& g)
    {
        // Only columns 100..159 lie inside the clip, so only they may carry paint.
        g.reduceClipRegion (100, 0, 60, 60);
        waveform.drawChannel (g, { 0, 0, 200, 60 }, 0.0, waveform.getTotalLength(), 0, 1.0f);
    });

    for (int x = 0; x < 200; ++x)
        EXPECT_EQ (columnIsEmpty (image, x), x < 100 || x >= 160) << "column " << x;

}

TEST_F (WaveformTest, DrawingGrowsAsTheSummaryIsReadAndChangesArriveOnTheMessageThread)
{
    // Three blocks of 256 points; the reader holds at the start of the second.
    const int length = 3 * Waveform::maxPointsPerBlock * spp;
    // The test keeps its raw pointer after handing the reader to setReader, so it can hold the
    // reader and later release it.
    auto* reader = new GeneratedReader (1, length, fileRate, [] (int, juce::int64 i) { return squareWave (0, (int) i); });
    // Reads stop at the start of the second block, after 256 points of 512 samples.
    reader->holdAt = Waveform::maxPointsPerBlock * spp;

    MessageThreadListener listener;
    Waveform waveform (formats, cache);
    waveform.addChangeListener (&listener);
    waveform.setReader (reader, 99);

    // Waits until the reader is blocked and at least one change has been broadcast, so the first
    // block is complete and drawable.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return reader->held.load() && listener.calls >= 1; }));
    // Exactly one block's samples are finished while the reader is held.
    EXPECT_EQ (waveform.getNumSamplesFinished(), Waveform::maxPointsPerBlock * spp);
    EXPECT_FALSE (waveform.isFullyLoaded());

    // 300 pixels over three blocks: the first 100 columns are read.
    const juce::Rectangle<int> area (0, 0, 300, 50);
    // 768 points over 300 columns is 100 columns per block, so column 98 is drawn and column 102
    // is not yet.
    const auto partial = drawnChannels (waveform, area, 300, 50);
    EXPECT_FALSE (columnIsEmpty (partial, 50));
    EXPECT_FALSE (columnIsEmpty (partial, 98));
    EXPECT_TRUE (columnIsEmpty (partial, 102));
    EXPECT_TRUE (columnIsEmpty (partial, 250));

    // Lets the reader go. Completion shows again as the hash in the cache, followed by 50 ms more
    // for pending change messages.
    reader->release.signal();
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return isInCache (99); }));
    testing_support::runMessageLoopFor (50);

    const auto complete = drawnChannels (waveform, area, 300, 50);
    for (int x = 2; x < 300; ++x)
        ASSERT_FALSE (columnIsEmpty (complete, x)) << "column " << x;

    // At least one more change arrives for the rest of the file, and none of them off the message
    // thread.
    EXPECT_GE (listener.calls, 2);
    EXPECT_EQ (listener.callsOffMessageThread, 0);
    waveform.removeChangeListener (&listener);
}

TEST_F (WaveformTest, BlocksHandedInBuildTheSameSummaryAsReading)
{
    // 40 full points plus 300 samples.
    const int length = 40 * spp + 300;
    const auto generator = [] (int ch, juce::int64 i) { return std::sin ((float) i * 0.001f * (float) (ch + 1)) * 0.8f; };

    Waveform read (formats, cache);
    read.setReader (new GeneratedReader (2, length, fileRate, generator), 7);
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return isInCache (7); }));

    // Uneven blocks that start and end inside points.
    juce::AudioBuffer<float> audio (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, generator (ch, i));

    Waveform handed (formats, cache);
    // reset gives the channel count, rate and length before any block arrives; addBlock's first
    // argument places the block in the sound.
    handed.reset (2, fileRate, length);
    // Block sizes 100, 227, 417 and so on grow by half plus 77, so block boundaries fall inside
    // points, and the last block is cut to the samples that remain.
    for (int start = 0, size = 100; start < length; start += size, size = size * 3 / 2 + 77)
        handed.addBlock (start, audio, start, juce::jmin (size, length - start));

    const auto a = stored (read), b = stored (handed);
    EXPECT_TRUE (handed.isFullyLoaded());
    // Only the 40 full points are compared, because reading leaves the partial last point empty.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length / spp; ++i)
        {
            EXPECT_EQ (a.channels[(size_t) ch][(size_t) i].min, b.channels[(size_t) ch][(size_t) i].min) << ch << ": " << i;
            EXPECT_EQ (a.channels[(size_t) ch][(size_t) i].max, b.channels[(size_t) ch][(size_t) i].max) << ch << ": " << i;
        }
    EXPECT_TRUE (b.channels[0][(size_t) (length / spp)].hasData()) << "blocks also summarise a partial last point";
}

//==============================================================================
TEST_F (WaveformTest, ClearingOrDestroyingWhileTheThreadIsMidFileIsSafe)
{
    // 20 blocks of reading per summary.
    const auto file = writeFile ("long.wav", 2, 20 * Waveform::maxPointsPerBlock * spp,
                                 [] (int ch, int i) { return std::sin ((float) i * 0.01f) * (ch == 0 ? 0.9f : 0.4f); });
    // Taken before any waveform opens the file, so the end can check that every reader closed it.
    const auto descriptorsBefore = openFileDescriptors();
    // Fixed seed, so the random delays repeat from run to run.
    juce::Random random (42);

    for (int round = 0; round < 150; ++round)
    {
        // Clearing the cache each round forces a fresh read instead of a cached summary.
        cache.clear();
        auto waveform = std::make_unique<Waveform> (formats, cache);
        MessageThreadListener listener;
        waveform->addChangeListener (&listener);
        ASSERT_TRUE (waveform->setSource (new juce::FileInputSource (file, false)));

        // One round in three waits until reading has started; the others sleep up to 4 ms, so
        // teardown lands at varying points of the read.
        if (round % 3 == 1)
            testing_support::runMessageLoopUntil ([&] { return waveform->getNumSamplesFinished() > 0; }, 2000);
        else
            std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (4000)));

        // Draw zoomed out and zoomed in while the thread reads: both locks are taken here.
        drawnChannels (*waveform, { 0, 0, 300, 40 }, 300, 40);
        // 0.1..0.11 seconds is 441 samples over 300 pixels, the zoomed-in drawing.
        drawn (300, 40, [&] (juce::Graphics& g) { waveform->drawChannels (g, { 0, 0, 300, 40 }, 0.1, 0.11, 1.0f); });

        // Three teardowns: destroying mid-read, clearing and then destroying, and replacing the
        // source and then destroying.
        switch (round % 3)
        {
            case 0:  waveform.reset(); break;
            case 1:  waveform->clear(); EXPECT_EQ (waveform->getTotalLength(), 0.0); waveform->removeChangeListener (&listener); waveform.reset(); break;
            default: waveform->setSource (new juce::FileInputSource (file, false)); waveform->removeChangeListener (&listener); waveform.reset(); break;
        }

        // Lets queued change messages run before checking which thread they arrived on.
        testing_support::runMessageLoopFor (1);
        EXPECT_EQ (listener.callsOffMessageThread, 0);
    }

    testing_support::runMessageLoopFor (50);
    // After a final 50 ms, no summary remains registered with the thread, and the descriptor count
    // is back where it started.
    EXPECT_EQ (cache.getTimeSliceThread().getNumClients(), 0);
    EXPECT_EQ (openFileDescriptors(), descriptorsBefore) << "every reader was closed";
}
