#include "SafeXml.h"

namespace SafeXml
{
    bool hasStrayProcessingInstruction (const juce::String& text)
    {
        auto body = text.trimStart();

        if (body.startsWithChar ((juce::juce_wchar) 0xfeff))
            body = body.substring (1).trimStart();

        if (body.startsWith ("<?xml"))
        {
            const auto endOfDeclaration = body.indexOf ("?>");

            if (endOfDeclaration < 0)
                return true;

            body = body.substring (endOfDeclaration + 2);
        }

        return body.contains ("<?");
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
