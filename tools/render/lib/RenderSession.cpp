#include "RenderSession.h"

namespace
{
    // Index of the last sample of the block above the silence threshold on any channel, or -1.
    int lastAudibleSample (const juce::AudioBuffer<float>& block, int numSamples)
    {
        int last = -1;

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const auto* data = block.getReadPointer (ch);
            for (int i = numSamples - 1; i > last; --i)
            {
                if (std::abs (data[i]) > RenderSession::silenceThreshold)
                {
                    last = i;
                    break;
                }
            }
        }

        return last;
    }

    juce::AudioBuffer<float> view (juce::AudioBuffer<float>& buffer, int start, int length)
    {
        return { buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length };
    }
}

double RenderSession::Result::realtimeFactor (double sampleRate) const
{
    if (secondsTaken <= 0.0)
        return 0.0;
    return ((double) samplesRendered / sampleRate) / secondsTaken;
}

RenderSession::Result RenderSession::render (juce::AudioProcessor& processor, const MidiFileTimeline& timeline,
                                             const Settings& settings, const Sink& sink, const Progress& progress,
                                             const std::atomic<bool>* cancel)
{
    const auto rate = settings.sampleRate;
    const auto blockSize = settings.blockSize;
    const auto numChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());

    const auto endOfEvents = timeline.lastEventSample + 1;
    const bool fixedTail = settings.tailSeconds.has_value();
    const auto tailLength = (juce::int64) std::llround ((fixedTail ? *settings.tailSeconds : maxAutomaticTailSeconds) * rate);
    const auto end = endOfEvents + tailLength;
    const auto silenceWindow = (juce::int64) std::llround (silenceWindowSeconds * rate);

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer blockMidi;
    blockMidi.ensureSize ((size_t) timeline.events.data.size());

    // Audio past the last event waits here while it is silent: it is written only
    // if sound follows, so the output ends where the sound ends.
    juce::AudioBuffer<float> held (numChannels, fixedTail ? 0 : (int) silenceWindow + blockSize);
    int heldSamples = 0;

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    Result result;
    juce::int64 lastAudible = -1;
    const auto startTime = juce::Time::getMillisecondCounterHiRes();

    const auto emit = [&] (const juce::AudioBuffer<float>& audio)
    {
        if (audio.getNumSamples() == 0)
            return true;
        result.samplesWritten += audio.getNumSamples();
        return sink (audio);
    };

    for (juce::int64 start = 0; start < end; start += blockSize)
    {
        if (cancel != nullptr && cancel->load())
        {
            result.cancelled = true;
            break;
        }

        const auto length = (int) juce::jmin ((juce::int64) blockSize, end - start);
        auto audio = view (block, 0, length);
        audio.clear();

        blockMidi.clear();
        if (start < endOfEvents)
            blockMidi.addEvents (timeline.events, (int) start, length, -(int) start);

        {
            const juce::ScopedLock sl (processor.getCallbackLock());
            processor.processBlock (audio, blockMidi);
        }

        result.samplesRendered += length;

        const auto audibleInBlock = lastAudibleSample (audio, length);
        if (audibleInBlock >= 0)
            lastAudible = start + audibleInBlock;

        // Everything up to here belongs in the output; the rest of the block waits.
        const auto writeUpTo = fixedTail ? start + length : juce::jmax (endOfEvents, lastAudible + 1);

        if (writeUpTo > start)
        {
            const auto fromBlock = (int) juce::jmin ((juce::int64) length, writeUpTo - start);

            if (! emit (view (held, 0, heldSamples)) || ! emit (view (block, 0, fromBlock)))
            {
                result.sinkFailed = true;
                break;
            }

            heldSamples = 0;

            for (int ch = 0; ch < numChannels; ++ch)
                held.copyFrom (ch, 0, block, ch, fromBlock, length - fromBlock);
            heldSamples = length - fromBlock;
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
                held.copyFrom (ch, heldSamples, block, ch, 0, length);
            heldSamples += length;
        }

        if (progress)
            progress (start + length, fixedTail ? end : endOfEvents);

        if (! fixedTail && start + length >= endOfEvents && start + length - (lastAudible + 1) >= silenceWindow)
            break;
    }

    result.secondsTaken = (juce::Time::getMillisecondCounterHiRes() - startTime) * 0.001;
    processor.releaseResources();
    return result;
}
