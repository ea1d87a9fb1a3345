// A sample is read as what its bytes say it is, whatever its name says: users rename
// files, and kits from elsewhere carry files named for another format.

#include <gtest/gtest.h>

#include "engine/SampleFormats.h"
#include "plugin/BatterixAudioProcessor.h"
#include "state/UserDialogs.h"
#include "support/TestSupport.h"
#include "tools/render/lib/KitSource.h"

using namespace testing_support;

namespace
{
    // 4410 frames, a tenth of a second at the 44.1 kHz the files are written at.
    constexpr int toneFrames = 4410;

    juce::AudioBuffer<float> tone()
    {
        // A mono signal that is not silent, so each encoder has real audio to store and the reader
        // has a known length to report.
        return makeBuffer (1, toneFrames, [] (int, int i) { return 0.5f * std::sin ((float) i * 0.05f); });
    }

    // MPEG-1 layer III frames at 128 kbit/s and 44.1 kHz, put together by hand (JUCE
    // writes no MP3): side information and main data all zero, so each decodes to
    // 1152 frames of silence.
    juce::MemoryBlock silentMp3 (int numFrames, bool withId3Tag)
    {
        juce::MemoryOutputStream out;
        // The tag goes first so the frames sit behind it, the layout the tagged case must still be
        // read as MP3 from.
        if (withId3Tag)
        {
            const juce::uint8 tag[] = { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0 };
            out.write (tag, sizeof (tag));
        }
        for (int i = 0; i < numFrames; ++i)
        {
            const juce::uint8 header[] = { 0xff, 0xfb, 0x90, 0xc0 };
            out.write (header, sizeof (header));
            // Each frame takes 417 bytes with its header, so the frames follow one another with no
            // bytes between them.
            out.writeRepeatedByte (0, 417 - sizeof (header));
        }
        return out.getMemoryBlock();
    }

    // What a file holds, independent of the name it is written under.
    enum class Content { wav, aiff, flac, oggVorbis, mp3, mp3WithTag, text };

    void write (const juce::File& file, Content content)
    {
        switch (content)
        {
            case Content::wav:        { juce::WavAudioFormat f;       writeAudio (file, f, tone(), 44100.0); break; }
            case Content::aiff:       { juce::AiffAudioFormat f;      writeAudio (file, f, tone(), 44100.0); break; }
            case Content::flac:       { juce::FlacAudioFormat f;      writeAudio (file, f, tone(), 44100.0); break; }
            case Content::oggVorbis:  { juce::OggVorbisAudioFormat f; writeAudio (file, f, tone(), 44100.0, 16, 5); break; }
            // Raw bytes are written so no encoder is involved; the text case gives bytes that no
            // format claims.
            case Content::mp3:        file.replaceWithData (silentMp3 (8, false).getData(), silentMp3 (8, false).getSize()); break;
            case Content::mp3WithTag: file.replaceWithData (silentMp3 (8, true).getData(), silentMp3 (8, true).getSize()); break;
            case Content::text:       file.replaceWithText ("kick drum, take 3\n"); break;
        }
    }

    struct Case
    {
        const char* name;
        Content content;
        const char* readAs;   // the format's name; empty when refused
    };

    // Each case's name is also its file name, so the extension is whatever the name ends with: a
    // WAV stream under .aif, an AIFF stream under .wav, FLAC under .wav, and text under .wav, .mp3
    // and .aiff.
    const Case cases[] {
        { "wav named aif.aif",        Content::wav,        "WAV file" },
        { "aiff named wav.wav",       Content::aiff,       "AIFF file" },
        { "flac named wav.wav",       Content::flac,       "FLAC file" },
        { "ogg named flac.flac",      Content::oggVorbis,  "Ogg-Vorbis file" },
        { "mp3 named ogg.ogg",        Content::mp3,        "MP3 file" },
        { "mp3 with a tag named.wav", Content::mp3WithTag, "MP3 file" },
        { "aiff named right.aiff",    Content::aiff,       "AIFF file" },
        { "text named wav.wav",       Content::text,       "" },
        { "text named mp3.mp3",       Content::text,       "" },
        { "text named aiff.aiff",     Content::text,       "" },
    };
}

TEST (SampleContent, EachFileIsReadAsWhatItsBytesSayOrRefusedWithTheUsualWarning)
{
    TempFolder temp;
    // Warnings raised while loading are collected in dialogs rather than shown, so the test can
    // read and count them.
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped { dialogs };

    BatterixAudioProcessor processor;
    juce::AudioFormatManager formats;
    SampleFormats::registerAll (formats);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp / c.name;
        write (file, c.content);
        // An empty readAs marks a file that both the reader and the pad loader must refuse.
        const bool readable = juce::String (c.readAs).isNotEmpty();

        const auto reader = SampleFormats::createReader (formats, file);
        ASSERT_EQ (reader != nullptr, readable);
        if (reader != nullptr)
        {
            EXPECT_EQ (reader->getFormatName(), c.readAs);
            // A decoded MP3 must report at least one frame's 1152 samples; every other format must
            // report at least the tone's length.
            EXPECT_GE (reader->lengthInSamples, c.content == Content::mp3 || c.content == Content::mp3WithTag ? 1152 : toneFrames);
        }

        // A pad, as a drop or "Load sample..." loads it.
        dialogs.warnings.clear();
        // Warnings are cleared before each load so the count below belongs to this case alone; pad
        // 0 is loaded again for every case.
        EXPECT_EQ (processor.loadPadSample (0, file.getFullPathName(), "x"), readable);
        if (readable)
        {
            EXPECT_TRUE (dialogs.warnings.isEmpty());
        }
        else
        {
            // A refused file gives exactly one warning, the same one an unknown extension would
            // give.
            ASSERT_EQ (dialogs.warnings.size(), 1);
            EXPECT_EQ (dialogs.warnings[0].message, "Unsupported sample format!");
        }
    }
}

TEST (SampleContent, TheContentDecidesOnlyWhenItNamesAFormat)
{
    struct Head { const char* bytes; int size; const char* extension; };
    // Each head pairs leading bytes with the extension they should give; an empty extension means
    // the bytes name no format, which includes a bare RIFF, four bytes alone and an empty stream.
    const Head heads[] {
        { "RIFF\x10\0\0\0WAVEfmt ", 16, ".wav" },
        { "RF64\xff\xff\xff\xffWAVEds64", 16, ".wav" },
        { "RIFF\x10\0\0\0AVI LIST", 16, "" },           // RIFF, but no audio
        { "FORM\0\0\0\x10" "AIFCFVER", 16, ".aiff" },
        { "FORM\0\0\0\x10" "8SVXVHDR", 16, "" },
        { "fLaC\0\0\0\x22", 8, ".flac" },
        { "OggS\0\x02\0\0", 8, ".ogg" },
        { "ID3\x03\0\0\0\0\0\0fLaC", 14, ".flac" },      // a FLAC file behind an ID3 tag
        { "ID3\x03\0\0\0\0\0\0\xff\xfb\x90\xc0", 14, ".mp3" },
        { "\xff\xfb\x90\xc0", 4, ".mp3" },
        { "\xff\xfb\xf0\xc0", 4, "" },                   // bit rate index 15 is no frame
        { "\xff\xf9\x90\xc0", 4, "" },                   // layer 0 is reserved
        { "RIFF", 4, "" },
        { "", 0, "" },
    };

    for (const auto& h : heads)
    {
        juce::MemoryInputStream stream (h.bytes, (size_t) h.size, false);
        // Detection starts from the beginning and must leave the stream there, ready for the
        // reader that follows.
        stream.setPosition (0);
        EXPECT_EQ (SampleFormats::extensionForContent (stream), h.extension) << juce::String::toHexString (h.bytes, h.size);
        EXPECT_EQ (stream.getPosition(), 0) << "the stream is put back";
    }
}

TEST (SampleContent, TheKitCheckAndTheRendererReadAFileByItsContent)
{
    TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped { dialogs };

    // Both files end in .wav, but only one of them holds audio.
    const auto aiffNamedWav = temp / "snare.wav";
    write (aiffNamedWav, Content::aiff);
    const auto textNamedWav = temp / "notes.wav";
    write (textNamedWav, Content::text);

    BatterixAudioProcessor source;
    ASSERT_TRUE (source.loadPadSample (0, aiffNamedWav.getFullPathName(), "snare"));
    const auto kit = temp / "kit.bxkt";
    ASSERT_TRUE (source.saveDrumKit (kit));
    // Child index 1 is the second pad, which the problem report numbers as pad 2.
    auto child = source.padsTree.getChild (1);
    child.setProperty ("padFile", textNamedWav.getFullPathName(), nullptr);
    const auto withText = temp / "with-text.bxkt";
    ASSERT_TRUE (source.saveDrumKit (withText));

    juce::AudioFormatManager formats;
    SampleFormats::registerAll (formats);
    juce::String error;

    // A kit whose only sample is AIFF under a .wav name must report no problems.
    const auto good = KitSource::fromKitFile (kit, error);
    ASSERT_TRUE (good.has_value()) << error;
    EXPECT_TRUE (good->findSampleProblems (formats).isEmpty());

    const auto bad = KitSource::fromKitFile (withText, error);
    ASSERT_TRUE (bad.has_value()) << error;
    const auto problems = bad->findSampleProblems (formats);
    ASSERT_EQ (problems.size(), 1);
    // The text file is reported by its full path as undecodable, and it is the only problem found.
    EXPECT_EQ (problems[0].describe(), "pad 2: sample file cannot be decoded: " + textNamedWav.getFullPathName());
}
