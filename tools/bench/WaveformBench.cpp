// Summarises a 5-minute stereo 44.1 kHz WAV with Waveform and with juce::AudioThumbnail
// (both at 512 samples per point) and times drawing. Prints figures; the last line is
// "ratio <Waveform time / AudioThumbnail time>".
//
//     waveform-bench [--runs N] [--png FILE]
//
// --png draws the file as the pad edit panel does (two blues on dark grey): the whole
// file, its first 30 seconds (from the summary) and its first 2 seconds (read directly).

#include "engine/Waveform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int seconds = 300;
    constexpr int samplesPerPoint = Waveform::samplesPerLevelPoint;
    constexpr int drawWidth = 1400;
    constexpr int drawHeight = 300;
    constexpr int drawRepeats = 200;

    // A drum loop at 120 BPM: kick on every beat, snare on 2 and 4, hats on eighths (right).
    void writeDrumLoop (const juce::File& file)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The writer takes ownership of the output stream; the file is finished when the
        // unique_ptr deletes the writer as the function returns.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 16, {}, 0));

        // 44100 × 300 = 13,230,000 frames per channel, an exact multiple of the one-second block,
        // so every block is written full.
        const int total = (int) sampleRate * seconds;
        // At 120 BPM a beat is 0.5 s, so an eighth is 0.25 s, or 11025 samples.
        const int eighth = (int) (sampleRate / 4);
        juce::AudioBuffer<float> block (2, (int) sampleRate);
        // A fixed seed gives the same noise, and so the same file, on every run.
        juce::Random random (7);

        for (int start = 0; start < total; start += block.getNumSamples())
        {
            const auto n = std::min (block.getNumSamples(), total - start);

            for (int i = 0; i < n; ++i)
            {
                const auto s = start + i;
                const auto step = s / eighth;
                const auto t = (float) (s % eighth) / (float) sampleRate;
                // The s % 22050 term returns to zero each 0.5 s, at each beat, which restarts the
                // kick's sweep and decay.
                const auto tBeat = (float) (s % (2 * eighth)) / (float) sampleRate + (step % 2 == 1 ? 0.25f : 0.0f);
                // The phase's derivative is 50 + 40·e^(-30t) cycles per second, so each kick's
                // pitch falls from 90 Hz toward 50 Hz while its level decays.
                const auto kick = std::sin (juce::MathConstants<float>::twoPi * (50.0f * tBeat + 40.0f * (1.0f - std::exp (-tBeat * 30.0f)) / 30.0f))
                                  * std::exp (-tBeat * 6.0f) * 0.9f;
                // step % 4 == 2 picks the third eighth of each four, i.e. beats 2 and 4.
                const auto snare = (step % 4 == 2) ? (random.nextFloat() * 2.0f - 1.0f) * std::exp (-t * 18.0f) * 0.6f : 0.0f;
                const auto hat = (random.nextFloat() * 2.0f - 1.0f) * std::exp (-t * 60.0f) * 0.3f;
                block.setSample (0, i, kick + snare);
                // Only the right channel carries the hats, so the two channels' summaries differ.
                block.setSample (1, i, kick * 0.7f + snare * 0.8f + hat);
            }

            writer->writeFromAudioSampleBuffer (block, 0, n);
        }
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        // With an even count this takes the upper of the two middle values; for 4 values it takes
        // index 2 of the sorted copy.
        return values[values.size() / 2];
    }

    // Milliseconds from setting the source until the summary is complete.
    double timeSummary (juce::AudioThumbnailBase& thumb, const juce::File& file)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // The summary is built while this thread polls every millisecond, so a figure can run up
        // to about a millisecond over the true time.
        thumb.setSource (new juce::FileInputSource (file, false));

        while (! thumb.isFullyLoaded())
            juce::Thread::sleep (1);

        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    // Mean milliseconds of one drawChannels call; alternating ends force a refill each time.
    double timeDrawing (juce::AudioThumbnailBase& thumb, bool refill)
    {
        juce::Image image (juce::Image::ARGB, drawWidth, drawHeight, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        const auto length = thumb.getTotalLength();
        // An untimed first draw, so that the loop below measures only repeated draws of a window
        // already drawn once.
        thumb.drawChannels (g, image.getBounds(), 0.0, length, 1.0f);

        const auto start = juce::Time::getMillisecondCounterHiRes();

        for (int i = 0; i < drawRepeats; ++i)
            thumb.drawChannels (g, image.getBounds(), 0.0, refill && i % 2 == 0 ? length * 0.999999 : length, 1.0f);

        // Total time over 200 calls, giving the mean per call in milliseconds.
        return (juce::Time::getMillisecondCounterHiRes() - start) / drawRepeats;
    }

    void writePng (Waveform& waveform, const juce::File& png)
    {
        const juce::Colour background (0xff1d1d1d), blue (0xff63aaf1);
        const double ranges[] = { waveform.getTotalLength(), 30.0, 2.0 };
        juce::Image image (juce::Image::ARGB, drawWidth, drawHeight * 3, true);
        juce::Graphics g (image);
        g.fillAll (background);

        for (int i = 0; i < 3; ++i)
        {
            // Each of the three bands is 300 px tall with 15 px left free above and below, so the
            // waveform fills 270 px.
            const juce::Rectangle<int> area (0, i * drawHeight + 15, drawWidth, drawHeight - 30);
            g.setColour (blue.darker (0.8f));
            // Channel 1 is drawn first in the darker shade, so channel 0 lies on top of it.
            waveform.drawChannel (g, area, 0.0, ranges[i], 1, 1.0f);
            g.setColour (blue);
            waveform.drawChannel (g, area, 0.0, ranges[i], 0, 1.0f);
        }

        png.deleteFile();
        juce::FileOutputStream out (png);
        juce::PNGImageFormat().writeImageToStream (image, out);
        std::printf ("wrote %s\n", png.getFullPathName().toRawUTF8());
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);
    const auto runsIndex = args.indexOf ("--runs");
    // A --runs with a missing or non-positive value gives 1 run; without the flag there are 5.
    const auto runs = runsIndex >= 0 ? std::max (1, args[runsIndex + 1].getIntValue()) : 5;
    const auto pngIndex = args.indexOf ("--png");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The WAV is deleted when temp goes out of scope at the end of main.
    const juce::TemporaryFile temp (".wav");
    const auto file = temp.getFile();
    writeDrumLoop (file);
    {
        // Read once so that both measure with the file in the page cache.
        juce::MemoryBlock whole;
        file.loadFileAsData (whole);
    }
    std::printf ("file: %d s stereo 16-bit at 44100 Hz, %.1f MB\n", seconds, (double) file.getSize() / 1.0e6);

    std::vector<double> waveformTimes, thumbnailTimes;

    for (int run = 0; run < runs; ++run)
    {
        // Alternate which goes first; a fresh cache each time, so nothing is found in it.
        for (int which = 0; which < 2; ++which)
        {
            // Run 0 times Waveform first, run 1 AudioThumbnail first, and so on, so neither always
            // gets the warmer second turn.
            const bool waveformTurn = (run + which) % 2 == 0;
            juce::AudioThumbnailCache cache (16);

            if (waveformTurn)
            {
                Waveform waveform (formats, cache);
                waveformTimes.push_back (timeSummary (waveform, file));
            }
            else
            {
                juce::AudioThumbnail thumbnail (samplesPerPoint, formats, cache);
                thumbnailTimes.push_back (timeSummary (thumbnail, file));
            }
        }

        // Each run adds one figure to each vector, so back() is this run's pair.
        std::printf ("run %d: Waveform %.1f ms, AudioThumbnail %.1f ms\n", run + 1, waveformTimes.back(), thumbnailTimes.back());
    }

    // One shared cache and one fully loaded summary of each kind, used only for the drawing
    // figures and the PNG.
    juce::AudioThumbnailCache cache (16);
    Waveform waveform (formats, cache);
    timeSummary (waveform, file);
    juce::AudioThumbnail thumbnail (samplesPerPoint, formats, cache);
    timeSummary (thumbnail, file);

    std::printf ("drawChannels %d x %d, window cached: Waveform %.3f ms, AudioThumbnail %.3f ms\n",
                 drawWidth, drawHeight, timeDrawing (waveform, false), timeDrawing (thumbnail, false));
    std::printf ("drawChannels %d x %d, window refilled: Waveform %.3f ms, AudioThumbnail %.3f ms\n",
                 drawWidth, drawHeight, timeDrawing (waveform, true), timeDrawing (thumbnail, true));

    if (pngIndex >= 0)
        writePng (waveform, juce::File::getCurrentWorkingDirectory().getChildFile (args[pngIndex + 1]));

    const auto waveformMedian = median (waveformTimes), thumbnailMedian = median (thumbnailTimes);
    std::printf ("summary median of %d: Waveform %.1f ms, AudioThumbnail %.1f ms\n", runs, waveformMedian, thumbnailMedian);
    // Below 1 means Waveform built its summary faster than AudioThumbnail.
    std::printf ("ratio %.3f\n", waveformMedian / thumbnailMedian);
    return 0;
}
