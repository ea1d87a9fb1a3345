#pragma once

#include <juce_core/juce_core.h>

// The name a pad shows for a sample file: the file name without its extension.
// A name whose only dot starts it (".hidden"), or with no dot, is kept whole;
// a path with no folder is treated as a bare file name. Only the platform's
// folder separator splits folders. Any thread.
juce::String sampleDisplayName (const juce::String& fullPath);
