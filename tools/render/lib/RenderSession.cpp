#include "RenderSession.h"

#include <ctime>

namespace
{
    // Bytes reserved for one block's MIDI up front; a busier block grows it.
    constexpr size_t blockMidiCapacity = 64 * 1024;

    // Index of the last sample of the block above the silence threshold on any channel, or -1.
    int lastAudibleSample (const juce::AudioBuffer<float>& block, int numSamples)
    {
        int last = -1;

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const auto* data = block.getReadPointer (ch);

            // Most buses are silent: a vectorised look at the range settles those.
            const auto range = juce::FloatVectorOperations::findMinAndMax (data, numSamples);
            if (juce::jmax (-range.getStart(), range.getEnd()) <= RenderSession::silenceThreshold)
                continue;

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

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    juce::AudioBuffer<float> view (juce::AudioBuffer<float>& buffer, int start, int length)
    {
        return { buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length };
    }
}

double RenderSession::Result::realtimeFactor (double sampleRate) const
{
    return secondsTaken > 0.0 ? ((double) samplesRendered / sampleRate) / secondsTaken : 0.0;
}

double RenderSession::Result::cpuRealtimeFactor (double sampleRate) const
{
    return cpuSecondsTaken > 0.0 ? ((double) samplesRendered / sampleRate) / cpuSecondsTaken : 0.0;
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
    blockMidi.ensureSize (blockMidiCapacity);

    // Audio past the last event waits here while it is silent: it is written only
    // if sound follows, so the output ends where the sound ends.
    juce::AudioBuffer<float> held (numChannels, fixedTail ? 0 : (int) silenceWindow + blockSize);
    int heldSamples = 0;

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    Result result;
    juce::int64 lastAudible = -1;
    auto nextEvent = timeline.events.cbegin();
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    const auto startCpu = threadCpuSeconds();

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

        // The timeline is walked once from start to end: no search from its
        // beginning for every block.
        blockMidi.clear();
        for (; nextEvent != timeline.events.cend() && nextEvent->samplePosition < start + length; ++nextEvent)
            blockMidi.addEvent (nextEvent->message, nextEvent->samplePosition - (int) start);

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
    result.cpuSecondsTaken = threadCpuSeconds() - startCpu;
    processor.releaseResources();
    return result;
}
