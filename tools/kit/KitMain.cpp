// batterix-kit: checks, imports and collects Batterix lite drum kits. See --help.
#include "lib/KitCommand.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    return KitCommand::run (args, std::cout, std::cerr);
}
