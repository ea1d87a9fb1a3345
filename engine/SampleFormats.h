#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// The sample formats the instrument reads: WAV, AIFF, FLAC, Ogg Vorbis, MP3, in the
// order of AudioFormatManager::registerBasicFormats. The instrument takes only the
// audio of a file. JUCE's WAV and AIFF readers decode the text of metadata chunks
// (iXML, axml, LIST, MARK, COMT, ...) unchecked, reading past their buffers on
// malformed UTF-8 and never returning from some XML, so their readers are handed
// the file with every chunk but the audio's renamed to one they skip, and files whose
// frames those readers cannot decode whole (samples of other than 8, 16, 24 or 32
// bits, frames larger than their buffer) are refused. FLAC files go to a copy of
// JUCE's reader that reads only the channels each frame has.
namespace SampleFormats
{
    void registerAll (juce::AudioFormatManager& formatManager);

    // Where a WAV or AIFF stream's metadata chunks start, as the reader would walk
    // it from the stream's position; empty for anything else. The stream is put
    // back where it was.
    std::vector<juce::int64> findMetadataChunks (juce::InputStream& stream, bool isAiff);

    // The extension of the format a file's first bytes name: ".wav" (RIFF, RF64),
    // ".aiff" (FORM with AIFF or AIFC), ".flac" (fLaC, also after an ID3 tag), ".ogg"
    // (OggS) or ".mp3" (an ID3 tag, or an MPEG audio frame header at the start).
    // Empty when they name none of these. The stream is put back where it was.
    juce::String extensionForContent (juce::InputStream& stream);

    // A reader for a sample: the format its content names, or, only when the content
    // names none, the one its file name's extension names (a renamed or mislabelled
    // file is read as what it is). Null when that format refuses it.
    std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formatManager,
                                                           juce::InputSource& source, const juce::File& file);
    std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formatManager,
                                                           const juce::File& file);

    // No file has this many chunks but a damaged or hostile one: it is refused.
    constexpr size_t maxMetadataChunks = 4096;
}
