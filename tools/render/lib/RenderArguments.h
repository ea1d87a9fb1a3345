#pragma once

#include "RenderOptions.h"

// The renderer's command line: parsing, checking and the --help text. Any thread.
class RenderArguments final
{
public:
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 384000.0;
    static constexpr int maxBlockSize = 16384;
    static constexpr double maxTailSeconds = 3600.0;

    struct Result
    {
        RenderOptions options;
        juce::String error; // one line; empty when the arguments are usable

        bool ok() const { return error.isEmpty(); }
    };

    // args excludes the program name; relative paths are taken from workingDirectory.
    static Result parse (const juce::StringArray& args, const juce::File& workingDirectory);

    static juce::String helpText();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderArguments)
};
