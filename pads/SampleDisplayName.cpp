/*
 * Cuts a path down to its bare file name with two last-index searches.
 */
#include "SampleDisplayName.h"

juce::String sampleDisplayName (const juce::String& fullPath)
{
    const auto lastSeparator = fullPath.lastIndexOfChar (juce::File::getSeparatorChar());
    const auto lastDot = fullPath.lastIndexOfChar ('.');

    // Where the separator is '/', "/a/kick.wav" has its separator at 2 and its dot at 7; 3 < 7
    // gives "kick".
    if (lastSeparator + 1 < lastDot)
        return fullPath.substring (lastSeparator + 1, lastDot);

    if (lastSeparator < 0)
        return fullPath;

    return fullPath.substring (lastSeparator + 1);
}
