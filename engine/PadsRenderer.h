#pragma once

#include "DrumSynth.h"
#include "PadParameters.h"

#include <atomic>
#include <vector>

// Renders the pad synthesisers through a block together. The block's MIDI goes to every
// pad at the places a juce::Synthesiser would split the block at; between those places
// the sounding voices of all pads render side by side: steady voices in groups, in vector
// lanes (ASamplerVoice::renderSteadyVoices), the others one by one. Every voice still adds
// into its bus in pad order and voice order, so each bus gets exactly the sums that
// rendering pad after pad gives.
class PadsRenderer final
{
public:
    PadsRenderer();

    // Message thread (prepareToPlay): room for blocks of up to maxBlockSize samples. Longer
    // blocks still render, each voice on its own.
    void prepare (int maxBlockSize);

    // Audio thread. Renders the block for every pad with a target (targets[pad]: the buffer
    // its voices add into; null: the pad is left alone, MIDI and all; so is a pad with no
    // voice sounding when the block has no MIDI). Returns a bit per pad that had a voice
    // sounding in the block.
    juce::uint32 render (juce::OwnedArray<DrumSynth>& synths, juce::AudioBuffer<float>* const* targets,
                         const juce::MidiBuffer& midi, int numSamples);

    // Any thread. How often render found a pad's lock held by another thread and had to
    // wait for it, and the longest wait, since the last reset: what the benchmarks report.
    int getLockWaits() const noexcept { return lockWaits.load (std::memory_order_relaxed); }
    double getLongestLockWaitMicros() const noexcept;
    void resetLockWaits() noexcept;

private:
    struct Entry
    {
        ASamplerVoice* voice = nullptr;
        juce::AudioBuffer<float>* target = nullptr;
        int groupSlot = -1; // lane set of the voice in the groups' scratch, or -1: rendered alone
        int uneventful = 0; // a steady voice's ASamplerVoice::uneventfulSamples for the segment
    };

    // Marks of steady voices before they get their group slots.
    static constexpr int uneventfulThroughout = -2, steadyWithEvents = -3;

    void handleEverywhere (juce::OwnedArray<DrumSynth>& synths, juce::AudioBuffer<float>* const* targets,
                           const juce::MidiMessage& message);
    juce::uint32 renderSegment (juce::OwnedArray<DrumSynth>& synths, juce::AudioBuffer<float>* const* targets,
                                int startSample, int numSamples);
    // Renders the segment's first samples: all of them or, if allowed, a shorter part; returns how many.
    int renderPart (juce::OwnedArray<DrumSynth>& synths, juce::AudioBuffer<float>* const* targets,
                    int startSample, int numSamples, bool mayStopShort, juce::uint32& sounding);

    static constexpr int maxVoices = numPads * DrumSynth::numVoices;
    static constexpr int maxGroups = (maxVoices + ASamplerVoice::groupSize - 1) / ASamplerVoice::groupSize;

    void enterWaitingIfNeeded (juce::CriticalSection& lock) noexcept;

    std::atomic<int> lockWaits { 0 };
    std::atomic<juce::int64> longestLockWaitTicks { 0 };

    std::vector<Entry> entries;
    std::vector<ASamplerVoice*> steadyVoices;
    std::vector<int> steadyUneventful;
    std::vector<ASamplerVoice::GroupResult> results;
    juce::HeapBlock<float> lanes, gains; // one group after another, groupLanes floats per sample
    int capacity = 0;
};
