#include "PadsRenderer.h"

#include <algorithm>
#include <typeinfo>

PadsRenderer::PadsRenderer()
{
    // Room for every voice from the start: a host that renders before preparing allocates nothing.
    entries.reserve ((size_t) maxVoices);
    steadyVoices.reserve ((size_t) maxVoices);
    steadyUneventful.reserve ((size_t) maxVoices);
    results.resize ((size_t) maxVoices);
}

void PadsRenderer::prepare (int maxBlockSize)
{
    capacity = juce::jmax (1, maxBlockSize);
    // Written here, every page: a page first touched by the audio thread is a page fault
    // there, the moment a busy bar first needs that many groups.
    const auto floats = (size_t) maxGroups * (size_t) capacity * ASamplerVoice::groupLanes;
    lanes.calloc (floats);
    gains.calloc (floats);
    std::fill (lanes.get(), lanes.get() + floats, 0.0f);
    std::fill (gains.get(), gains.get() + floats, 0.0f);
}

juce::uint32 PadsRenderer::render (juce::OwnedArray<DrumSynth>& synths, juce::AudioBuffer<float>* const* targets,
                                   const juce::MidiBuffer& midi, int numSamples)
{
    const auto numSynths = juce::jmin (synths.size(), numPads);

    // In a block without MIDI, a pad with no voice sounding has nothing to do: it is left
    // alone, lock and all (most pads, most blocks).
    juce::AudioBuffer<float>* rendered[numPads] = {};
    const bool noMidi = midi.isEmpty();

    for (int pad = 0; pad < numSynths; ++pad)
        if (! noMidi || synths.getUnchecked (pad)->mayHaveSoundingVoices())
            rendered[pad] = targets[pad];

    targets = rendered;

    // Each pad's lock for the whole block, as each synthesiser's own render would hold it,
    // then what the message thread handed over since the last block.
    for (int pad = 0; pad < numSynths; ++pad)
    {
        if (targets[pad] != nullptr)
        {
            enterWaitingIfNeeded (synths.getUnchecked (pad)->getRenderLock());
            synths.getUnchecked (pad)->takePendingChanges();
        }
    }

    // The same walk through the events as juce::Synthesiser::processNextBlock, for all pads.
    juce::uint32 sounding = 0;
    auto event = midi.findNextSamplePosition (0);
    int startSample = 0;

    for (; numSamples > 0; ++event)
    {
        if (event == midi.cend())
        {
            sounding |= renderSegment (synths, targets, startSample, numSamples);
            numSamples = 0;
            break;
        }

        const auto metadata = *event;
        const auto samplesToNextEvent = metadata.samplePosition - startSample;

        if (samplesToNextEvent >= numSamples)
        {
            sounding |= renderSegment (synths, targets, startSample, numSamples);
            handleEverywhere (synths, targets, metadata.getMessage());
            break;
        }

        // Strict subdivision, as the synthesiser is set up: the first event is no exception.
        if (samplesToNextEvent < DrumSynth::minimumSubBlockSize)
        {
            handleEverywhere (synths, targets, metadata.getMessage());
            continue;
        }

        sounding |= renderSegment (synths, targets, startSample, samplesToNextEvent);
        handleEverywhere (synths, targets, metadata.getMessage());
        startSample += samplesToNextEvent;
        numSamples -= samplesToNextEvent;
    }

    // As there, the events from the one that ended the block on (that one a second time).
    for (; event != midi.cend(); ++event)
        handleEverywhere (synths, targets, (*event).getMessage());

    for (int pad = numSynths; --pad >= 0;)
    {
        if (targets[pad] == nullptr)
            continue;

        auto& synth = *synths.getUnchecked (pad);
        synth.noteWhetherVoicesSound();
        synth.getRenderLock().exit();
    }

    return sounding;
}

void PadsRenderer::handleEverywhere (juce::OwnedArray<DrumSynth>& synths, juce::AudioBuffer<float>* const* targets,
                                     const juce::MidiMessage& message)
{
    const auto numSynths = juce::jmin (synths.size(), numPads);

    for (int pad = 0; pad < numSynths; ++pad)
        if (targets[pad] != nullptr)
            synths.getUnchecked (pad)->handleMidi (message);
}

juce::uint32 PadsRenderer::renderSegment (juce::OwnedArray<DrumSynth>& synths, juce::AudioBuffer<float>* const* targets,
                                          int startSample, int numSamples)
{
    juce::uint32 sounding = 0;
    const auto rendered = renderPart (synths, targets, startSample, numSamples, true, sounding);

    if (rendered < numSamples)
        renderPart (synths, targets, startSample + rendered, numSamples - rendered, false, sounding);

    return sounding;
}

int PadsRenderer::renderPart (juce::OwnedArray<DrumSynth>& synths, juce::AudioBuffer<float>* const* targets,
                              int startSample, int numSamples, bool mayStopShort, juce::uint32& sounding)
{
    const auto numSynths = juce::jmin (synths.size(), numPads);
    const bool groupsFit = numSamples <= capacity;
    entries.clear();
    steadyVoices.clear();
    steadyUneventful.clear();

    // The sounding voices in pad and voice order, each with the values of its block.
    for (int pad = 0; pad < numSynths; ++pad)
    {
        auto* target = targets[pad];

        if (target == nullptr)
            continue;

        auto& synth = *synths.getUnchecked (pad);
        const bool silenced = synth.isSilenced();

        for (int v = 0; v < synth.getNumVoices(); ++v)
        {
            auto* voice = static_cast<ASamplerVoice*> (synth.getVoice (v));

            if (! voice->isVoiceActive())
                continue;

            sounding |= 1u << pad;
            voice->silenced = silenced;
            Entry entry { voice, target, -1 };

            // A subclass renders its own way (the tests' reference voice): it is handed the part whole.
            if (typeid (*voice) == typeid (ASamplerVoice))
            {
                if (! voice->prepareBlock())
                    continue;

                if (groupsFit && target->getNumChannels() > 1 && voice->isSteady())
                {
                    entry.uneventful = voice->uneventfulSamples (numSamples);
                    entry.groupSlot = steadyWithEvents;
                }
            }

            entries.push_back (entry);
        }
    }

    // A steady voice with something about to happen to it (a note's attack ending, or its fade
    // out) would keep its whole group out of the lanes to the segment's end: the first few
    // samples are rendered as a part of their own, and the rest after it, the voice's event
    // behind it. Once per segment, so that a voice whose events never stop costs no more than
    // that. Parts change no sample: every voice renders the same steps either way.
    const auto shortRun = ASamplerVoice::shortestUneventfulRun;

    if (mayStopShort && numSamples >= 4 * shortRun)
        for (const auto& entry : entries)
            if (entry.groupSlot == steadyWithEvents && entry.uneventful < shortRun)
                numSamples = shortRun;

    for (auto& entry : entries)
        if (entry.groupSlot == steadyWithEvents && entry.uneventful >= numSamples)
            entry.groupSlot = uneventfulThroughout;

    // The steady voices grouped, those with nothing but arithmetic ahead of them through the
    // whole segment first: a group of those renders in vector lanes from start to end. The
    // order of the groups changes no sum: each voice's samples reach its bus in entry order.
    for (const auto kind : { uneventfulThroughout, steadyWithEvents })
    {
        for (auto& entry : entries)
        {
            if (entry.groupSlot == kind)
            {
                entry.groupSlot = (int) steadyVoices.size();
                steadyVoices.push_back (entry.voice); // within the capacity reserved in the constructor
                steadyUneventful.push_back (entry.uneventful);
            }
        }
    }

    // The steady voices' samples, a group at a time, into the scratch lanes.
    const auto groupFloats = (size_t) capacity * ASamplerVoice::groupLanes;
    if (! steadyVoices.empty())
        ASamplerVoice::renderSteadyVoices (steadyVoices.data(), steadyUneventful.data(), (int) steadyVoices.size(),
                                           lanes.get(), gains.get(), groupFloats, results.data(), numSamples);

    // Then every voice's samples into its bus, in pad and voice order.
    for (size_t e = 0; e < entries.size(); ++e)
    {
        const auto& entry = entries[e];

        if (entry.groupSlot >= 0)
        {
            // The next entries, when they are the group's next voices going into the same bus
            // with as many samples, are added in the same pass (the same sums in the same order).
            const auto slot = entry.groupSlot;
            const auto produced = results[(size_t) slot].produced;
            int run = 1;

            while (e + (size_t) run < entries.size()
                   && (slot + run) % ASamplerVoice::groupSize != 0
                   && entries[e + (size_t) run].groupSlot == slot + run
                   && entries[e + (size_t) run].target == entry.target
                   && results[(size_t) (slot + run)].produced == produced)
                ++run;

            const auto group = (size_t) (slot / ASamplerVoice::groupSize);
            ASamplerVoice::addGroupLanes (lanes.get() + group * groupFloats, slot % ASamplerVoice::groupSize, run,
                                          produced, *entry.target, startSample);
            e += (size_t) (run - 1);
        }
        else if (typeid (*entry.voice) == typeid (ASamplerVoice))
        {
            entry.voice->renderPrepared (*entry.target, startSample, numSamples);
        }
        else
        {
            entry.voice->renderNextBlock (*entry.target, startSample, numSamples);
        }
    }

    return numSamples;
}

void PadsRenderer::enterWaitingIfNeeded (juce::CriticalSection& lock) noexcept
{
    if (lock.tryEnter())
        return;

    // Another thread holds the pad: the block waits, and the wait is counted.
    const auto start = juce::Time::getHighResolutionTicks();
    lock.enter();
    const auto waited = juce::Time::getHighResolutionTicks() - start;

    lockWaits.fetch_add (1, std::memory_order_relaxed);
    auto longest = longestLockWaitTicks.load (std::memory_order_relaxed);
    while (waited > longest && ! longestLockWaitTicks.compare_exchange_weak (longest, waited, std::memory_order_relaxed))
    {
    }
}

double PadsRenderer::getLongestLockWaitMicros() const noexcept
{
    return 1.0e6 * juce::Time::highResolutionTicksToSeconds (longestLockWaitTicks.load (std::memory_order_relaxed));
}

void PadsRenderer::resetLockWaits() noexcept
{
    lockWaits.store (0, std::memory_order_relaxed);
    longestLockWaitTicks.store (0, std::memory_order_relaxed);
}
