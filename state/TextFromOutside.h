#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Text files read from outside (kits of other programs, SFZ files) are checked as
// UTF-8 before juce::String or the XML parser sees them: JUCE's string arithmetic
// does not survive malformed UTF-8.
namespace TextFromOutside
{
    // Strict UTF-8 (SafeXml::isValidUtf8) with no zero byte.
    bool isValidUtf8 (const void* data, size_t size);

    // The file's text without a leading byte-order mark; an empty optional and a
    // one-line error when it cannot be read, is larger than maxBytes or is not UTF-8.
    std::optional<juce::String> read (const juce::File& file, juce::int64 maxBytes, juce::String& error);
}
