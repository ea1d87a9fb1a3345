#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Text and XML read from outside (kit files, host state blocks, foreign kit files).
// JUCE's String and XML parser assume well-formed UTF-8 and read past their buffers
// on anything else, so bytes from outside are checked before either sees them.
// JUCE's parser also never returns from some documents with a processing instruction
// inside an element ("<a>x<?p?>y</a>"), which would freeze the host; our files carry
// none beyond the XML declaration, so a document with one anywhere else is refused
// before it reaches the parser.
namespace SafeXml
{
    // Strict UTF-8: no stray or missing continuation bytes, no overlong forms (they
    // would hide '<' or '?' from a check on the raw bytes), no surrogates, nothing
    // past U+10FFFF. A zero byte is taken as text like any other here.
    bool isValidUtf8 (const void* data, size_t numBytes);

    // Bytes from outside as text: up to the first zero byte (a C string's end, which
    // the binary state wrapping ends in), after a UTF-8 byte-order mark if there is
    // one; text with a UTF-16 byte-order mark is converted. Nothing when the text
    // is not well-formed.
    std::optional<juce::String> textFromBytes (const void* data, size_t numBytes);

    bool hasStrayProcessingInstruction (const juce::String& text);

    // nullptr when the text is not XML or is refused.
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
    std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t numBytes);
    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

    // The binary wrapping of juce::AudioProcessor::copyXmlToBinary; nullptr when it is not one.
    std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes);

    // Number text from outside, made safe for JUCE's conversion to double: JUCE adds up an
    // exponent's digits in an int, which overflows past nine of them ("0E4673004150", found
    // by fuzzing host states). Such an exponent becomes 999999999, which JUCE turns into the
    // same infinity or zero it gives any exponent past the range of a double; all other text
    // comes back as it was.
    juce::String numberText (const juce::String& text);

    // JUCE's getDoubleValue of that text.
    double toDouble (const juce::String& text);
}
