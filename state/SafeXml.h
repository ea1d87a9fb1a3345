#pragma once

#include <juce_core/juce_core.h>

// XML read from outside (kit files, host state blocks). JUCE's parser never returns
// from some documents with a processing instruction inside an element ("<a>x<?p?>y</a>"),
// which would freeze the host; our files carry none beyond the XML declaration, so a
// document with one anywhere else is refused before it reaches the parser.
namespace SafeXml
{
    bool hasStrayProcessingInstruction (const juce::String& text);

    // nullptr when the text is not XML or is refused.
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    // The binary wrapping of juce::AudioProcessor::copyXmlToBinary; nullptr when it is not one.
    std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes);
}
