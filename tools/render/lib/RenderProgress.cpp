/*
 * Shows a render's progress as one terminal line. update stays quiet for the first half second and
 * between redraws, then rewrites the line in place with a carriage return and an erase-to-end
 * escape. finish, also run by the destructor, wipes the line only if one was drawn.
 */
#include "RenderProgress.h"

namespace
{
    double nowSeconds()
    {
        return juce::Time::getMillisecondCounterHiRes() * 0.001;
    }
}

RenderProgress::RenderProgress (std::ostream& s, bool isEnabled, double rate)
    : stream (s), enabled (isEnabled), sampleRate (rate), startTime (nowSeconds())
{
}

RenderProgress::~RenderProgress()
{
    finish();
}

juce::String RenderProgress::formatLine (juce::int64 rendered, juce::int64 knownLength, double rate)
{
    // Example: 24000 of 48000 samples gives 0.5, so 15 of 30 cells are filled and the status reads
    // 50%. A knownLength of 0 shows a full bar.
    const auto fraction = knownLength > 0 ? juce::jlimit (0.0, 1.0, (double) rendered / (double) knownLength) : 1.0;
    const auto filled = juce::roundToInt (fraction * barWidth);

    // Past the last MIDI event the render goes on until the sound ends: no percentage then.
    const auto status = rendered <= knownLength ? juce::String (juce::roundToInt (fraction * 100.0)) + "%"
                                                : juce::String ("tail");

    return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", barWidth - filled) + "] "
           + status.paddedLeft (' ', 4) + "  " + juce::String ((double) rendered / rate, 1) + " s";
}

void RenderProgress::update (juce::int64 rendered, juce::int64 knownLength)
{
    if (! enabled)
        return;

    const auto now = nowSeconds();
    // lastDrawTime starts at 0, so the first call past the start delay always draws.
    if (now - startTime < showAfterSeconds || now - lastDrawTime < redrawIntervalSeconds)
        return;

    lastDrawTime = now;
    drawn = true;
    stream << "\r" << formatLine (rendered, knownLength, sampleRate) << "\x1b[K" << std::flush;
}

void RenderProgress::finish()
{
    if (drawn)
        stream << "\r\x1b[K" << std::flush;
    // Cleared so that a later finish, such as the destructor's after an explicit call, writes
    // nothing.
    drawn = false;
}
