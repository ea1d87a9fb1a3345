// batterix-render: renders a MIDI file through a Batterix lite drum kit offline,
// with the instrument's own engine or a built plug-in. See --help.
#include "lib/RenderCommand.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
    std::atomic<bool> interruptRequested { false };

    // Ctrl-C ends the render cleanly, so its temporary files are removed; a
    // second one ends the program at once.
    void requestInterrupt (int signalNumber)
    {
        interruptRequested = true;
        std::signal (signalNumber, SIG_DFL);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    std::signal (SIGINT, requestInterrupt);
    std::signal (SIGTERM, requestInterrupt);

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    return RenderCommand::run (args, std::cout, std::cerr, isatty (STDERR_FILENO) != 0, &interruptRequested);
}
