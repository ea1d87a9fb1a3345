#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

// Whether any sample of a channel is other than zero (either sign): one pass over its bits,
// which the compiler vectorises, at a fraction of the cost of a min/max scan. Most of the
// instrument's 32 channels are silent in most blocks; this lets the renderer skip them.
inline bool carriesAnything (const float* data, int numSamples) noexcept
{
    juce::uint32 bits = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        juce::uint32 sampleBits;
        std::memcpy (&sampleBits, data + i, sizeof (sampleBits));
        bits |= sampleBits << 1; // the sign bit shifted out: -0 is silence too
    }

    return bits != 0;
}
