#pragma once

#include <juce_core/juce_core.h>

// A fixed heavy workload for measuring the renderer: 16 pads each holding a
// one-second stereo 44.1 kHz sample, all hit together on every sixteenth note at
// 120 BPM for 60 seconds, with LP 8000 Hz, HP 100 Hz, Pitch +3 and Pan 0.3 on
// every pad. Message thread.
class BenchWorkload final
{
public:
    static constexpr double sampleRate = 44100.0;
    static constexpr double seconds = 60.0;
    static constexpr double tempoBpm = 120.0;
    static constexpr double lowPassHz = 8000.0;
    static constexpr double highPassHz = 100.0;
    static constexpr double pitchSemitones = 3.0;
    static constexpr double pan = 0.3;

    // The --tail that makes a render of the groove exactly `seconds` long: one sixteenth.
    static constexpr double tailSeconds = 60.0 / tempoBpm / 4.0;

    static inline const juce::String kitFileName { "bench-kit.bxkt" };
    static inline const juce::String grooveFileName { "bench.mid" };

    struct Files
    {
        juce::File kit, groove;
    };

    static bool write (const juce::File& folder, Files& written, juce::String& error);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BenchWorkload)
};
