#include "SafeXml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace SafeXml
{
    // Walks the bytes one sequence at a time. A lead byte sets how many continuation bytes follow
    // and the smallest code point that length may encode. The continuations are folded in six bits
    // each, and the result is checked against that minimum, U+10FFFF and the surrogate range.
    bool isValidUtf8 (const void* data, size_t numBytes)
    {
        // A null pointer is accepted only as an empty range.
        if (data == nullptr)
            return numBytes == 0;

        const auto* bytes = static_cast<const juce::uint8*> (data);
        size_t i = 0;

        while (i < numBytes)
        {
            // Most of a kit or a state is ASCII: eight bytes at a time while it lasts.
            for (std::uint64_t word; numBytes - i >= sizeof (word); i += sizeof (word))
            {
                std::memcpy (&word, bytes + i, sizeof (word));

                // On a word with any high bit set the loop stops with i still at that word's first
                // byte, so the byte steps below find the non-ASCII byte themselves; after each
                // multibyte sequence the outer loop comes back here.
                if ((word & 0x8080808080808080ull) != 0)
                    break;
            }

            // The ASCII run reached the end exactly.
            if (i == numBytes)
                break;

            const auto lead = bytes[i];

            // An ASCII byte in the short tail, or ahead of a non-ASCII byte in the same word.
            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t numContinuations = 0;
            juce::uint32 lowest = 0;

            // C0 and C1 could only start overlong two-byte forms, and F5 and above only code
            // points past U+10FFFF, so they are refused at once.
            if (lead >= 0xc2 && lead <= 0xdf)      { numContinuations = 1; lowest = 0x80; }
            else if (lead >= 0xe0 && lead <= 0xef) { numContinuations = 2; lowest = 0x800; }
            else if (lead >= 0xf0 && lead <= 0xf4) { numContinuations = 3; lowest = 0x10000; }
            else                                   return false; // a continuation byte, C0, C1 or F5..FF

            // A lead with n continuations needs n + 1 bytes from i; E2 with only two bytes left
            // fails here, before any read past the end.
            if (numBytes - i <= numContinuations)
                return false; // cut short by the end

            // The lead keeps 5, 4 or 3 payload bits for 1, 2 or 3 continuations: 0x3f >> 1 is
            // 0x1f, >> 2 is 0x0f, >> 3 is 0x07.
            auto codePoint = (juce::uint32) (lead & (0x3f >> numContinuations));

            for (size_t k = 1; k <= numContinuations; ++k)
            {
                const auto next = bytes[i + k];

                if ((next & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (juce::uint32) (next & 0x3f);
            }

            // Example: E2 82 AC builds 0x20AC, at least 0x800, and passes; E0 80 80 builds 0,
            // under 0x800, so the overlong form is refused; ED A0 80 builds 0xD800, a surrogate.
            if (codePoint < lowest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += numContinuations + 1;
        }

        return true;
    }

    std::optional<juce::String> textFromBytes (const void* data, size_t numBytes)
    {
        // No bytes give an empty String, not an empty optional, so empty input counts as valid
        // text.
        if (data == nullptr || numBytes == 0)
            return juce::String();

        // The JUCE calls below take the size as an int.
        if (numBytes > (size_t) std::numeric_limits<int>::max())
            return {};

        const auto* bytes = static_cast<const char*> (data);

        if (numBytes >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                              || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        {
            // JUCE converts UTF-16 unit by unit within the size; a lone or split
            // surrogate comes out as malformed UTF-8, which the check below refuses.
            auto text = juce::String::createStringFromData (bytes, (int) numBytes);
            const auto* raw = text.toRawUTF8();

            if (! isValidUtf8 (raw, std::strlen (raw)))
                return {};

            return text;
        }

        // The UTF-8 mark is dropped before the check, so it never reaches the text.
        if (numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
        {
            bytes += 3;
            numBytes -= 3;
        }

        // The text stops at the first zero byte, or at the end if there is none; the check and the
        // String cover only that part.
        const auto length = (size_t) (std::find (bytes, bytes + numBytes, '\0') - bytes);

        if (! isValidUtf8 (bytes, length))
            return {};

        return juce::String::fromUTF8 (bytes, (int) length);
    }

    // True when "<?" appears anywhere other than a leading XML declaration, or when that
    // declaration is never closed.
    bool hasStrayProcessingInstruction (const juce::String& text)
    {
        // On the raw bytes, which the callers have checked as UTF-8: no overlong form
        // can hide a '<' or a '?' from this search.
        const auto* raw = text.toRawUTF8();
        std::string_view body (raw, std::strlen (raw));

        const auto skipWhitespace = [&body]
        {
            while (! body.empty() && (body.front() == ' ' || body.front() == '\t' || body.front() == '\r' || body.front() == '\n'))
                body.remove_prefix (1);
        };

        // Whitespace and one UTF-8 byte-order mark may come before the declaration; any other text
        // first leaves "<?xml" to be caught below as a stray instruction.
        skipWhitespace();
        if (body.substr (0, 3) == "\xEF\xBB\xBF")
        {
            body.remove_prefix (3);
            skipWhitespace();
        }

        if (body.substr (0, 5) == "<?xml")
        {
            // Everything up to the first "?>" is the declaration; an unclosed one refuses the
            // document.
            const auto endOfDeclaration = body.find ("?>");

            if (endOfDeclaration == std::string_view::npos)
                return true;

            body.remove_prefix (endOfDeclaration + 2);
        }

        // Any later "<?", a second "<?xml" included, refuses the document.
        return body.find ("<?") != std::string_view::npos;
    }

    namespace
    {
        // Text already checked as UTF-8.
        std::unique_ptr<juce::XmlElement> parseCheckedText (const juce::String& text)
        {
            if (hasStrayProcessingInstruction (text))
                return {};

            return juce::parseXML (text);
        }
    }

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        // A String can hold malformed UTF-8 when it was made from unchecked bytes.
        const auto* raw = text.toRawUTF8();

        // Checked here because a String passed in did not go through textFromBytes.
        if (! isValidUtf8 (raw, std::strlen (raw)))
            return {};

        return parseCheckedText (text);
    }

    std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t numBytes)
    {
        const auto text = textFromBytes (data, numBytes);
        // Text refused by textFromBytes becomes nullptr before either check runs.
        return text.has_value() ? parseCheckedText (*text) : nullptr;
    }

    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
    {
        juce::MemoryBlock bytes;

        // A file that cannot be read gives nullptr, just as malformed text does.
        if (! file.loadFileAsData (bytes))
            return {};

        return parseBytes (bytes.getData(), bytes.getSize());
    }

    std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes)
    {
        // Same layout as JUCE's: magic number, text length, UTF-8 text.
        constexpr juce::uint32 magicXmlNumber = 0x21324356;
        constexpr int headerSize = 8;

        // A block no longer than the eight-byte header holds no text and is refused, as is one
        // whose first four bytes, read little-endian, are not the magic number.
        if (data == nullptr || sizeInBytes <= headerSize
            || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
            return {};

        // The stored length is read as signed, so a value with the top bit set is negative and
        // refused below.
        const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (textLength <= 0)
            return {};

        const auto* text = static_cast<const char*> (data) + headerSize;
        // The stored length counts only up to the bytes present: a header claiming 100 bytes in a
        // 40-byte block reads 32.
        const auto numBytes = (size_t) juce::jmin (sizeInBytes - headerSize, textLength);

        // A block is UTF-8 as JUCE writes it: no byte-order mark is looked for.
        const auto length = (size_t) (std::find (text, text + numBytes, '\0') - text);

        if (! isValidUtf8 (text, length))
            return {};

        return parseCheckedText (juce::String::fromUTF8 (text, (int) length));
    }

    // Copies the text character by character. After each 'e' or 'E' and an optional sign, it
    // counts the digits that follow, leading zeros excluded, without consuming them. Past nine
    // digits the copy gets 999999999 and the digits are skipped; otherwise they are copied later
    // as ordinary characters. Example: "1e0000000000005" has one counted digit and is kept;
    // "2E-1234567890" becomes "2E-999999999".
    juce::String numberText (const juce::String& text)
    {
        constexpr int longestSafeExponent = 9; // digits, leading zeros not counted
        juce::String result;
        auto remaining = text.getCharPointer();
        bool changed = false;

        while (! remaining.isEmpty())
        {
            const auto c = remaining.getAndAdvance();
            result += c;

            if (c != 'e' && c != 'E')
                continue;

            if (*remaining == '+' || *remaining == '-')
                result += remaining.getAndAdvance();

            auto digits = remaining;
            int significant = 0;
            bool leading = true;

            while (digits.isDigit())
            {
                const auto digit = digits.getAndAdvance();
                leading = leading && digit == '0';
                if (! leading)
                    ++significant;
            }

            if (significant > longestSafeExponent)
            {
                result += "999999999";
                remaining = digits;
                changed = true;
            }
        }

        // The original text comes back when nothing was replaced.
        return changed ? result : text;
    }

    double toDouble (const juce::String& text)
    {
        return numberText (text).getDoubleValue();
    }
}
