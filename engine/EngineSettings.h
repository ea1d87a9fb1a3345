#pragma once

#include <atomic>

// What the pad synthesisers need of the instance's settings: the note of pad 1
// and the flag they raise when a pad's sound changes (read by the editor's
// timer). Settings derives from this, so the engine never sees the rest.
struct EngineSettings
{
    static constexpr int defaultBaseNote = 36;

    const int baseNote = defaultBaseNote;
    std::atomic<bool> padsChanged { false };
};
