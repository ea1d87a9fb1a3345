#include "TextFromOutside.h"

namespace TextFromOutside
{
    bool isValidUtf8 (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);
        size_t i = 0;

        while (i < size)
        {
            const auto lead = bytes[i];

            if (lead == 0)
                return false;

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            int length = 0;
            juce::uint32 codePoint = 0, minimum = 0;

            if ((lead & 0xe0) == 0xc0)      { length = 2; codePoint = lead & 0x1fu; minimum = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { length = 3; codePoint = lead & 0x0fu; minimum = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { length = 4; codePoint = lead & 0x07u; minimum = 0x10000; }
            else return false;

            if (i + (size_t) length > size)
                return false;

            for (int k = 1; k < length; ++k)
            {
                const auto next = bytes[i + (size_t) k];
                if ((next & 0xc0) != 0x80)
                    return false;
                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += (size_t) length;
        }

        return true;
    }

    std::optional<juce::String> read (const juce::File& file, juce::int64 maxBytes, juce::String& error)
    {
        if (! file.existsAsFile())
        {
            error = "no such file: " + file.getFullPathName();
            return {};
        }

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
