#pragma once

#include "../../../plugin/BatterixAudioProcessor.h"
#include "../../render/lib/DemoKit.h"

#include <functional>
#include <vector>

// What the user and the host do while the audio thread plays: the actions rt-bench
// times the audio thread's blocks beside, and the groove the audio thread plays. The
// tests run the same actions between blocks against the allocation counter and beside
// a running audio thread under ThreadSanitizer. Message thread, except addGroove.
class RealtimeScenarios final
{
public:
    static constexpr int layersPerPad = 8; // the layered kit: 16 pads x 8 files

    struct Scenario
    {
        const char* name;
        std::function<void()> act;      // one action; the caller repeats it
        std::function<void()> restore;  // puts back what the action changed, or empty
        bool needsDisplay = false;
        std::function<void()> setUp {}; // before the first action, or empty
    };

    // Writes the demo kit and a layered kit of 128 files into the folder, loads the demo
    // kit and keeps its full state; false and a one-line error on failure.
    bool prepare (BatterixAudioProcessor& processor, const juce::File& folder, juce::String& error);

    // In the order rt-bench runs them; valid while this object and the processor live.
    std::vector<Scenario> make (BatterixAudioProcessor& processor);

    // Audio thread (reads only atomics of the processor): the groove's hits that fall in
    // the block starting at position, every pad on every 32nd note at 120 BPM, each on
    // its own note, random velocities. The buffer must have room for them.
    static void addGroove (const BatterixAudioProcessor& processor, juce::MidiBuffer& midi, juce::int64 position,
                           int blockSize, double sampleRate, juce::Random& velocities);

    DemoKit::Files demo;
    juce::File layeredKit;
    juce::MemoryBlock fullState;

private:
    int turn = 0;
    juce::Random random { 3 };
};
