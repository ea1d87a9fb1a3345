// The waveform cache stream through Waveform::loadFrom. A summary it takes must
// draw, answer its queries, and save to a stream that loads and saves unchanged.
#include "FuzzSupport.h"

#include "engine/Waveform.h"

namespace fuzzing
{
    namespace
    {
        // Builds the Waveform once on first use and never deletes it, so every fuzz run reuses the
        // same instance and whatever a previous loadFrom left in it.
        Waveform& waveform()
        {
            static auto* instance = new Waveform (processor().formatManager, processor().thumbnailCache);
            return *instance;
        }

        // Serialises a summary into a fresh block through saveTo, flushing the stream before the
        // block is returned so the comparison below sees every byte written.
        juce::MemoryBlock saved (const Waveform& w)
        {
            juce::MemoryBlock block;
            juce::MemoryOutputStream out (block, false);
            w.saveTo (out);
            out.flush();
            return block;
        }
    }

    void setUp()
    {
        waveform();
    }

    void writeSeeds (const juce::File& folder)
    {
        // The seed named "empty" is the shared waveform before any input has been loaded into it.
        writeSeed (folder, "empty", saved (waveform()));

        // Two channel counts times two lengths give four seeds, summary-0 to summary-3; for
        // example 2 channels of 5000 samples becomes summary-3.
        int index = 0;
        for (const auto numChannels : { 1, 2 })
        {
            for (const auto numSamples : { 1000, 5000 })
            {
                juce::AudioBuffer<float> audio (numChannels, numSamples);
                // Each channel is the same slow sine scaled by (ch + 1) * 0.5, so channel 0 stays
                // within ±0.5 and channel 1 within ±1.0.
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < numSamples; ++i)
                        audio.setSample (ch, i, std::sin (0.01f * (float) i) * (float) (ch + 1) * 0.5f);

                Waveform w (processor().formatManager, processor().thumbnailCache);
                // reset sets the channel count, the 44100 Hz rate and the length before addBlock
                // feeds all samples from position 0.
                w.reset (numChannels, 44100.0, numSamples);
                w.addBlock (0, audio, 0, numSamples);
                writeSeed (folder, "summary-" + juce::String (index++), saved (w));
            }
        }
    }

    void runOne (const std::uint8_t* data, std::size_t size)
    {
        auto& w = waveform();
        juce::MemoryInputStream input (data, size, false);

        // Inputs that loadFrom rejects end the run; only accepted ones must meet the checks below.
        if (! w.loadFrom (input))
            return;

        // Draws into a cleared ARGB image: all channels over the whole length, then channel 0
        // alone from a quarter to half of the length.
        juce::Image image (juce::Image::ARGB, 97, 41, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            w.drawChannels (g, image.getBounds(), 0.0, w.getTotalLength(), 1.0f);
            w.drawChannel (g, image.getBounds(), w.getTotalLength() * 0.25, w.getTotalLength() * 0.5, 0, 2.0f);
        }

        // The results are discarded; the queries only have to complete for the summary that was
        // loaded.
        w.getApproximatePeak();
        for (int ch = 0; ch < w.getNumChannels(); ++ch)
        {
            float low = 0.0f, high = 0.0f;
            w.getApproximateMinMax (0.0, w.getTotalLength(), ch, low, high);
        }

        // Round trip: the saved bytes must load again, and saving the reloaded summary must give
        // the same bytes.
        const auto first = saved (w);
        juce::MemoryInputStream again (first, false);

        if (! w.loadFrom (again))
            fail ("a summary it took does not load again after saving");

        if (saved (w) != first)
            fail ("a summary saves differently after a round trip");
    }
}
