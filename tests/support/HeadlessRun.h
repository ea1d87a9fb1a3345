#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
    // How a program run without a display ended.
    struct HeadlessRun
    {
        bool started = false;
        bool finished = false; // false: still running at the time limit, then killed
        int exitCode = -1;     // when it exited
        int signal = 0;        // when a signal ended it (SIGSEGV for a crash)
        juce::String out, err;

        juce::String describe() const;

        // The lines of stderr that begin with prefix, in order.
        juce::StringArray errLinesStartingWith (const juce::String& prefix) const;
    };

    // Runs a program as a headless host or render server would: without DISPLAY or
    // XAUTHORITY, with the extra variables given ("NAME=value"), stdout and stderr
    // kept apart. Killed if it has not ended within timeoutMs.
    HeadlessRun runWithoutDisplay (const juce::StringArray& arguments, const juce::StringArray& extraEnvironment = {},
                                   int timeoutMs = 120000);
}
