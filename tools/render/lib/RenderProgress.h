#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// A one-line progress bar on a terminal: it appears only once a render has run for
// a moment, redraws a few times a second and is wiped when the render ends.
class RenderProgress final
{
public:
    static constexpr double showAfterSeconds = 0.5;
    static constexpr double redrawIntervalSeconds = 0.1;
    static constexpr int barWidth = 30;

    RenderProgress (std::ostream& stream, bool enabled, double sampleRate);
    ~RenderProgress();

    void update (juce::int64 renderedSamples, juce::int64 knownLength);
    void finish();

    // The text of the bar for a state of the render (without the leading carriage return).
    static juce::String formatLine (juce::int64 renderedSamples, juce::int64 knownLength, double sampleRate);

private:
    std::ostream& stream;
    const bool enabled;
    const double sampleRate;
    const double startTime;
    double lastDrawTime = 0.0;
    bool drawn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderProgress)
};
