#pragma once

// The engine's one tie to a GUI module: each sound owns its waveform summary, and
// JUCE's thumbnail base class (with its cache and drawing) lives in juce_audio_utils.
// Only this file and its .cpp reach for it; the rest of the engine stays GUI-free.
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>
#include <vector>

// A compact level summary of one sample file, and its drawing. The summary is
// read on the thumbnail cache's background thread ("thumb cache") in blocks, kept
// in that cache once complete, and drawn as filled level bars with a 2-pixel
// outline along the upper and lower edges of the waveform.
//
// Message thread: everything public, except that the background thread calls
// saveTo (through the cache) and change messages may be triggered from it; the
// listeners are called asynchronously on the message thread.
// Locking: this object's lock is always taken before its source's.
class Waveform final : public juce::AudioThumbnailBase
{
public:
    // Source samples summarised by one level point.
    static constexpr int samplesPerLevelPoint = 512;
    // Points summarised per background time slice, so the thread can serve others between slices.
    static constexpr int maxPointsPerBlock = 256;
    // A reader that has not been used for this long is closed, so the file is not held open.
    static constexpr juce::uint32 readerIdleMilliseconds = 3000;
    // How often the background thread looks in again while waiting.
    static constexpr int pollIntervalMilliseconds = 200;
    static constexpr float outlineThickness = 2.0f;

    // The lowest and highest level of a stretch of audio in steps of 1/127 of full
    // scale. A point carries data only when min < max; a fresh point carries none.
    struct levelPoint
    {
        juce::int8 min = 0;
        juce::int8 max = 0;

        bool hasData() const noexcept { return max > min; }
        int getPeak() const noexcept;

        // Quantises a level range (each end in -1..+1) so that min < max always.
        static levelPoint fromRange (juce::Range<float> range) noexcept;
    };

    class LevelDataSource;

    Waveform (juce::AudioFormatManager& formatManager, juce::AudioThumbnailCache& cache);
    ~Waveform() override;

    //==============================================================================
    void clear() override;
    bool setSource (juce::InputSource* newSource) override;
    void setReader (juce::AudioFormatReader* newReader, juce::int64 hashCode) override;

    // Any thread (the cache calls them on the background thread).
    bool loadFrom (juce::InputStream& input) override;
    void saveTo (juce::OutputStream& output) const override;

    int getNumChannels() const noexcept override;
    double getTotalLength() const noexcept override;

    void drawChannel (juce::Graphics& g, const juce::Rectangle<int>& area,
                      double startTimeSeconds, double endTimeSeconds,
                      int channelNum, float verticalZoomFactor) override;
    void drawChannels (juce::Graphics& g, const juce::Rectangle<int>& area,
                       double startTimeSeconds, double endTimeSeconds,
                       float verticalZoomFactor) override;

    bool isFullyLoaded() const noexcept override;
    juce::int64 getNumSamplesFinished() const noexcept override;
    float getApproximatePeak() const override;
    void getApproximateMinMax (double startTime, double endTime, int channelIndex,
                               float& minValue, float& maxValue) const noexcept override;
    juce::int64 getHashCode() const override;

    // Audio handed in blocks (by an AudioFormatWriter::ThreadedWriter) instead of a source.
    void reset (int numChannels, double sampleRate, juce::int64 totalSamplesInSource) override;
    void addBlock (juce::int64 sampleNumberInSource, const juce::AudioBuffer<float>& newData,
                   int startOffsetInBuffer, int numSamples) override;

private:
    struct LevelChannel;
    struct LevelWindow;

    bool startSource (std::unique_ptr<LevelDataSource> newSource);
    void releaseSource();
    void clearSummary();
    void createChannels (int numPoints);
    // Any thread; takes the lock.
    void storePoints (const levelPoint* const* points, int firstPoint, int numChannels, int numPoints);
    bool refillLevelWindow (int numPixels, double startTime, double endTime);
    void fillWindowFromSource (double timePerPixel);
    void fillWindowFromSummary (double timePerPixel);

    juce::AudioFormatManager& formatManager;
    juce::AudioThumbnailCache& cache;
    std::unique_ptr<LevelDataSource> source;
    std::unique_ptr<LevelWindow> levelWindow;
    juce::OwnedArray<LevelChannel> levelChannels;
    const int samplesPerPoint = samplesPerLevelPoint;
    std::atomic<juce::int64> totalSamples { 0 };
    juce::int64 samplesFinished = 0;
    int channelCount = 0;
    double sampleRate = 0.0;
    // The point that the last block handed to addBlock ended inside, and its levels so far.
    int partialPoint = -1;
    std::vector<juce::Range<float>> partialLevels;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Waveform)
};
