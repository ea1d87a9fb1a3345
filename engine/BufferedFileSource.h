#pragma once

#include <juce_core/juce_core.h>

// A sample file read through a buffer. The audio readers take a file's header a few
// bytes at a time and its audio in pieces of a few kilobytes, and the waveform summary
// reads it again; unbuffered, every piece is a call into the system. The same hash as
// the file's own source, so the waveform cache finds what it kept for the file. A sound
// keeps its reader, and so the buffer, for its waveform: the buffer is kept small.
class BufferedFileSource final : public juce::InputSource
{
public:
    static constexpr int bufferBytes = 8192;

    explicit BufferedFileSource (const juce::File& fileToRead) : file (fileToRead, false) {}

    juce::InputStream* createInputStream() override { return buffered (file.createInputStream()); }

    juce::InputStream* createInputStreamFor (const juce::String& relatedItemPath) override
    {
        return buffered (file.createInputStreamFor (relatedItemPath));
    }

    juce::int64 hashCode() const override { return file.hashCode(); }

private:
    static juce::InputStream* buffered (juce::InputStream* stream)
    {
        return stream != nullptr ? new juce::BufferedInputStream (stream, bufferBytes, true) : nullptr;
    }

    juce::FileInputSource file;
};
