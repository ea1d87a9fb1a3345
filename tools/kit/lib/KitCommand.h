#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// One run of batterix-kit, from its arguments to its exit status: checks where a
// kit's samples are, imports kits from elsewhere, collects a kit with its samples.
// Errors and reports are lines on err. Message thread.
class KitCommand final
{
public:
    enum ExitStatus
    {
        success = 0,
        failure = 1,        // an input cannot be read or an output cannot be written
        badArguments = 2,
        missingSamples = 3
    };

    static inline const juce::String programName { "batterix-kit" };

    // args excludes the program name.
    static int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

    static juce::String helpText();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KitCommand)
};
