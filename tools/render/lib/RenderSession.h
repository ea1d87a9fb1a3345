#pragma once

#include "MidiFileTimeline.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// Drives an audio processor offline, block by block, with a MIDI timeline, as a
// host would: the linked engine and a hosted plug-in go through the same loop.
// Message thread (the loop stands in for the host's audio thread).
class RenderSession final
{
public:
    // Half a step of 24-bit audio: quieter samples are written as zero.
    static constexpr float silenceThreshold = 1.0f / 16777216.0f;

    // The sound counts as ended after this much silence past the last event; a
    // shorter gap inside a sample does not end the render.
    static constexpr double silenceWindowSeconds = 1.0;

    // A sound that never falls silent is cut this long after the last event.
    static constexpr double maxAutomaticTailSeconds = 120.0;

    struct Settings
    {
        double sampleRate = 48000.0;
        int blockSize = 512;

        // Set: render exactly this long after the last event. Unset: until the
        // sound has ended, with the trailing silence left out.
        std::optional<double> tailSeconds;
    };

    // Channels that may carry sound: bit c for channel c (channels past 63 always count).
    // A channel whose bit is clear holds only zeros.
    using ChannelMask = juce::uint64;
    static constexpr ChannelMask allChannels = ~(ChannelMask) 0;
    static bool mayCarry (ChannelMask mask, int channel) noexcept { return channel >= 64 || ((mask >> channel) & 1) != 0; }

    // Receives the audio in order, with all of the processor's output channels, and which
    // of them may carry sound; returning false stops the render.
    using Sink = std::function<bool (const juce::AudioBuffer<float>& audio, ChannelMask soundingChannels)>;

    // Samples rendered so far, and the length the render is known to reach.
    using Progress = std::function<void (juce::int64 renderedSamples, juce::int64 knownLength)>;

    struct Result
    {
        juce::int64 samplesRendered = 0; // processed, including silence left out at the end
        juce::int64 samplesWritten = 0;  // handed to the sink
        double secondsTaken = 0.0;       // wall-clock time of the processing loop
        double cpuSecondsTaken = 0.0;    // CPU time of this thread in the loop (one core's work)
        bool cancelled = false;
        bool sinkFailed = false;

        bool ok() const { return ! cancelled && ! sinkFailed; }
        // Audio seconds per second taken, by the clock or by CPU time.
        double realtimeFactor (double sampleRate) const;
        double cpuRealtimeFactor (double sampleRate) const;
    };

    static Result render (juce::AudioProcessor& processor, const MidiFileTimeline& timeline, const Settings& settings,
                          const Sink& sink, const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderSession)
};
