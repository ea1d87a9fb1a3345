/*
 * Drives a prepared processor the way a host would, and measures what comes out. The constructor
 * prepares the processor at the host rate and block size and reserves MIDI space once. loadSample
 * writes audio into the fixture's temporary folder and hands the file to the synth manager. render
 * splits a long render into host-sized blocks, gives each block the events that fall inside it and
 * joins the blocks back into one buffer. The free functions make test signals and measure rendered
 * buffers: level, pitch, and where the sound starts and ends.
 */
#include "RenderFixture.h"

#include <cmath>

namespace testing_support
{
    juce::MidiMessage padHit (int pad, float velocity, int channel)
    {
        // Pad 0 is note 36, so pads map to consecutive notes upward from there.
        return juce::MidiMessage::noteOn (channel, 36 + pad, velocity);
    }

    juce::MidiMessage padRelease (int pad, int channel)
    {
        return juce::MidiMessage::noteOff (channel, 36 + pad);
    }

    RenderFixture::RenderFixture (double hostSampleRate, int maximumBlockSize)
        : hostRate (hostSampleRate), blockSize (maximumBlockSize)
    {
        // Rate and block size are set, then the processor is prepared, in the order a host uses
        // before the first block.
        processor.setRateAndBufferSizeDetails (hostRate, blockSize);
        processor.prepareToPlay (hostRate, blockSize);
        // Reserved once, so adding events in render need not grow the buffer.
        midi.ensureSize (8192);
    }

    juce::File RenderFixture::writeSample (const juce::String& fileName, const juce::AudioBuffer<float>& audio,
                                           double sampleRate, int bitsPerSample)
    {
        const auto file = folder / fileName;
        writeWav (file, audio, sampleRate, bitsPerSample);
        return file;
    }

    bool RenderFixture::loadSample (int pad, const juce::AudioBuffer<float>& audio, double sampleRate,
                                    const juce::String& fileName)
    {
        // Without a name, each call numbers its own file (sample1.wav, sample2.wav, ...), so a
        // later load never overwrites an earlier file.
        const auto name = fileName.isNotEmpty() ? fileName : "sample" + juce::String (++fileCounter) + ".wav";
        return processor.synthManager.loadSample (writeSample (name, audio, sampleRate), pad);
    }

    void RenderFixture::setParameter (PadParameter kind, int pad, float value)
    {
        // The value is in the parameter's own range, and convertTo0to1 maps it to the normalised
        // value the host setter takes. An unknown identifier trips the assertion.
        auto* parameter = processor.parameters.getParameter (padParameterId (kind, pad));
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::AudioBuffer<float> RenderFixture::render (int numSamples, const std::vector<TimedMidi>& events,
                                                    const std::function<void (int)>& beforeBlock)
    {
        const auto numChannels = processor.getTotalNumOutputChannels();
        juce::AudioBuffer<float> result (numChannels, numSamples);
        // With avoidReallocating set, the block memory survives later renders with the same or
        // fewer channels.
        block.setSize (numChannels, blockSize, false, false, true);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            // The last block may be short: 1000 samples with 512-sample blocks render as 512 and
            // then 488.
            const auto n = juce::jmin (blockSize, numSamples - start);

            if (beforeBlock)
                beforeBlock (start);

            midi.clear();
            // Only events in [start, start + n) go into this block, at offsets from its start. An
            // event at sample 600 with 512-sample blocks lands in the second block at offset 88.
            // Events at or past numSamples are never sent.
            for (const auto& e : events)
                if (e.sample >= start && e.sample < start + n)
                    midi.addEvent (e.message, e.sample - start);

            // A view of just n samples over the block's memory, so a short last block tells the
            // processor its real length.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, n);
            // Hosts hand over buffers with garbage in them: the processor must overwrite everything.
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::fill (view.getWritePointer (ch), 123.0f, n);

            processor.processBlock (view, midi);

            for (int ch = 0; ch < numChannels; ++ch)
                result.copyFrom (ch, start, view, ch, 0, n);
        }

        return result;
    }

    // Counts the voices of the pad's synth that report themselves active at the moment of the
    // call.
    int RenderFixture::numActiveVoices (int pad)
    {
        int count = 0;
        for (int i = 0; i < synth (pad).getNumVoices(); ++i)
            if (synth (pad).getVoice (i)->isVoiceActive())
                ++count;
        return count;
    }

    juce::AudioBuffer<float> sineBuffer (int numChannels, int numFrames, double frequency, double sampleRate, float amplitude)
    {
        return makeBuffer (numChannels, numFrames, [=] (int, int i)
        {
            // The phase comes from the sample index alone, so every channel carries the same sine,
            // starting at zero.
            return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        });
    }

    // Root mean square over numSamples samples from start, summed in double so long ranges keep
    // their precision.
    double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
    {
        double sum = 0.0;
        const auto* data = buffer.getReadPointer (channel);
        for (int i = start; i < start + numSamples; ++i)
            sum += (double) data[i] * data[i];
        return std::sqrt (sum / numSamples);
    }

    // The first rising crossing only sets the origin, and each later one adds a period. The result
    // is periods over the span from first to last crossing: crossings at 10, 110 and 210 give 2
    // periods over 200 samples, which is 441 Hz at 44100.
    double zeroCrossingFrequency (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples,
                                  double sampleRate)
    {
        const auto* data = buffer.getReadPointer (channel);
        double first = -1.0, last = -1.0;
        int crossings = 0;

        for (int i = start + 1; i < start + numSamples; ++i)
        {
            if (data[i - 1] < 0.0f && data[i] >= 0.0f)
            {
                // Linear estimate of where the crossing lies between the two samples.
                const auto at = (i - 1) + data[i - 1] / (double) (data[i - 1] - data[i]);
                if (first < 0.0)
                    first = at;
                else
                    ++crossings;
                last = at;
            }
        }

        // Fewer than two crossings give no period, and 0 is returned.
        return crossings > 0 ? sampleRate * crossings / (last - first) : 0.0;
    }

    // Each channel searches backwards only down to the best index found so far, so later channels
    // stop early.
    int lastNonZeroSample (const juce::AudioBuffer<float>& buffer)
    {
        int last = -1;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = buffer.getNumSamples(); --i > last;)
                if (buffer.getSample (ch, i) != 0.0f)
                {
                    last = i;
                    break;
                }
        return last;
    }

    int firstNonZeroSample (const juce::AudioBuffer<float>& buffer, int channel)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (channel, i) != 0.0f)
                return i;
        // The channel is exactly zero throughout.
        return -1;
    }
}
