/*
 * Reads text files from outside into a juce::String only once each check passes: the file exists,
 * is no larger than maxBytes, loads, and is strict UTF-8 with no zero byte. Each failure returns
 * an empty optional and sets error to one line naming the file.
 */
#include "TextFromOutside.h"
#include "SafeXml.h"

#include <cstring>

namespace TextFromOutside
{
    bool isValidUtf8 (const void* data, size_t size)
    {
        // SafeXml's check, and no zero byte: these texts are never C strings.
        return std::memchr (data, 0, size) == nullptr && SafeXml::isValidUtf8 (data, size);
    }

    std::optional<juce::String> read (const juce::File& file, juce::int64 maxBytes, juce::String& error)
    {
        if (! file.existsAsFile())
        {
            error = "no such file: " + file.getFullPathName();
            return {};
        }

        // Checked before loading, so an oversized file is never read into memory.
        if (file.getSize() > maxBytes)
        {
            error = file.getFullPathName() + " is too large (" + juce::File::descriptionOfSizeInBytes (file.getSize()) + ")";
            return {};
        }

        juce::MemoryBlock block;
        if (! file.loadFileAsData (block))
        {
            error = "cannot read " + file.getFullPathName();
            return {};
        }

        const auto* data = static_cast<const char*> (block.getData());
        auto size = block.getSize();

        // A 10-byte file starting with the byte-order mark leaves 7 bytes for the check and the
        // string.
        if (size >= 3 && std::memcmp (data, "\xEF\xBB\xBF", 3) == 0)
        {
            data += 3;
            size -= 3;
        }

        if (! isValidUtf8 (data, size))
        {
            error = file.getFullPathName() + " is not UTF-8 text";
            return {};
        }

        return juce::String::fromUTF8 (data, (int) size);
    }
}
