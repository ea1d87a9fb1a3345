// Sample files through a pad's synthesiser, in memory: the first byte picks the
// file's extension (WAV, AIFF, FLAC, Ogg Vorbis, MP3), the rest is the file. A pad
// that took the file must play finite, bounded audio.
#include "FuzzSupport.h"

namespace fuzzing
{
    namespace
    {
        constexpr juce::int64 maxFramesExplored = 1 << 17; // about 3 s at 44.1 kHz
    }

    void setUp()
    {
        processor();
    }

    void writeSeeds (const juce::File& folder)
    {
        const auto seed = [&] (int format, const juce::String& name, const juce::MemoryBlock& file)
        {
            juce::MemoryBlock bytes;
            bytes.append (&format, 1);
            bytes.append (file.getData(), file.getSize());
            writeSeed (folder, name, bytes);
        };

        const auto tone = [] (int numChannels, int numSamples)
        {
            juce::AudioBuffer<float> audio (numChannels, numSamples);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    audio.setSample (ch, i, std::sin (0.07f * (float) (i * (ch + 1))) * (1.0f - (float) i / (float) numSamples));
            return audio;
        };

        // Short files keep libFuzzer's inputs small; Ogg's headers alone take about 4 kB.
        seed (0, "wav-16-mono", encodeSample (0, tone (1, 300), 44100.0, 16));
        seed (0, "wav-24-stereo", encodeSample (0, tone (2, 200), 48000.0, 24));
        seed (0, "wav-32-float", encodeSample (0, tone (2, 150), 96000.0, 32));
        seed (0, "wav-8-mono", encodeSample (0, tone (1, 400), 22050.0, 8));
        seed (1, "aiff-16-stereo", encodeSample (1, tone (2, 200), 44100.0, 16));
        seed (1, "aiff-24-mono", encodeSample (1, tone (1, 300), 48000.0, 24));
        seed (2, "flac-16-mono", encodeSample (2, tone (1, 600), 44100.0, 16));
        seed (2, "flac-24-stereo", encodeSample (2, tone (2, 400), 48000.0, 24));
        seed (3, "ogg-mono", encodeSample (3, tone (1, 1000), 44100.0, 16));
        seed (3, "ogg-stereo", encodeSample (3, tone (2, 800), 48000.0, 16));
        seed (4, "mp3-mono", makeMp3 (4, false, false));
        seed (4, "mp3-stereo-id3", makeMp3 (4, true, true));
    }

    void runOne (const std::uint8_t* data, std::size_t size)
    {
        if (size == 0)
            return;

        auto& p = processor();

        // The name only picks the format, as a file's extension does; nothing is read from disk.
        const auto extension = sampleExtensions()[data[0] % sampleExtensions().size()];
        const auto name = juce::File ("/batterix-fuzz/sample" + extension);

        // A compressed file may rightly hold thousands of frames per byte: a 1.5 kB FLAC
        // input claimed six million, and filling and scanning them took 1.5 s here,
        // a tenth of the inputs took most of the time, and the fuzzer crawled. Longer
        // sounds than any drum hit go through the same decoding, so their headers are
        // read and the rest is left.
        if (auto* format = p.formatManager.findFormatForFileExtension (extension))
        {
            const std::unique_ptr<juce::AudioFormatReader> reader (
                format->createReaderFor (new juce::MemoryInputStream (data + 1, size - 1, false), true));

            if (reader != nullptr && reader->lengthInSamples > maxFramesExplored)
                return;
        }

        if (p.synthManager.loadSample (std::make_unique<MemoryInputSource> (data + 1, size - 1), name, 0))
        {
            renderAndCheck (p);
            runBackgroundWork (p); // the pad's waveform summary reads the sample again
        }

        p.clearPad (0);

        // Each input's summary would stay in the cache: memory an input allocates and
        // keeps makes libFuzzer run it again looking for a leak, every time.
        p.thumbnailCache.clear();
    }
}
