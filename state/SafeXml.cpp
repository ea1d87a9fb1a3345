#include "SafeXml.h"

#include <cstring>
#include <string_view>

namespace SafeXml
{
    bool hasStrayProcessingInstruction (const juce::String& text)
    {
        // On the raw bytes: the text may be malformed UTF-8, which juce::String's
        // character arithmetic does not survive.
        const auto* raw = text.toRawUTF8();
        std::string_view body (raw, std::strlen (raw));

        const auto skipWhitespace = [&body]
        {
            while (! body.empty() && (body.front() == ' ' || body.front() == '\t' || body.front() == '\r' || body.front() == '\n'))
                body.remove_prefix (1);
        };

        skipWhitespace();
        if (body.substr (0, 3) == "\xEF\xBB\xBF")
        {
            body.remove_prefix (3);
            skipWhitespace();
        }

        if (body.substr (0, 5) == "<?xml")
        {
            const auto endOfDeclaration = body.find ("?>");

            if (endOfDeclaration == std::string_view::npos)
                return true;

            body.remove_prefix (endOfDeclaration + 2);
        }

        return body.find ("<?") != std::string_view::npos;
    }

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        if (hasStrayProcessingInstruction (text))
            return {};

        return juce::parseXML (text);
    }

    std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes)
    {
        // Same layout as JUCE's: magic number, text length, UTF-8 text.
        constexpr juce::uint32 magicXmlNumber = 0x21324356;
        constexpr int headerSize = 8;

        if (data == nullptr || sizeInBytes <= headerSize
            || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
            return {};

        const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (textLength <= 0)
            return {};

        return parse (juce::String::fromUTF8 (static_cast<const char*> (data) + headerSize,
                                              juce::jmin (sizeInBytes - headerSize, textLength)));
    }
}
