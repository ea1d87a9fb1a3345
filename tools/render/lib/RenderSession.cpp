#include "RenderSession.h"
#include "SampleScan.h"
#include "../../../plugin/BatterixAudioProcessor.h"

#include <ctime>
#include <vector>

namespace
{
    // Bytes reserved for one block's MIDI up front; a busier block grows it.
    constexpr size_t blockMidiCapacity = 64 * 1024;

    // Index of the last sample of the block above the silence threshold on any of the
    // channels that carry anything, or -1.
    int lastAudibleSample (const juce::AudioBuffer<float>& block, int numSamples, RenderSession::ChannelMask carrying)
    {
        int last = -1;

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            if (! RenderSession::mayCarry (carrying, ch))
                continue;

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

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    // The channels of the buses set in the mask: bus b is channels 2b and 2b + 1.
    RenderSession::ChannelMask channelsOfBuses (juce::uint32 buses) noexcept
    {
        RenderSession::ChannelMask channels = 0;
        for (int bus = 0; bus < 32; ++bus)
            if ((buses >> bus) & 1)
                channels |= (RenderSession::ChannelMask) 3 << (2 * bus);
        return channels;
    }

    // The buses whose channels are both clear in the mask.
    juce::uint32 busesSilentIn (RenderSession::ChannelMask channels, int numChannels) noexcept
    {
        juce::uint32 buses = 0;
        for (int bus = 0; bus < numChannels / 2 && bus < 32; ++bus)
            if (! RenderSession::mayCarry (channels, 2 * bus) && ! RenderSession::mayCarry (channels, 2 * bus + 1))
                buses |= 1u << bus;
        return buses;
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
    // Channels that may have a non-zero sample in the block (at first: any).
    ChannelMask carrying = allChannels;
    // The linked engine knows which buses it wrote to; anything else is looked at.
    auto* engine = dynamic_cast<BatterixAudioProcessor*> (&processor);
    juce::MidiBuffer blockMidi;
    blockMidi.ensureSize (blockMidiCapacity);

    // Audio past the last event waits here while it is silent: it is written only
    // if sound follows, so the output ends where the sound ends.
    // Zeroed by calloc: the pages of channels that stay silent are never touched.
    const auto heldLength = fixedTail ? 0 : (int) silenceWindow + blockSize;
    juce::HeapBlock<float> heldMemory;
    heldMemory.calloc ((size_t) numChannels * (size_t) heldLength + 1);
    std::vector<float*> heldChannels ((size_t) numChannels);
    for (int ch = 0; ch < numChannels; ++ch)
        heldChannels[(size_t) ch] = heldMemory.get() + (size_t) ch * (size_t) heldLength;
    juce::AudioBuffer<float> held (heldChannels.data(), numChannels, heldLength);
    int heldSamples = 0;

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    Result result;
    juce::int64 lastAudible = -1;
    auto nextEvent = timeline.events.cbegin();
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    const auto startCpu = threadCpuSeconds();

    const auto emit = [&] (const juce::AudioBuffer<float>& audio, ChannelMask sounding)
    {
        if (audio.getNumSamples() == 0)
            return true;
        result.samplesWritten += audio.getNumSamples();
        return sink (audio, sounding);
    };

    // What the held audio may carry, channel by channel, and how far: past heldExtent[ch]
    // the channel's held samples are zero, so a silent channel costs no copying.
    ChannelMask heldCarrying = 0;
    std::vector<int> heldExtent ((size_t) numChannels, 0);

    const auto hold = [&] (int heldStart, int blockStart, int count)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& extent = heldExtent[(size_t) ch];

            if (mayCarry (carrying, ch))
            {
                held.copyFrom (ch, heldStart, block, ch, blockStart, count);
                extent = juce::jmax (extent, heldStart + count);
            }
            else if (extent > heldStart)
            {
                held.clear (ch, heldStart, juce::jmin (extent, heldStart + count) - heldStart);
                if (extent <= heldStart + count)
                    extent = heldStart;
            }
        }

        heldCarrying |= carrying;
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

        // Channels that were all zero after the last block still are: only the others need
        // clearing, and the linked engine clears every bus it is not told is silent.
        if (engine != nullptr)
        {
            engine->setBusesAlreadySilent (busesSilentIn (carrying, numChannels));
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
                if (mayCarry (carrying, ch))
                    juce::FloatVectorOperations::clear (block.getWritePointer (ch), blockSize);
        }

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

        carrying = engine != nullptr ? channelsOfBuses (engine->getBusesWithSound()) : allChannels;

        for (int ch = 0; ch < numChannels; ++ch)
            if (mayCarry (carrying, ch) && ch < 64 && ! carriesAnything (block.getReadPointer (ch), length))
                carrying &= ~((ChannelMask) 1 << ch);

        // Where the sound ends matters only near the end of the events and after: a sample heard
        // earlier than a silence window before the last event changes neither what is written
        // nor when the render stops.
        if (! fixedTail && start + length > endOfEvents - silenceWindow)
        {
            const auto audibleInBlock = lastAudibleSample (audio, length, carrying);
            if (audibleInBlock >= 0)
                lastAudible = start + audibleInBlock;
        }

        // Everything up to here belongs in the output; the rest of the block waits.
        const auto writeUpTo = fixedTail ? start + length : juce::jmax (endOfEvents, lastAudible + 1);

        if (writeUpTo > start)
        {
            const auto fromBlock = (int) juce::jmin ((juce::int64) length, writeUpTo - start);

            if (! emit (view (held, 0, heldSamples), heldCarrying) || ! emit (view (block, 0, fromBlock), carrying))
            {
                result.sinkFailed = true;
                break;
            }

            heldSamples = 0;
            heldCarrying = 0;

            if (fromBlock < length)
                hold (0, fromBlock, length - fromBlock);
            heldSamples = length - fromBlock;
        }
        else
        {
            hold (heldSamples, 0, length);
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
