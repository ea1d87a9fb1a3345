#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <ostream>

// One run of batterix-render, from its arguments to its exit status: reads the MIDI
// file and the kit or state, checks the samples, renders through the linked engine
// or a built plug-in and writes the files. Errors are single lines on err.
// Message thread.
class RenderCommand final
{
public:
    enum ExitStatus
    {
        success = 0,
        failure = 1,        // an input cannot be read, an output cannot be written, the plug-in fails
        badArguments = 2,
        missingSamples = 3, // and nothing was written
        interrupted = 130
    };

    static inline const juce::String programName { "batterix-render" };

    // args excludes the program name. The progress bar is drawn on err only when
    // err is a terminal. cancel, when set, stops a render in progress.
    static int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool errIsTerminal,
                    const std::atomic<bool>* cancel = nullptr);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderCommand)
};
