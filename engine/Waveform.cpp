/*
 * Builds and draws a coarse level summary of audio: for each channel, one signed-byte min/max pair
 * per fixed run of samples. The summary is filled in one of two ways. A LevelDataSource reads a
 * source on the thumbnail cache's time-slice thread and hands blocks to storePoints, or callers
 * push audio themselves through reset and addBlock. Summaries go to and come from the cache
 * through saveTo and loadFrom in a little-endian binary format. Drawing goes through LevelWindow,
 * which holds one point per pixel and is read from the source itself at close zoom and from the
 * summary otherwise. Waveform's lock guards the summary, and each source has its own lock for its
 * reader.
 */
#include "Waveform.h"

#include <cmath>
#include <limits>

namespace
{
    // Stream format of a stored summary (little-endian): magic, samples per point,
    // total samples, samples finished, points per channel, channels, sample rate,
    // reserved bytes, then the points, point by point, channel by channel.
    constexpr char streamMagic[] = { 'j', 'a', 't', 'm' };
    // The reserved bytes are written as zeros and skipped on reading.
    constexpr int streamReservedBytes = 16;
    // Four bytes of magic, then 4 + 8 + 8 + 4 + 4 + 4 bytes of fields, is 36; with the reserved
    // bytes the header is 52 bytes, of which 48 follow the magic.
    constexpr int streamHeaderBytes = 36 + streamReservedBytes;
    // More channels than any reader gives: a stored summary claiming more is not ours.
    constexpr int maxStoredChannels = 1024;
    // Reading in chunks grows the buffer only as bytes actually arrive, so a huge claimed size on
    // a stream of unknown length fails early instead of allocating it all up front.
    constexpr int streamReadChunkBytes = 65536;
    // Levels are stored as int8, from -128 to 127; a full-scale sample of 1.0 maps to 127.
    constexpr int lowestLevel = std::numeric_limits<juce::int8>::min();
    constexpr int highestLevel = std::numeric_limits<juce::int8>::max();
    constexpr float levelPointScale = (float) highestLevel;
    // Approximate values are divided by 128 rather than 127, so a stored 127 reads back as about
    // 0.992.
    constexpr float approximateLevelDivisor = 128.0f;
    // Bars reach this far past the level so that even a flat signal shows a line.
    constexpr float barOverhang = 0.3f;
    // A level point spans 256 steps of the full height of a channel's strip.
    constexpr float stepsPerStrip = 256.0f;

    juce::int64 roundToInt64 (double value) noexcept
    {
        // Rounds to the nearest integer under the current rounding mode, which by default sends
        // halves to the even neighbour.
        return (juce::int64) std::llrint (value);
    }

    // Reads exactly numBytes, or fails without trusting a size the stream cannot back.
    bool readExactly (juce::InputStream& input, juce::MemoryBlock& dest, juce::int64 numBytes)
    {
        // A negative count means the stream does not know its length; the size check is then
        // skipped and the read loop decides.
        const auto remaining = input.getNumBytesRemaining();

        if (remaining >= 0 && remaining < numBytes)
            return false;

        // The old contents are dropped, and the block is grown one chunk at a time.
        dest.reset();
        juce::int64 done = 0;

        while (done < numBytes)
        {
            const auto chunk = (int) juce::jmin ((juce::int64) streamReadChunkBytes, numBytes - done);
            dest.setSize ((size_t) (done + chunk));
            const auto got = input.read (static_cast<char*> (dest.getData()) + done, chunk);

            // A read giving nothing before numBytes arrived means the stream ended early; dest
            // then holds a partial read and the caller must not use it.
            if (got <= 0)
                return false;

            done += got;
        }

        dest.setSize ((size_t) done);
        return true;
    }
}

//==============================================================================
int Waveform::levelPoint::getPeak() const noexcept
{
    // The magnitude of the larger excursion, e.g. min -100 and max 60 give 100.
    return juce::jmax (std::abs ((int) min), std::abs ((int) max));
}

Waveform::levelPoint Waveform::levelPoint::fromRange (juce::Range<float> range) noexcept
{
    levelPoint p;
    // Values are clipped to the int8 range, e.g. a range of (-1.0, 0.25) becomes min -127 and max
    // 32, and anything beyond ±1 clips to the limits.
    p.min = (juce::int8) juce::jlimit (lowestLevel, highestLevel, juce::roundToInt (range.getStart() * levelPointScale));
    p.max = (juce::int8) juce::jlimit (lowestLevel, highestLevel, juce::roundToInt (range.getEnd() * levelPointScale));

    // When rounding makes both ends equal, one is moved by a step so the pair spans at least one
    // step: silence (0, 0) becomes (0, 1), and a flat 1.0 becomes (126, 127).
    if (p.min == p.max)
    {
        if (p.max == highestLevel)
            --p.min;
        else
            ++p.max;
    }

    return p;
}

//==============================================================================
// One channel of the summary: point k covers source samples 512 k to 512 k + 511.
struct Waveform::LevelChannel
{
    // ensureSize only ever grows the vector, so a channel never loses points that were already
    // written.
    explicit LevelChannel (int numPoints) { ensureSize (numPoints); }

    void ensureSize (int numPoints)
    {
        if ((int) points.size() < numPoints)
            points.resize ((size_t) numPoints);
    }

    int size() const noexcept { return (int) points.size(); }

    levelPoint get (int index) const noexcept
    {
        // An index outside the points gives a default-constructed point instead of reading out of
        // bounds.
        return juce::isPositiveAndBelow (index, size()) ? points[(size_t) index] : levelPoint {};
    }

    void write (const levelPoint* values, int firstPoint, int numPoints)
    {
        // The cached peak is marked stale, because the new values may exceed it.
        peak = -1;
        // Grows the channel when a block lands past its current end.
        ensureSize (firstPoint + numPoints);
        std::copy (values, values + numPoints, points.begin() + firstPoint);
    }

    // The smallest min and largest max of the points first..last (both included,
    // clipped to the points there are); (1, 0), no data, when none has data.
    levelPoint getMinMax (int first, int last) const noexcept
    {
        // When the clipped first lies after last, the loop is skipped and the no-data pair is
        // returned.
        first = juce::jmax (0, first);
        last = juce::jmin (last, size() - 1);

        // Starting inverted lets the first point with data replace both bounds.
        int lowest = highestLevel, highest = lowestLevel;

        for (auto i = first; i <= last; ++i)
        {
            const auto& p = points[(size_t) i];

            if (p.hasData())
            {
                lowest = juce::jmin (lowest, (int) p.min);
                highest = juce::jmax (highest, (int) p.max);
            }
        }

        // With no data point, lowest is still 127 and highest -128, so this strict test fails.
        if (lowest < highest)
            return { (juce::int8) lowest, (juce::int8) highest };

        return { 1, 0 };
    }

    int getPeak() noexcept
    {
        // A peak of -1 means stale; it is recomputed over all points on the next call only.
        if (peak < 0)
        {
            peak = 0;

            for (auto& p : points)
                peak = juce::jmax (peak, p.getPeak());
        }

        return peak;
    }

    std::vector<levelPoint> points;
    int peak = -1;
};

//==============================================================================
// The levels of the last drawn range, one point per pixel, so that repainting an
// unchanged view does not walk the summary again.
struct Waveform::LevelWindow
{
    // The channel list only grows, so it can hold more channels than are in use; each channel in
    // use is resized to the pixel count.
    void resize (int numChannels, int numPixels)
    {
        if ((int) channels.size() < numChannels)
            channels.resize ((size_t) numChannels);

        for (int ch = 0; ch < numChannels; ++ch)
            channels[(size_t) ch].resize ((size_t) numPixels);
    }

    int pixelsCached = 0;
    int channelsCached = 0;
    double cachedStart = 0.0;
    double cachedTimePerPixel = 0.0;
    // Set whenever the summary changes, so the next draw rebuilds the window even when the view is
    // the same.
    bool needsRefill = true;
    std::vector<std::vector<levelPoint>> channels;
};

//==============================================================================
// Reads a source's levels on the cache's background thread and, for close-up
// views, on the message thread. Its lock guards the reader and the counters.
class Waveform::LevelDataSource final : public juce::TimeSliceClient
{
public:
    // Takes ownership of the source and keys the cache entry with the source's own hash.
    LevelDataSource (Waveform& w, juce::InputSource* newSource)
        : hashCode (newSource->hashCode()), owner (w), source (newSource)
    {
    }

    // Without a source, this reader cannot be recreated once it is released.
    LevelDataSource (Waveform& w, juce::AudioFormatReader* newReader, juce::int64 hash)
        : hashCode (hash), owner (w), reader (newReader)
    {
    }

    ~LevelDataSource() override
    {
        // The owner removes us first; this is only the safety net.
        owner.cache.getTimeSliceThread().removeTimeSliceClient (this);
    }

    // Message thread: a summary taken whole from the cache reads nothing, so a reader
    // handed in goes at once (its file closes).
    void dropReader()
    {
        const juce::ScopedLock sl (lock);
        reader.reset();
    }

    // Message thread, with the owner's lock held.
    void initialise (juce::int64 alreadyFinished)
    {
        // The source's lock is taken after the owner's lock here; useTimeSlice therefore never
        // takes the owner's lock while holding this one.
        const juce::ScopedLock sl (lock);

        // A partial stored summary makes the thread resume where that summary stopped instead of
        // at sample 0.
        samplesFinished = alreadyFinished;
        createReaderIfNeeded();

        if (reader == nullptr)
            return;

        sourceLength = reader->lengthInSamples;
        sampleRate = reader->sampleRate;
        channelCount = (int) reader->numChannels;

        // With nothing left to read, the reader is closed now and no time slices are asked for.
        if (sourceLength > 0 && ! isFinished())
        {
            lastReaderUse = juce::Time::getMillisecondCounter();
            owner.cache.getTimeSliceThread().addTimeSliceClient (this);
        }
        else
        {
            reader.reset();
        }
    }

    // Message thread, with the owner's lock held: the level range of each channel
    // over the given samples, read from the source itself. False without a reader.
    bool readLevels (juce::int64 startSample, juce::int64 numSamples, std::vector<juce::Range<float>>& levels)
    {
        const juce::ScopedLock sl (lock);

        if (reader == nullptr)
        {
            // Close-up drawing can need the reader again after the idle timeout released it.
            createReaderIfNeeded();

            // The thread closes the reader again once it has been idle for a while.
            if (reader != nullptr)
                owner.cache.getTimeSliceThread().addTimeSliceClient (this);
        }

        if (reader == nullptr || reader->numChannels == 0)
            return false;

        // One range per reader channel, reset before readMaxLevels fills them.
        levels.assign (reader->numChannels, {});
        reader->readMaxLevels (startSample, numSamples, levels.data(), (int) reader->numChannels);
        // Refreshes the idle clock, so the background thread keeps the reader open while the view
        // keeps reading it.
        lastReaderUse = juce::Time::getMillisecondCounter();
        return true;
    }

    // Background thread.
    int useTimeSlice() override
    {
        // Once finished, slices only watch for the reader going idle.
        if (isFinished())
            return releaseReaderWhenIdle();

        juce::int64 blockStart = 0, blockLength = 0;
        int firstPoint = 0, numPoints = 0;

        {
            const juce::ScopedLock sl (lock);
            createReaderIfNeeded();

            if (reader == nullptr)
                return pollIntervalMilliseconds;

            blockStart = samplesFinished;
            // Reads at most maxPointsPerBlock points per slice. With 512 samples per point and a
            // source of 1300 samples starting at 0, the block is 1300 samples and numPoints is
            // 1300 / 512 = 2, so samples 1024 to 1299 get no point.
            blockLength = juce::jmin ((juce::int64) maxPointsPerBlock * samplesPerLevelPoint, sourceLength - blockStart);

            // Trailing samples that do not fill a whole point get no point.
            firstPoint = (int) (blockStart / samplesPerLevelPoint);
            numPoints = (int) ((blockStart + blockLength) / samplesPerLevelPoint) - firstPoint;

            readBlock (firstPoint, numPoints);
        }

        // Called after this source's lock is released; holding it while taking the owner's lock
        // would reverse the order used by initialise and readLevels and could deadlock.
        owner.storePoints (blockPointers.data(), firstPoint, channelCount, numPoints);

        // Advances past the whole block, so in the example above samplesFinished becomes 1300 and
        // the source counts as finished.
        samplesFinished = blockStart + blockLength;
        lastReaderUse = juce::Time::getMillisecondCounter();

        // A result of 0 asks the thread for another slice straight away.
        if (! isFinished())
            return 0;

        // The completed summary is handed to the cache under this source's hash.
        owner.cache.storeThumb (owner, hashCode);
        return pollIntervalMilliseconds;
    }

    bool isFinished() const noexcept { return samplesFinished >= sourceLength; }

    const juce::int64 hashCode;
    juce::int64 sourceLength = 0;
    std::atomic<juce::int64> samplesFinished { 0 };
    double sampleRate = 0.0;
    int channelCount = 0;

private:
    void createReaderIfNeeded()
    {
        // The reader stays null when there is no source, the stream cannot be opened or no
        // registered format accepts it.
        if (reader == nullptr && source != nullptr)
            if (auto* stream = source->createInputStream())
                reader.reset (owner.formatManager.createReaderFor (std::unique_ptr<juce::InputStream> (stream)));
    }

    int releaseReaderWhenIdle()
    {
        const juce::ScopedLock sl (lock);

        // A result of -1 asks the thread to stop giving this client slices.
        if (reader == nullptr)
            return -1;

        // A reader handed in by setReader cannot be made again, but a finished summary
        // reads nothing more: its file is closed and its memory freed now.
        if (source == nullptr)
        {
            reader.reset();
            return -1;
        }

        // Unsigned 32-bit subtraction keeps the idle time correct even when the millisecond
        // counter wraps around.
        if (juce::Time::getMillisecondCounter() - lastReaderUse.load() > readerIdleMilliseconds)
        {
            reader.reset();
            return -1;
        }

        return pollIntervalMilliseconds;
    }

    // With the lock held: fills blockPointers[ch][0..numPoints) from the reader.
    void readBlock (int firstPoint, int numPoints)
    {
        const auto numChannels = (size_t) channelCount;
        // Points are laid out channel by channel, each channel with room for maxPointsPerBlock
        // points; blockPointers points at the start of each channel's run.
        blockPoints.assign (numChannels * (size_t) maxPointsPerBlock, {});
        blockPointers.resize (numChannels);
        ranges.resize (numChannels);

        for (size_t ch = 0; ch < numChannels; ++ch)
            blockPointers[ch] = blockPoints.data() + ch * (size_t) maxPointsPerBlock;

        if (numChannels == 0)
            return;

        for (int i = 0; i < numPoints; ++i)
        {
            std::fill (ranges.begin(), ranges.end(), juce::Range<float>());
            // Each point gets its own readMaxLevels call over exactly one point's samples, so the
            // ranges are reset before every call.
            reader->readMaxLevels ((juce::int64) (firstPoint + i) * samplesPerLevelPoint, samplesPerLevelPoint,
                                   ranges.data(), channelCount);

            for (size_t ch = 0; ch < numChannels; ++ch)
                blockPoints[ch * (size_t) maxPointsPerBlock + (size_t) i] = levelPoint::fromRange (ranges[ch]);
        }
    }

    Waveform& owner;
    std::unique_ptr<juce::InputSource> source;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::CriticalSection lock;
    std::atomic<juce::uint32> lastReaderUse { 0 };

    // Scratch for one block, used on the background thread only.
    std::vector<levelPoint> blockPoints;
    std::vector<const levelPoint*> blockPointers;
    std::vector<juce::Range<float>> ranges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelDataSource)
};

//==============================================================================
Waveform::Waveform (juce::AudioFormatManager& formats, juce::AudioThumbnailCache& thumbnailCache)
    : formatManager (formats), cache (thumbnailCache), levelWindow (std::make_unique<LevelWindow>())
{
}

Waveform::~Waveform()
{
    // The running time slice must be removed before the members it writes to are destroyed.
    releaseSource();
}

void Waveform::releaseSource()
{
    std::unique_ptr<LevelDataSource> old;

    {
        const juce::ScopedLock sl (lock);
        // Other methods see no source as soon as the lock is released.
        old = std::move (source);
    }

    // Without our lock: this waits for a time slice of the source that is running
    // now, and that slice may be storing points here. It is done before the
    // source's destructor starts, so the thread never sees a half-destroyed client.
    if (old != nullptr)
        cache.getTimeSliceThread().removeTimeSliceClient (old.get());
}

void Waveform::clear()
{
    // The source is released before the summary is cleared, so the background thread cannot store
    // points into the cleared summary.
    releaseSource();

    const juce::ScopedLock sl (lock);
    clearSummary();
}

void Waveform::clearSummary()
{
    levelWindow->needsRefill = true;
    // A partialPoint of -1 means no point is waiting for the rest of its samples from addBlock.
    partialPoint = -1;
    levelChannels.clear();
    totalSamples = 0;
    samplesFinished = 0;
    channelCount = 0;
    sampleRate = 0.0;
    // Listeners are told, so that views redraw empty.
    sendChangeMessage();
}

void Waveform::createChannels (int numPoints)
{
    // Only the missing channels are added; existing channels keep their size and points.
    while (levelChannels.size() < channelCount)
        levelChannels.add (new LevelChannel (numPoints));
}

bool Waveform::setSource (juce::InputSource* newSource)
{
    clear();
    // A null source still clears the old summary and returns false.
    return newSource != nullptr && startSource (std::make_unique<LevelDataSource> (*this, newSource));
}

void Waveform::setReader (juce::AudioFormatReader* newReader, juce::int64 hashCode)
{
    clear();

    if (newReader != nullptr)
        startSource (std::make_unique<LevelDataSource> (*this, newReader, hashCode));
}

bool Waveform::startSource (std::unique_ptr<LevelDataSource> newSource)
{
    {
        const juce::ScopedLock sl (lock);
        // Reset before loadThumb so that a failed load cannot leave the previous count behind.
        samplesFinished = 0;
    }

    // loadThumb calls loadFrom under the cache's lock, so ours is not held here.
    // A stored summary is used as it is only if it is complete and not empty;
    // otherwise the source is read from where that summary stops.
    if (cache.loadThumb (*this, newSource->hashCode))
    {
        const juce::ScopedLock sl (lock);

        // A summary within one point of its end counts as fully loaded, which matches the trailing
        // samples useTimeSlice leaves without a point.
        if (isFullyLoaded() && totalSamples > 0 && sampleRate > 0.0)
        {
            // Copying the summary's figures makes the source report finished, so no slices are
            // ever scheduled for it.
            newSource->sourceLength = totalSamples;
            newSource->sampleRate = sampleRate;
            newSource->channelCount = channelCount;
            newSource->samplesFinished = samplesFinished;
            newSource->dropReader();
            source = std::move (newSource);
            return true;
        }
    }

    const juce::ScopedLock sl (lock);
    source = std::move (newSource);
    // Resumes from the partial summary's samplesFinished, or from 0 when nothing was loaded.
    source->initialise (samplesFinished);

    totalSamples = source->sourceLength;
    sampleRate = source->sampleRate;
    channelCount = source->channelCount;
    // One point more than the whole points, e.g. 1300 samples at 512 per point give 1 + 2 = 3
    // points per channel.
    createChannels (1 + (int) (totalSamples / samplesPerPoint));
    levelWindow->needsRefill = true;

    return sampleRate > 0.0 && totalSamples > 0;
}

void Waveform::storePoints (const levelPoint* const* points, int firstPoint, int numChannels, int numPoints)
{
    const juce::ScopedLock sl (lock);

    // Writes only the channels that both the block and the summary have.
    for (int ch = juce::jmin (numChannels, levelChannels.size()); --ch >= 0;)
        levelChannels.getUnchecked (ch)->write (points[ch], firstPoint, numPoints);

    const auto start = (juce::int64) firstPoint * samplesPerPoint;
    const auto end = (juce::int64) (firstPoint + numPoints) * samplesPerPoint;

    // The finished mark moves only when the block starts at or before it and ends past it: with
    // the mark at 1024, points 2 and 3 (512 samples each) take it to 2048, while a block starting
    // at 3072 leaves it unchanged.
    if (samplesFinished >= start && end > samplesFinished)
        samplesFinished = end;

    // totalSamples can only grow here, so pushed blocks past the announced length extend it.
    totalSamples = juce::jmax (samplesFinished, totalSamples.load());
    levelWindow->needsRefill = true;
    sendChangeMessage();
}

//==============================================================================
bool Waveform::loadFrom (juce::InputStream& input)
{
    char magic[sizeof (streamMagic)] = {};

    // Stops at the first bytes when they are not the expected magic, before anything else is read.
    if (input.read (magic, (int) sizeof (magic)) != (int) sizeof (magic)
        || ! std::equal (std::begin (magic), std::end (magic), std::begin (streamMagic)))
        return false;

    // Everything is checked before anything changes: a summary that is cut short,
    // made at another resolution or claims impossible sizes is not taken.
    juce::MemoryBlock header;

    if (! readExactly (input, header, streamHeaderBytes - (int) sizeof (streamMagic)))
        return false;

    // MemoryInputStream reads these fields as little-endian, matching what saveTo writes.
    juce::MemoryInputStream fields (header, false);
    const auto storedSamplesPerPoint = fields.readInt();
    const auto storedTotal = fields.readInt64();
    const auto storedFinished = fields.readInt64();
    const auto storedPoints = fields.readInt();
    const auto storedChannels = fields.readInt();
    const auto storedRate = fields.readInt();

    // Points without channels hold nothing: a count of them is damage, and walking it
    // would keep the caller busy for seconds.
    if (storedSamplesPerPoint != samplesPerPoint || storedTotal < 0 || storedFinished < 0
        || storedPoints < 0 || ! juce::isPositiveAndNotGreaterThan (storedChannels, maxStoredChannels)
        || (storedChannels == 0 && storedPoints > 0))
        return false;

    juce::MemoryBlock payload;

    // Two bytes per point per channel; the product is made in 64 bits so that even 2^31 - 1 points
    // across 1024 channels cannot overflow.
    if (! readExactly (input, payload, (juce::int64) storedPoints * storedChannels * 2))
        return false;

    // The lock is taken only after every read has succeeded, so a failed load leaves the current
    // summary untouched.
    const juce::ScopedLock sl (lock);
    clearSummary();

    totalSamples = storedTotal;
    samplesFinished = storedFinished;
    channelCount = storedChannels;
    sampleRate = storedRate;
    // clearSummary emptied the channels, so each one is created with exactly storedPoints points.
    createChannels (storedPoints);

    const auto* bytes = static_cast<const juce::int8*> (payload.getData());

    // The payload is point-major: min and max of every channel for point 0, then point 1, and so
    // on.
    for (int i = 0; i < storedPoints; ++i)
    {
        for (int ch = 0; ch < channelCount; ++ch)
        {
            auto& p = levelChannels.getUnchecked (ch)->points[(size_t) i];
            p.min = *bytes++;
            p.max = *bytes++;
        }
    }

    return true;
}

void Waveform::saveTo (juce::OutputStream& output) const
{
    const juce::ScopedLock sl (lock);

    // The point count is taken from the first channel.
    const auto numPoints = levelChannels.isEmpty() ? 0 : levelChannels.getUnchecked (0)->size();

    output.write (streamMagic, sizeof (streamMagic));
    output.writeInt (samplesPerPoint);
    output.writeInt64 (totalSamples);
    output.writeInt64 (samplesFinished);
    output.writeInt (numPoints);
    output.writeInt (channelCount);
    // The rate is truncated to whole hertz, e.g. 22050.5 is stored as 22050.
    output.writeInt ((int) sampleRate);
    output.writeRepeatedByte (0, (size_t) streamReservedBytes);

    for (int i = 0; i < numPoints; ++i)
    {
        for (int ch = 0; ch < channelCount; ++ch)
        {
            // A channel counted but not present is written as default points so the layout stays
            // point-major.
            const auto p = ch < levelChannels.size() ? levelChannels.getUnchecked (ch)->get (i) : levelPoint {};
            output.writeByte ((char) p.min);
            output.writeByte ((char) p.max);
        }
    }
}

//==============================================================================
int Waveform::getNumChannels() const noexcept
{
    const juce::ScopedLock sl (lock);
    return channelCount;
}

double Waveform::getTotalLength() const noexcept
{
    const juce::ScopedLock sl (lock);
    return sampleRate > 0.0 ? (double) totalSamples / sampleRate : 0.0;
}

bool Waveform::isFullyLoaded() const noexcept
{
    const juce::ScopedLock sl (lock);
    // E.g. 1300 total samples and 1024 finished at 512 per point give 1024 >= 788, so the summary
    // counts as fully loaded.
    return samplesFinished >= totalSamples - samplesPerPoint;
}

juce::int64 Waveform::getNumSamplesFinished() const noexcept
{
    const juce::ScopedLock sl (lock);
    return samplesFinished;
}

float Waveform::getApproximatePeak() const
{
    const juce::ScopedLock sl (lock);
    int peak = 0;

    for (auto* channel : levelChannels)
        peak = juce::jmax (peak, channel->getPeak());

    // Scaled back to 0 to 1 by dividing by 127.
    return (float) juce::jlimit (0, highestLevel, peak) / levelPointScale;
}

void Waveform::getApproximateMinMax (double startTime, double endTime, int channelIndex,
                                     float& minValue, float& maxValue) const noexcept
{
    const juce::ScopedLock sl (lock);
    minValue = maxValue = 0.0f;

    // An index outside the channels gives null here instead of reading out of bounds.
    auto* channel = levelChannels[channelIndex];

    if (channel == nullptr || sampleRate <= 0.0)
        return;

    // Non-finite times keep this no-data pair, reported as min 1/128 and max 0.
    levelPoint result { 1, 0 };

    if (std::isfinite (startTime) && std::isfinite (endTime))
    {
        const auto maxIndex = (double) std::numeric_limits<int>::max();
        // Clipping to -1 and INT_MAX keeps the casts to int defined. E.g. at 44100 Hz and 512
        // samples per point, 0.1 s to 0.2 s gives first 4410 / 512 = 8 and last (8820 + 511) / 512
        // = 18, so points 8 to 18.
        const auto first = juce::jlimit (-1.0, maxIndex, startTime * sampleRate / samplesPerPoint);
        const auto last = juce::jlimit (-1.0, maxIndex, (endTime * sampleRate + samplesPerPoint - 1) / samplesPerPoint);
        result = channel->getMinMax ((int) first, (int) last);
    }

    minValue = (float) result.min / approximateLevelDivisor;
    maxValue = (float) result.max / approximateLevelDivisor;
}

juce::int64 Waveform::getHashCode() const
{
    const juce::ScopedLock sl (lock);
    return source == nullptr ? 0 : source->hashCode;
}

//==============================================================================
void Waveform::reset (int numChannels, double newSampleRate, juce::int64 totalSamplesInSource)
{
    // Prepares an empty summary for audio pushed through addBlock instead of read from a source.
    clear();

    const juce::ScopedLock sl (lock);
    channelCount = juce::jmax (0, numChannels);
    sampleRate = newSampleRate;
    totalSamples = juce::jmax ((juce::int64) 0, totalSamplesInSource);
    // Sized as in startSource; addBlock can still grow channels and total length past this.
    createChannels (1 + (int) (totalSamples / samplesPerPoint));
}

void Waveform::addBlock (juce::int64 startSample, const juce::AudioBuffer<float>& incoming,
                         int startOffsetInBuffer, int numSamples)
{
    jassert (startSample >= 0 && startOffsetInBuffer >= 0
             && startOffsetInBuffer + numSamples <= incoming.getNumSamples());

    if (numSamples <= 0 || startSample < 0)
        return;

    const juce::ScopedLock sl (lock);

    const auto endSample = startSample + numSamples;
    const auto firstPoint = (int) (startSample / samplesPerPoint);
    // Rounds the end up to cover a trailing partial point: startSample 1000 and 100 samples at 512
    // per point give points 1 and 2.
    const auto numPoints = (int) ((endSample + samplesPerPoint - 1) / samplesPerPoint) - firstPoint;
    const auto numChannels = juce::jmin (channelCount, incoming.getNumChannels());
    const auto lastPoint = firstPoint + numPoints - 1;

    // Channel-major, numPoints per channel, in the form storePoints takes.
    std::vector<levelPoint> points ((size_t) (numPoints * numChannels));
    std::vector<const levelPoint*> pointers ((size_t) numChannels);
    partialLevels.resize ((size_t) numChannels);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* dest = points.data() + (size_t) (ch * numPoints);
        pointers[(size_t) ch] = dest;

        for (int i = 0; i < numPoints; ++i)
        {
            const auto pointStart = (juce::int64) (firstPoint + i) * samplesPerPoint;
            const auto from = juce::jmax (pointStart, startSample);
            const auto to = juce::jmin (pointStart + samplesPerPoint, endSample);
            const auto* samples = incoming.getReadPointer (ch, startOffsetInBuffer + (int) (from - startSample));
            // Only the samples of this point that fall inside the block are scanned.
            auto range = juce::FloatVectorOperations::findMinAndMax (samples, (int) (to - from));

            // A point split between two blocks takes the levels of both.
            if (from > pointStart && partialPoint == firstPoint + i)
                range = range.getUnionWith (partialLevels[(size_t) ch]);

            // The last point's range is kept in case the next block continues it.
            if (i == numPoints - 1)
                partialLevels[(size_t) ch] = range;

            dest[i] = levelPoint::fromRange (range);
        }
    }

    // E.g. ending at 1100 leaves 1100 % 512 = 76 samples of point 2, so point 2 waits for the next
    // block.
    partialPoint = endSample % samplesPerPoint != 0 ? lastPoint : -1;
    // The lock is already held here; storePoints can take it again because a juce::CriticalSection
    // is re-entrant.
    storePoints (pointers.data(), firstPoint, numChannels, numPoints);
}

//==============================================================================
bool Waveform::refillLevelWindow (int numPixels, double startTime, double endTime)
{
    auto& window = *levelWindow;
    const auto timePerPixel = numPixels > 0 ? (endTime - startTime) / numPixels : 0.0;

    // The negated comparisons also reject NaN widths and rates.
    if (numPixels <= 0 || ! (timePerPixel > 0.0) || ! std::isfinite (timePerPixel)
        || ! std::isfinite (startTime) || ! (sampleRate > 0.0))
    {
        window.needsRefill = true;
        return false;
    }

    // An unchanged view with no new points reuses the window as it is.
    if (numPixels == window.pixelsCached && channelCount == window.channelsCached
        && startTime == window.cachedStart && timePerPixel == window.cachedTimePerPixel
        && ! window.needsRefill)
        return true;

    window.pixelsCached = numPixels;
    window.channelsCached = channelCount;
    window.cachedStart = startTime;
    window.cachedTimePerPixel = timePerPixel;
    window.needsRefill = false;
    window.resize (channelCount, numPixels);

    // When a pixel spans no more than one point, the summary is too coarse: at 44100 Hz and 512
    // samples per point, that is 0.0116 s per pixel or less.
    if (timePerPixel * sampleRate <= samplesPerPoint && source != nullptr)
        fillWindowFromSource (timePerPixel);
    else
        fillWindowFromSummary (timePerPixel);

    return true;
}

void Waveform::fillWindowFromSource (double timePerPixel)
{
    auto& window = *levelWindow;
    std::vector<juce::Range<float>> levels;

    for (int i = 0; i < window.pixelsCached; ++i)
    {
        // Each pixel's first sample is rounded from its start time, and the next pixel's start
        // sets this pixel's end.
        const auto sample = roundToInt64 ((window.cachedStart + i * timePerPixel) * sampleRate);
        const auto nextSample = roundToInt64 ((window.cachedStart + (i + 1) * timePerPixel) * sampleRate);

        // At least one sample per pixel; a pixel before the start or past the end has no data.
        const auto from = juce::jmax ((juce::int64) 0, sample);
        // A pixel always covers at least one sample, so a very close zoom still reads something.
        const auto to = juce::jmax (nextSample, sample + 1);
        // Pixels before sample 0 or past the end of the source get no data, which the drawing
        // skips.
        const auto hasLevels = from < to && from < source->sourceLength
                               && source->readLevels (from, to - from, levels);

        for (int ch = 0; ch < window.channelsCached; ++ch)
            window.channels[(size_t) ch][(size_t) i] = hasLevels && ch < (int) levels.size()
                                                           ? levelPoint::fromRange (levels[(size_t) ch])
                                                           : levelPoint {};
    }
}

void Waveform::fillWindowFromSummary (double timePerPixel)
{
    auto& window = *levelWindow;
    const auto pointsPerSecond = sampleRate / samplesPerPoint;
    const auto maxIndex = (double) std::numeric_limits<int>::max();
    const auto pointIndexAt = [&] (int pixel)
    {
        // Neighbouring pixels share their boundary point, because getMinMax includes both ends, so
        // no point falls between two pixels.
        return (int) std::llrint (juce::jlimit (-1.0, maxIndex, (window.cachedStart + pixel * timePerPixel) * pointsPerSecond));
    };

    for (int ch = 0; ch < window.channelsCached; ++ch)
    {
        auto& dest = window.channels[(size_t) ch];
        const auto* channel = levelChannels[ch];

        for (int i = 0; i < window.pixelsCached; ++i)
            dest[(size_t) i] = channel != nullptr ? channel->getMinMax (pointIndexAt (i), pointIndexAt (i + 1))
                                                  : levelPoint { 1, 0 };
    }
}

void Waveform::drawChannel (juce::Graphics& g, const juce::Rectangle<int>& area,
                            double startTime, double endTime, int channelNum, float verticalZoomFactor)
{
    const juce::ScopedLock sl (lock);

    // Nothing is drawn for a view that cannot be measured or a channel not in the window.
    if (! refillLevelWindow (area.getWidth(), startTime, endTime)
        || ! juce::isPositiveAndBelow (channelNum, levelWindow->channelsCached))
        return;

    // Restricted to the repainted part of the area and to the pixels that are cached.
    const auto clip = g.getClipBounds().getIntersection (area.withWidth (juce::jmin (levelWindow->pixelsCached, area.getWidth())));

    if (clip.isEmpty())
        return;

    const auto top = (float) area.getY();
    const auto bottom = (float) area.getBottom();
    const auto mid = (top + bottom) * 0.5f;
    // E.g. a 100-pixel strip at zoom 1 gives 100 / 256 = 0.39 pixels per step, so a level of 127
    // reaches 49.6 pixels above the centre.
    const auto scale = (bottom - top) * verticalZoomFactor / stepsPerStrip;

    juce::RectangleList<float> bars;
    bars.ensureStorageAllocated (clip.getWidth());

    // The outlines start on the centre line and skip the first two columns.
    juce::Path upper, lower;
    upper.startNewSubPath ((float) clip.getX() + 1.0f, mid);
    lower.startNewSubPath ((float) clip.getX() + 1.0f, mid);

    const auto& points = levelWindow->channels[(size_t) channelNum];

    for (int x = clip.getX(); x < clip.getRight(); ++x)
    {
        const auto& p = points[(size_t) (x - area.getX())];

        if (! p.hasData())
            continue;

        // Screen y grows downward, so the max is subtracted to lie above the centre; both edges
        // are clamped to the strip.
        const auto t = juce::jmax (top, mid - (float) p.max * scale - barOverhang);
        const auto b = juce::jmin (bottom, mid - (float) p.min * scale + barOverhang);

        // Each column with data is a one-pixel-wide bar from t to b.
        if (b - t > 0.0f)
            bars.addWithoutMerging ({ (float) x, t, 1.0f, b - t });

        // Columns without data are skipped, so the outlines join straight across such gaps.
        if (x > clip.getX() + 1)
        {
            upper.lineTo ((float) x, t);
            lower.lineTo ((float) x, b);
        }
    }

    g.fillRectList (bars);

    // Both outlines are stroked as a single path with one call.
    upper.addPath (lower);
    g.strokePath (upper, juce::PathStrokeType (outlineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void Waveform::drawChannels (juce::Graphics& g, const juce::Rectangle<int>& area,
                             double startTime, double endTime, float verticalZoomFactor)
{
    const juce::ScopedLock sl (lock);
    const auto numChannels = channelCount;
    const auto height = area.getHeight();

    for (int i = 0; i < numChannels; ++i)
    {
        // Integer division splits the height without gaps: a height of 101 over two channels gives
        // strips from 0 to 50 and from 50 to 101.
        const auto y0 = i * height / numChannels;
        const auto y1 = (i + 1) * height / numChannels;
        drawChannel (g, { area.getX(), area.getY() + y0, area.getWidth(), y1 - y0 },
                     startTime, endTime, i, verticalZoomFactor);
    }
}
