// Sample files through a pad's synthesiser, in memory: the first byte picks the
// file's extension (WAV, AIFF, FLAC, Ogg Vorbis, MP3), the rest is the file. A pad
// that took the file must play finite, bounded audio.
#include "FuzzSupport.h"

#include <thread>

namespace fuzzing
{
    namespace
    {
        // The pad's waveform summary reads the sample again on the thumbnail cache's
        // thread. Waiting for it here ties what that reading finds to this input.
        void waitForWaveform (BatterixAudioProcessor& p)
        {
            auto* sound = p.synthManager.findSound (ASamplerSound::nameForPad (0));

            if (sound == nullptr)
                return;

            // A summary whose reader cannot be made never finishes: not waited for long.
            const auto deadline = juce::Time::getMillisecondCounter() + 2000;

            while (! sound->waveform.isFullyLoaded() && juce::Time::getMillisecondCounter() < deadline)
                std::this_thread::yield();
        }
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
        const auto name = juce::File ("/batterix-fuzz/sample" + sampleExtensions()[data[0] % sampleExtensions().size()]);

        if (p.synthManager.loadSample (std::make_unique<MemoryInputSource> (data + 1, size - 1), name, 0))
        {
            renderAndCheck (p);
            waitForWaveform (p);
        }

        p.clearPad (0);
    }
}
