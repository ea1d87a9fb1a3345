#include <gtest/gtest.h>

#include "engine/SampleFormats.h"
#include "plugin/BatterixAudioProcessor.h"
#include "state/SafeXml.h"
#include "state/UserDialogs.h"
#include "support/TestSupport.h"

#include <cmath>
#include <vector>

// Inputs the fuzz targets (tests/fuzz) found faults with, cut down to what shows
// each fault, and what must happen with them now.
namespace
{
    using testing_support::TempFolder;

    // A WAV file as a hostile or damaged one may be: the header fields as given.
    juce::MemoryBlock wavFile (int formatTag, int numChannels, int sampleRate, int bitsPerSample,
                               const void* data, size_t dataBytes, juce::uint32 claimedDataBytes)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt ((int) (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort ((short) formatTag);
        out.writeShort ((short) numChannels);
        out.writeInt (sampleRate);
        out.writeInt (sampleRate * numChannels * bitsPerSample / 8);
        out.writeShort ((short) (numChannels * bitsPerSample / 8));
        out.writeShort ((short) bitsPerSample);
        out.write ("data", 4);
        out.writeInt ((int) claimedDataBytes);
        out.write (data, dataBytes);
        return out.getMemoryBlock();
    }

    struct PlayedPad
    {
        bool loaded = false;
        float peak = 0.0f;
        bool finite = true;
        int soundLength = 0;
    };

    // Loads the bytes as a sample file onto pad 0 and plays it for a while.
    PlayedPad loadAndPlay (const juce::MemoryBlock& bytes, const juce::String& extension)
    {
        TempFolder temp;
        const auto file = temp / ("sample" + extension);
        file.replaceWithData (bytes.getData(), bytes.getSize());

        ScriptedUserDialogs dialogs;
        ScopedUserDialogs scoped (dialogs);
        BatterixAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);

        PlayedPad result;
        result.loaded = processor.loadPadSample (0, file.getFullPathName(), "fuzz");

        if (auto* sound = processor.synthManager.findSound (ASamplerSound::nameForPad (0)))
            result.soundLength = sound->length;

        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, processor.settings.baseNote, (juce::uint8) 127), 0);

        for (int block = 0; block < 8; ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    result.finite = result.finite && std::isfinite (buffer.getSample (ch, i));

            result.peak = juce::jmax (result.peak, testing_support::peak (buffer));
        }

        return result;
    }
}

// SampleFuzz: a float WAV whose samples are finite but enormous (2.6e15) played at
// that level into the host's mix.
TEST (FuzzRegression, AFloatSampleFarPastFullScalePlaysHeldAtTheLimit)
{
    // Stereo frames: the found values, then square waves of them long enough to hear.
    std::vector<float> samples { 0.5f, 2.58e15f, -3.0e20f, 1.0e-3f, 7.0f, -7.0f };
    for (int i = 0; i < 2000; ++i)
    {
        samples.push_back ((i / 50) % 2 == 0 ? 2.58e15f : -2.58e15f);
        samples.push_back ((i / 50) % 2 == 0 ? -3.0e20f : 3.0e20f);
    }

    const auto bytes = samples.size() * sizeof (float);
    const auto played = loadAndPlay (wavFile (3, 2, 48000, 32, samples.data(), bytes, (juce::uint32) bytes), ".wav");

    ASSERT_TRUE (played.loaded);
    EXPECT_TRUE (played.finite);
    EXPECT_GT (played.peak, 1.0f) << "headroom past full scale is kept";
    EXPECT_LE (played.peak, ASamplerSound::maxSampleMagnitude * 2.0f) << "default volume and centre pan";
}

// SampleFuzz: a header claiming far more audio than the file holds had the whole
// claim allocated (7.4 GB for a file of a few hundred bytes), which ends the host.
TEST (FuzzRegression, ASampleWhoseHeaderClaimsMoreThanTheFileHoldsTakesOnlyWhatIsThere)
{
    std::vector<juce::int16> frames;
    for (int i = 0; i < 100; ++i)
    {
        frames.push_back ((juce::int16) (i % 20 < 10 ? 20000 : -20000));
        frames.push_back ((juce::int16) (i % 20 < 10 ? -20000 : 20000));
    }

    const auto bytes = frames.size() * sizeof (juce::int16);
    const auto file = wavFile (1, 2, 44100, 16, frames.data(), bytes, 0x7ffffff0u);
    const auto played = loadAndPlay (file, ".wav");

    ASSERT_TRUE (played.loaded);
    EXPECT_GE (played.soundLength, 100);
    EXPECT_LE (played.soundLength, (int) file.getSize() / 4) << "no more frames than the file's bytes can hold";
    EXPECT_TRUE (played.finite);
    EXPECT_GT (played.peak, 0.01f) << "it plays";
}

// SampleFuzz: an AIFF file of 4-bit mono samples, frames of no whole byte, made
// JUCE's reader divide by zero (the fuzzer's input, 122 bytes, is kept in
// tests/fuzz/regressions). Frames larger than the reader's buffer made it loop for
// ever, and sample sizes it has no decoder for left the sound undecoded.
TEST (FuzzRegression, WavAndAiffFilesWhoseFramesTheReadersCannotDecodeWholeAreRefused)
{
    const auto aiffFile = [] (int numChannels, int bitsPerSample, int numFrames)
    {
        const auto dataBytes = (size_t) numFrames * (size_t) juce::jmax (1, numChannels * bitsPerSample / 8);
        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        out.writeIntBigEndian ((int) (4 + 26 + 16 + dataBytes));
        out.write ("AIFFCOMM", 8);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian ((short) numChannels);
        out.writeIntBigEndian (numFrames);
        out.writeShortBigEndian ((short) bitsPerSample);
        out.write ("\x40\x0e\xac\x44\0\0\0\0\0\0", 10); // 44100 as an 80-bit float
        out.write ("SSND", 4);
        out.writeIntBigEndian ((int) (8 + dataBytes));
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
        for (size_t i = 0; i < dataBytes; ++i)
            out.writeByte ((char) (i % 7 == 0 ? 0x40 : 0x10));
        return out.getMemoryBlock();
    };

    const auto wavFileOf = [] (int numChannels, int bitsPerSample, int numFrames)
    {
        std::vector<char> data ((size_t) numFrames * (size_t) juce::jmax (1, numChannels * bitsPerSample / 8), 0x30);
        return wavFile (1, numChannels, 44100, bitsPerSample, data.data(), data.size(), (juce::uint32) data.size());
    };

    const struct
    {
        bool isAiff;
        int numChannels, bitsPerSample, numFrames;
        bool playable;
    } cases[] {
        { true, 1, 4, 200, false },      // the fuzzer's find: frames of half a byte
        { true, 1, 12, 200, false },     // no decoder for 12 bits
        { true, 2000, 32, 2, false },    // frames of 8,000 bytes
        { false, 3, 4, 200, false },     // frames of a byte and a half
        { false, 1500, 32, 2, false },   // frames of 6,000 bytes
        { true, 1, 8, 200, true }, { true, 2, 24, 200, true }, { true, 1000, 32, 2, true },
        { false, 1, 16, 200, true }, { false, 2, 32, 200, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.isAiff ? "AIFF, " : "WAV, ") + std::to_string (c.numChannels) + " channels of "
                      + std::to_string (c.bitsPerSample) + " bits");

        const auto played = c.isAiff ? loadAndPlay (aiffFile (c.numChannels, c.bitsPerSample, c.numFrames), ".aiff")
                                     : loadAndPlay (wavFileOf (c.numChannels, c.bitsPerSample, c.numFrames), ".wav");
        EXPECT_EQ (played.loaded, c.playable);
        EXPECT_TRUE (played.finite);

        if (c.playable)
        {
            EXPECT_GT (played.peak, 0.0f);
        }
    }
}

// WaveformFuzz: a cache stream with no channels but 1.7 billion points was taken,
// and walking those points held the caller for seconds (in the instrumented build).
TEST (FuzzRegression, AWaveformStreamWithPointsButNoChannelsIsRefusedAtOnce)
{
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache (4);
    Waveform waveform (formats, cache);

    juce::MemoryOutputStream out;
    out.write ("jatm", 4);
    out.writeInt (Waveform::samplesPerLevelPoint);
    out.writeInt64 (0);           // total samples
    out.writeInt64 (0);           // samples finished
    out.writeInt (0x67000000);    // points per channel
    out.writeInt (0);             // channels
    out.writeInt (0);             // sample rate
    out.writeRepeatedByte (0, 17);

    juce::MemoryInputStream input (out.getData(), out.getDataSize(), false);
    EXPECT_FALSE (waveform.loadFrom (input));
    EXPECT_EQ (waveform.getNumChannels(), 0);

    // An empty summary, as saveTo writes one, still loads.
    juce::MemoryBlock empty;
    {
        juce::MemoryOutputStream emptyOut (empty, false);
        waveform.saveTo (emptyOut);
    }
    juce::MemoryInputStream emptyIn (empty, false);
    EXPECT_TRUE (waveform.loadFrom (emptyIn));
}

// JUCE's XML parser loops for ever on text after a processing instruction inside an
// element; a kit file or a host block like that must be refused, not freeze the host.
TEST (FuzzRegression, XmlWithAProcessingInstructionInsideAnElementIsRefusedAtOnce)
{
    const juce::String strayInstruction ("<?x?>text");
    const juce::String kitText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Batterix FileType=\"DrumKit\">"
                                + strayInstruction + "<PARAMETERS/></Batterix>\r\n");

    EXPECT_FALSE (SafeXml::hasStrayProcessingInstruction ("<?xml version=\"1.0\"?><Batterix FileType=\"DrumKit\"/>"));
    EXPECT_TRUE (SafeXml::hasStrayProcessingInstruction (kitText));
    EXPECT_EQ (SafeXml::parse (kitText), nullptr);

    BatterixAudioProcessor processor;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    testing_support::TempFolder folder;
    const auto kit = folder / "stray.bxkt";
    ASSERT_TRUE (kit.replaceWithText (kitText));
    processor.settings.setActivePad (3);
    EXPECT_FALSE (processor.loadDrumKit (kit));
    EXPECT_EQ (processor.settings.activePadIndex, 3) << "a refused kit changes nothing";

    juce::XmlElement fullState ("FullState");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (fullState, block);
    const auto text = juce::String ("<FullState>") + strayInstruction + "</FullState>";
    juce::MemoryOutputStream wrapped;
    wrapped.writeInt (0x21324356);
    wrapped.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    wrapped << text;
    wrapped.writeByte (0);
    EXPECT_EQ (SafeXml::parseBinary (wrapped.getData(), (int) wrapped.getDataSize()), nullptr);
    EXPECT_NE (SafeXml::parseBinary (block.getData(), (int) block.getSize()), nullptr);
    processor.setStateInformation (wrapped.getData(), (int) wrapped.getDataSize());
    EXPECT_EQ (processor.settings.activePadIndex, 3);
}

// StateFuzz: the check itself once walked a block of malformed UTF-8 with String
// arithmetic and wrote past its buffer.
TEST (FuzzRegression, MalformedUtf8InAStateBlockIsCheckedSafely)
{
    juce::MemoryOutputStream wrapped;
    const char text[] = "<?xml version=\"1.0\"?>\xC3\xFF\xE2\x82<FullState>\xF0\x9F\x98<?a?>b</FullState>\xE2";
    wrapped.writeInt (0x21324356);
    wrapped.writeInt ((int) sizeof (text));
    wrapped.write (text, sizeof (text));
    EXPECT_EQ (SafeXml::parseBinary (wrapped.getData(), (int) wrapped.getDataSize()), nullptr);

    BatterixAudioProcessor processor;
    processor.setStateInformation (wrapped.getData(), (int) wrapped.getDataSize());
    EXPECT_EQ (processor.settings.activePadIndex, 0);
}

namespace
{
    juce::MemoryBlock fromHex (const char* hex)
    {
        juce::MemoryBlock block;
        block.loadFromHexString (hex);
        return block;
    }

    // A host state block around the text, as copyXmlToBinary lays it out.
    juce::MemoryBlock stateBlock (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size() + 1);
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    struct Utf8Case
    {
        const char* where;
        std::string text; // with "@" standing for the bytes under test
        std::string bytes;
        bool valid;
    };

    std::string withBytes (const Utf8Case& c)
    {
        auto text = c.text;
        text.replace (text.find ('@'), 1, c.bytes);
        return text;
    }

    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string stateInAttribute = declaration + "<FullState activePad=\"5\" loadedDrumKitName=\"k@t\"/>";
    const std::string stateInText = declaration + "<FullState activePad=\"5\"><note>a@b</note></FullState>";

    // The found block's neighbours: where the bad bytes sit and what they are, with
    // well-formed text beside them that must still load.
    const std::vector<Utf8Case> stateCases {
        { "declaration", "<?xml version=\"1.0\" encoding=\"UT@F-8\"?><FullState activePad=\"5\"/>", std::string (12, '\xff'), false },
        { "declaration", "<?xml version=\"1.0\"@ encoding=\"UTF-8\"?><FullState activePad=\"5\"/>", "\xc3", false },
        { "attribute", stateInAttribute, "\xff", false },
        { "attribute", stateInAttribute, "\x80", false },            // a continuation byte alone
        { "attribute", stateInAttribute, "\xc3(", false },           // a lead byte without its continuation
        { "attribute", stateInAttribute, "\xe2\x82", false },        // cut short inside the text
        { "attribute", stateInAttribute, "\xc0\xbc", false },        // overlong '<'
        { "attribute", stateInAttribute, "\xe0\x80\xa2", false },    // overlong '"'
        { "attribute", stateInAttribute, "\xf0\x80\x80\xbf", false }, // overlong '?'
        { "attribute", stateInAttribute, "\xed\xa0\x80", false },    // a surrogate
        { "attribute", stateInAttribute, "\xf4\x90\x80\x80", false }, // past U+10FFFF
        { "attribute", stateInAttribute, "\xf8\x88\x80\x80\x80", false }, // a five-byte form
        { "attribute", stateInAttribute, "\xc3\xa9\xe2\x82\xac\xf0\x9f\xa5\x81\xf4\x8f\xbf\xbf", true },
        { "text", stateInText, "\xfe", false },
        { "text", stateInText, "\xc0\xbc?x?>", false },              // an overlong '<' hiding a processing instruction
        { "text", stateInText, "\xee\x80\x80\xed\x9f\xbf", true },   // either side of the surrogates
        { "end", declaration + "<FullState activePad=\"5\"/>@", "\xe2\x82", false }, // a sequence cut short by the end
        { "end", declaration + "<FullState activePad=\"5\"/>@", "\xf0\x9f\xa5", false },
        { "end", declaration + "<FullState activePad=\"5\"/>@", "\xf0\x9f\xa5\x81", true },
    };
}

// StateFuzz: a block whose XML declaration carries bytes that are not UTF-8 had
// JUCE's parser read past the end of its text (heap-buffer-overflow in
// XmlDocument::skipNextWhiteSpace). Text from outside is checked before JUCE sees it.
TEST (FuzzRegression, AStateBlockWithInvalidUtf8InItsDeclarationIsRefused)
{
    const auto found = fromHex ("56433221330000003c3f786d6c2076657273696f6e3d22312e302220656e636f64696e673d22555"
                                "4ffffffffffffffffffffffff462d38223f3e203c46756c6c53746174652f3e00");
    ASSERT_EQ (found.getSize(), 72u);
    EXPECT_EQ (SafeXml::parseBinary (found.getData(), (int) found.getSize()), nullptr);

    BatterixAudioProcessor processor;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    processor.settings.setActivePad (3);
    processor.setStateInformation (found.getData(), (int) found.getSize());
    EXPECT_EQ (processor.settings.activePadIndex, 3) << "a refused block changes nothing";
}

TEST (FuzzRegression, MalformedUtf8IsRefusedWhereverItSitsInAStateBlockOrAKitFile)
{
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    testing_support::TempFolder folder;

    for (const auto& c : stateCases)
    {
        const auto text = withBytes (c);
        SCOPED_TRACE (std::string (c.where) + ": " + juce::String::toHexString (c.bytes.data(), (int) c.bytes.size()).toStdString());

        const auto block = stateBlock (text);
        EXPECT_EQ (SafeXml::parseBinary (block.getData(), (int) block.getSize()) != nullptr, c.valid);

        BatterixAudioProcessor processor;
        processor.settings.setActivePad (3);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (processor.settings.activePadIndex, c.valid ? 5 : 3);

        // The same bytes in a kit file.
        auto kitText = text;
        kitText.replace (kitText.find ("<FullState"), 10, "<Batterix FileType=\"DrumKit\"");
        if (const auto closing = kitText.rfind ("</FullState>"); closing != std::string::npos)
            kitText.replace (closing, 12, "</Batterix>");
        const auto kit = folder / "case.bxkt";
        ASSERT_TRUE (kit.replaceWithData (kitText.data(), kitText.size()));
        processor.settings.setActivePad (3);
        EXPECT_EQ (processor.loadDrumKit (kit), c.valid);
        EXPECT_EQ (processor.settings.activePadIndex, c.valid ? 0 : 3);
    }
}

TEST (FuzzRegression, TextFromOutsideIsCheckedAsStrictUtf8)
{
    const struct
    {
        std::string bytes;
        bool valid;
    } cases[] {
        { "", true }, { "\x7f", true }, { "\xc2\x80", true }, { "\xdf\xbf", true }, { "\xe0\xa0\x80", true },
        { "\xef\xbf\xbf", true }, { "\xf0\x90\x80\x80", true }, { "\xf4\x8f\xbf\xbf", true },
        { std::string ("a\0b", 3), true },
        { "\x80", false }, { "\xbf", false }, { "\xc0\x80", false }, { "\xc1\xbf", false }, { "\xe0\x9f\xbf", false },
        { "\xf0\x8f\xbf\xbf", false }, { "\xed\xa0\x80", false }, { "\xed\xbf\xbf", false }, { "\xf4\x90\x80\x80", false },
        { "\xf5\x80\x80\x80", false }, { "\xfe", false }, { "\xff", false }, { "\xc3", false }, { "\xe2\x82", false },
        { "\xf0\x9f\x98", false }, { "\xe2\x28\xa1", false }, { "\xc3\xc3\xa9", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.bytes.data(), (int) c.bytes.size()).toStdString());
        EXPECT_EQ (SafeXml::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid);
        EXPECT_EQ (SafeXml::textFromBytes (c.bytes.data(), c.bytes.size()).has_value(), c.valid);

        // Inside runs of ASCII of every length around the eight bytes checked at a time.
        for (size_t before = 0; before <= 17; ++before)
            for (const size_t after : std::initializer_list<size_t> { 0, 1, 7, 8, 9 })
            {
                const auto text = std::string (before, 'a') + c.bytes + std::string (after, 'z');
                EXPECT_EQ (SafeXml::isValidUtf8 (text.data(), text.size()), c.valid) << before << " before, " << after << " after";
            }
    }

    // A byte-order mark is skipped, the text ends at a zero byte, UTF-16 with its mark is converted.
    EXPECT_EQ (SafeXml::textFromBytes ("\xef\xbb\xbf" "caf\xc3\xa9", 8), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
    EXPECT_EQ (SafeXml::textFromBytes ("ab\0\xff", 4), juce::String ("ab"));
    EXPECT_EQ (SafeXml::textFromBytes ("\xff\xfe" "a\0\xe9\0", 6), juce::String (juce::CharPointer_UTF8 ("a\xc3\xa9")));
    EXPECT_FALSE (SafeXml::textFromBytes ("\xff\xfe" "\x3d\xd8" "a\0", 6).has_value()) << "a lone surrogate";
}

namespace
{
    // A second of a 300 Hz square wave at half scale, as JUCE writes it.
    juce::MemoryBlock squareWaveFile (juce::AudioFormat& format)
    {
        juce::AudioBuffer<float> audio (1, 44100);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, (i / 73) % 2 == 0 ? 0.5f : -0.5f);

        juce::MemoryBlock block;
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (block, false),
                                                                                     44100.0, 1, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        return block;
    }

    // The file with one more chunk at its end, the container's size mended.
    juce::MemoryBlock withChunk (const juce::MemoryBlock& file, const char* name, const std::string& body, bool bigEndian)
    {
        juce::MemoryOutputStream out;
        out.write (file.getData(), file.getSize());
        out.write (name, 4);
        bigEndian ? out.writeIntBigEndian ((int) body.size()) : out.writeInt ((int) body.size());
        out.write (body.data(), body.size());
        if (body.size() % 2 != 0)
            out.writeByte (0);

        auto result = out.getMemoryBlock();
        const auto containerSize = (juce::uint32) result.getSize() - 8;
        auto* sizeField = static_cast<char*> (result.getData()) + 4;
        for (int i = 0; i < 4; ++i)
            sizeField[i] = (char) (bigEndian ? containerSize >> (24 - 8 * i) : containerSize >> (8 * i));
        return result;
    }

    std::string bigEndian16 (int value) { return { (char) (value >> 8), (char) value }; }
    std::string bigEndian32 (juce::uint32 value) { return bigEndian16 ((int) (value >> 16)) + bigEndian16 ((int) (value & 0xffff)); }
    std::string littleEndian32 (juce::uint32 value) { return { (char) value, (char) (value >> 8), (char) (value >> 16), (char) (value >> 24) }; }
}

// JUCE's WAV and AIFF readers decode the text of metadata chunks unchecked: XML with
// a processing instruction inside an element never returns, malformed UTF-8 at the
// end of a text is read past. The instrument uses none of it: a sample with such
// chunks plays its audio.
TEST (FuzzRegression, SampleMetadataTextIsNeverDecoded)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    const auto wavFileBytes = squareWaveFile (wav);
    const auto aiffFileBytes = squareWaveFile (aiff);

    const std::string label = "take \xf0";
    const struct
    {
        const char* what;
        bool isAiff;
        const char* chunk;
        std::string body;
    } cases[] {
        { "iXML with a processing instruction in an element", false, "iXML", "<BWFXML><NOTE>a<?p?>b</NOTE></BWFXML>" },
        { "iXML not UTF-8", false, "iXML", "<BWFXML><NOTE>\xff\xfe\xc0\xbc</NOTE></BWFXML>" },
        { "axml cut short in a character", false, "axml", "<ebucore:ebuCoreMain>\xe2" },
        { "cue label cut short in a character", false, "LIST", "adtl" + std::string ("labl") + littleEndian32 ((juce::uint32) label.size() + 4)
                                                                + littleEndian32 (1) + label },
        { "marker name cut short in a character", true, "MARK", bigEndian16 (1) + bigEndian16 (1) + bigEndian32 (0)
                                                               + std::string (1, (char) 4) + "ab\xf0\x9f" + std::string (1, '\0') },
        { "comment cut short in a character", true, "COMT", bigEndian16 (1) + bigEndian32 (0) + bigEndian16 (0)
                                                           + bigEndian16 (2) + "x\xe2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = withChunk (c.isAiff ? aiffFileBytes : wavFileBytes, c.chunk, c.body, c.isAiff);
        const auto played = loadAndPlay (file, c.isAiff ? ".aiff" : ".wav");

        EXPECT_TRUE (played.loaded);
        EXPECT_EQ (played.soundLength, 44100);
        EXPECT_TRUE (played.finite);
        EXPECT_GT (played.peak, 0.3f);

        juce::MemoryInputStream stream (file, false);
        const auto chunks = SampleFormats::findMetadataChunks (stream, c.isAiff);
        ASSERT_FALSE (chunks.empty());
        EXPECT_EQ (chunks.back(), (juce::int64) (c.isAiff ? aiffFileBytes : wavFileBytes).getSize()) << "the added chunk is found";
        EXPECT_EQ (stream.getPosition(), 0) << "the stream is put back";
    }
}

namespace
{
    juce::MemoryBlock flacFile (const juce::AudioBuffer<float>& audio)
    {
        juce::FlacAudioFormat flac;
        juce::MemoryBlock block;
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0,
                                                                                   (unsigned int) audio.getNumChannels(), 16, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        return block;
    }

    // Where the FLAC frame with this number starts: a frame header as our encoder
    // writes it at 44.1 kHz (sync code, two code bytes, a one-byte frame number) whose
    // CRC-8 holds.
    size_t flacFrameStart (const juce::MemoryBlock& file, int frameNumber)
    {
        const auto* bytes = static_cast<const juce::uint8*> (file.getData());

        for (size_t p = 4; p + 6 <= file.getSize(); ++p)
        {
            if (bytes[p] != 0xff || (bytes[p + 1] & 0xfe) != 0xf8 || bytes[p + 4] != frameNumber)
                continue;

            juce::uint8 crc = 0;
            for (size_t i = p; i < p + 5; ++i)
            {
                crc ^= bytes[i];
                for (int bit = 0; bit < 8; ++bit)
                    crc = (juce::uint8) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
            }

            if (crc == bytes[p + 5])
                return p;
        }

        return 0;
    }
}

// SampleFuzz: a FLAC stream whose header says stereo but one of whose frames is mono.
// JUCE's reader took every frame for stereo: after a seek (the waveform summary's
// reads) it used a pointer libFLAC never wrote as the second channel's samples.
TEST (FuzzRegression, AMonoFrameInAStereoFlacStreamPlaysOnBothChannels)
{
    constexpr int numFrames = 8192;
    juce::AudioBuffer<float> stereo (2, numFrames), mono (1, numFrames);
    for (int i = 0; i < numFrames; ++i)
    {
        stereo.setSample (0, i, 0.5f);
        stereo.setSample (1, i, -0.25f);
        mono.setSample (0, i, 0.375f);
    }

    // The stereo stream's header and first frame, then the mono stream's second frame.
    const auto stereoFile = flacFile (stereo);
    const auto monoFile = flacFile (mono);
    const auto stereoSecond = flacFrameStart (stereoFile, 1);
    const auto monoSecond = flacFrameStart (monoFile, 1);
    ASSERT_GT (stereoSecond, 0u);
    ASSERT_GT (monoSecond, 0u);

    juce::MemoryBlock mixed (stereoFile.getData(), stereoSecond);
    mixed.append (static_cast<const char*> (monoFile.getData()) + monoSecond, monoFile.getSize() - monoSecond);

    BatterixAudioProcessor processor;

    for (const auto startSample : { 6000, 0 }) // with a seek, then from the start
    {
        SCOPED_TRACE (startSample);
        std::unique_ptr<juce::AudioFormatReader> reader (
            processor.formatManager.createReaderFor (std::make_unique<juce::MemoryInputStream> (mixed, false)));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->numChannels, 2u);

        juce::AudioBuffer<float> read (2, numFrames - startSample);
        ASSERT_TRUE (reader->read (&read, 0, read.getNumSamples(), startSample, true, true));

        const auto monoStart = juce::jmax (0, 4096 - startSample);
        for (int i = 0; i < read.getNumSamples(); ++i)
        {
            const auto expectedLeft = i < monoStart ? 0.5f : 0.375f;
            const auto expectedRight = i < monoStart ? -0.25f : 0.375f;
            ASSERT_NEAR (read.getSample (0, i), expectedLeft, 1.0e-3f) << i;
            ASSERT_NEAR (read.getSample (1, i), expectedRight, 1.0e-3f) << i;
        }
    }
}

// SampleFuzz: a pad's waveform summary picked its decoder by the file's content
// while the sound used the one its name calls for. A short MP3 whose bytes also
// held a FLAC stream was summarised as millions of FLAC frames, for a minute. Here
// a ".flac" file that starts with a short WAV file and holds a FLAC stream after it:
// the pad plays what the file's start says it is (the WAV tone), and the summary must
// show that, no more and no less.
TEST (FuzzRegression, AWaveformSummaryReadsTheSampleTheWayThePadPlaysIt)
{
    juce::AudioBuffer<float> tone (1, 4096), held (1, 16384);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, i % 2 == 0 ? 0.9f : -0.9f);
    for (int i = 0; i < held.getNumSamples(); ++i)
        held.setSample (0, i, 0.25f);

    std::vector<juce::int16> toneFrames;
    for (int i = 0; i < tone.getNumSamples(); ++i)
        toneFrames.push_back ((juce::int16) (tone.getSample (0, i) * 32767.0f));

    auto bytes = wavFile (1, 1, 44100, 16, toneFrames.data(), toneFrames.size() * sizeof (juce::int16),
                          (juce::uint32) (toneFrames.size() * sizeof (juce::int16)));
    bytes.append (flacFile (held).getData(), flacFile (held).getSize());

    TempFolder temp;
    const auto file = temp / "both.flac";
    file.replaceWithData (bytes.getData(), bytes.getSize());

    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    BatterixAudioProcessor processor;
    ASSERT_TRUE (processor.loadPadSample (0, file.getFullPathName(), "both"));

    auto* sound = processor.synthManager.findSound (ASamplerSound::nameForPad (0));
    ASSERT_NE (sound, nullptr);
    ASSERT_EQ (sound->length, tone.getNumSamples()) << "the pad plays the WAV file its first bytes name";

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! sound->waveform.isFullyLoaded() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    ASSERT_TRUE (sound->waveform.isFullyLoaded());
    EXPECT_EQ (sound->waveform.getNumSamplesFinished(), (juce::int64) tone.getNumSamples());
    EXPECT_NEAR (sound->waveform.getApproximatePeak(), 0.9f, 0.02f) << "the WAV tone's level, not the FLAC stream's";
}

// SampleFuzz: a damaged MP3 whose intensity-stereo side information ran the decoder's
// scale-factor bands past the granule's 576 lines, writing past its buffer (UBSan:
// index 576 out of bounds in JUCE's decoder; the sanitizer run of this test caught it).
// It decodes now, within the buffer, to finite audio.
TEST (FuzzRegression, AMp3WithIntensityStereoPastTheGranuleDecodesWithinItsBuffers)
{
    const juce::String hex {
        "fffb90c00000000000000000000000000000952de7379e279a385a20a838c9193938eb117538c20985385001933797f9"
        "c6369af246355beb3733dee4ba3226deed3036d9ea2e13d5c52bc1d28e2944d05026a0cf1023dacece20f701464f524d"
        "000003b241494646434f4d4d0000aa00120001000001385001933797f9c6369af246355beb3733dee4ba3226deed3036"
        "d9ea2e13d5c52bc1d28e294404fff3905300000004ce20f701464f524d000003b241494646434f4d4d0000aa00120001"
        "0000012c0018400ebb8000000000000053534e440000038c000000000000000000000008ec3f11be101a6a8122e6e12b"
        "28ce3326443ad5a2422dc04925f14fb61055d68e5b807260ad676557c3697a896d11737018f2728e35746f2875ba7776"
        "6f90768e9d761889750efb737450714b996e98986b5fb567a5fd6371145ec73059af14542ffe4e51a3481c234197fe3a"
        "ce0533c7522c8d3e25294e1da52a160a930e635106b92bff15d4f782edf009e6e8b3fde18a36da9547d3dd92cd6b18c7"
        "4577c173d9bbfcedb6e6e2b23761adf382aa1fcba6c02aa3d7eea169cb9f77d19e036f9d0d6e9c95f79c9c919d20219e"
        "1ef19f96b2a1847ca3e4daa6b3cca9eccaad8ad3b1886eb5dfb3ba8a57bf81afc4bebeca3a43cfecb5d5ce58dbd74ce1"
        "ff86e83ef2ee8d65f4e2b8fb37d30181ac07bb580ddc1d13dc6819b4e71f5e9024d2a02a0aaa2f00a333aedb3810173c"
        "1f813fd8bd43eaa246374839daff4b19a24cf3ad4e67ca4f752b501b84505b1550349a4fa9044944330300000000000a"
        "00000000000000000000fffbfffffff290000000000002664c61430000582c0018400ebb8000000000000053534e4400"
        "00038c000000000000000000000008ec3f11be101a6a8122e6e12b28ce3326443ad5a2422dc04925f14fb61055d68e5b"
        "807260ad676557c3697a896d11737018f2728e35746f2875ba77766f90768e9d761889750efb737450714b996e98986b"
        "5fb567a5fd6371145ec73059af14542ffe4e51a3481c234197fe3ace0533c7522c8d3e25294e1da52a160a930e635106"
        "b92bff15d4f782edf009e6e8b3fde18a36da9547d3dd92cd6b18c74577c173d9bbfcedb6e6e2b23761adf382aa1fcba6"
        "c02aa3d7eea169cb9f77d19e036f9d0d6e9c95f79c9c919d20219e1ef19f96b2a1847ca3e4daa6b3cca9eccaad8ad3b1"
        "886eb5dfb3ba8a57bf81afc4bebeca3a43cfecb5d5ce58dbd74ce1ff86e83ef2ee8d65f4e2b8fb37d30181ac07bb580d"
        "dc1d13dc6819b4e71f5e9024d2a02a0aaa2f00a333aedb3810173c1f813fd8bd43eaa24637483904fff39053daff4b19"
        "a24cf3ad4e67ca4f752b501b84505b1550349a4f000000a9044944330300000000000a00000000000000000000fffbff"
        "fffff290000000000002664c61430000584ebb0e4d6bf74bbec649b6a047571444a41f41a2002210001004000003a300"
        "03a30bb8037000000190cb25e8f8ba34a1cc4a48582e126c411784000028200000007265666572656e6365206c696246"
        "4c1a3e55b53ac3fd36f24432dee61d2e41a543" };
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (hex);
    ASSERT_EQ (bytes.getSize(), (size_t) 1123);

    BatterixAudioProcessor processor;
    auto* mp3 = processor.formatManager.findFormatForFileExtension (".mp3");
    ASSERT_NE (mp3, nullptr);

    std::unique_ptr<juce::AudioFormatReader> reader (mp3->createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_GT (reader->lengthInSamples, 0);

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) juce::jmin ((juce::int64) 1 << 16, reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (ch, i))) << ch << ", " << i;
}

// StateFuzz (a 40-minute run): JUCE adds up a number's exponent digits in an int, and a
// parameter value with more than nine of them overflowed it (UBSan: signed integer
// overflow in CharacterFunctions::readDoubleValue). Such a value is read as its short
// form: the same infinity or zero as any exponent past a double's range. The input as the
// fuzzer found it, then neighbours: both signs of exponent, a sign on the number, leading
// zeros (not counted), and a number JUCE reads as it always did.
TEST (FuzzRegression, ANumberWithAnOverlongExponentIsReadAsItsShortForm)
{
    const auto found = fromHex ("564332212b3100003c3f786d6c223f3e203c46756c6c53746174652065653d222032223e3c426174746572"
                                "69783e3c504152414d45544552533e3c504152414d2069643d2241747461636b30222076616c75653d22"
                                "304534363733303034313530222f3e3c2f");
    {
        BatterixAudioProcessor processor;
        processor.setStateInformation (found.getData(), (int) found.getSize());
    }

    const auto restoredAttack = [] (const char* value)
    {
        BatterixAudioProcessor processor;
        const auto block = stateBlock (std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><FullState><Batterix><PARAMETERS>"
                                                    "<PARAM id=\"Attack0\" value=\"") + value + "\"/></PARAMETERS></Batterix></FullState>");
        processor.setStateInformation (block.getData(), (int) block.getSize());
        return processor.parameters.getParameter ("Attack0")->getValue();
    };

    struct Case { const char* overlong; const char* shortForm; };
    const Case cases[] = {
        { "0E4673004150", "0E400" },
        { "0.25e-46730041500", "0.25e-400" },
        { "-2E+99999999999", "-2E+400" },
        { "1e-4294967298", "1e-400" }, // 2^32 + 2: wrapped round, it read as 1e-2
        { "1e0000000000000000002", "1e2" },
        { "0.0125", "0.0125" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (restoredAttack (c.overlong), restoredAttack (c.shortForm)) << c.overlong;
        EXPECT_EQ (SafeXml::toDouble (c.overlong), juce::String (c.shortForm).getDoubleValue()) << c.overlong;
    }

    EXPECT_EQ (SafeXml::numberText ("1e0000000000000000002"), "1e0000000000000000002") << "text that is safe stays as it is";
    EXPECT_EQ (SafeXml::numberText ("Kick 7e12345678901 x"), "Kick 7e999999999 x");
}

// StateFuzz and KitFuzz, once a restored state had to save to exactly what it was
// restored from: an element with its "value" attribute twice. A restore took the
// first, saving wrote the last, so the saved state held a value the instrument was
// not playing (and out of the parameter's range, so the next restore took yet
// another). The first is the one kept, and the state comes back as it was saved.
TEST (FuzzRegression, AParameterWithItsValueGivenTwiceKeepsTheFirstThroughSaveAndRestore)
{
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    testing_support::TempFolder folder;

    const auto volumeOfPad1 = [] (BatterixAudioProcessor& p) { return p.parameters.getRawParameterValue ("Vol1")->load(); };

    BatterixAudioProcessor source;
    juce::MemoryBlock block;
    source.getStateInformation (block);
    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    auto kitElement = *state->getChildByName ("Batterix");
    kitElement.setAttribute ("FileType", "DrumKit");
    const juce::String single ("<PARAM id=\"Vol1\" value=\"1.0\"/>"), twice ("<PARAM id=\"Vol1\" value=\"1.25\" value=\"6.0\"/>");
    ASSERT_TRUE (state->toString().contains (single));

    const auto withTwice = state->toString().replace (single, twice);
    const auto kitText = kitElement.toString().replace (single, twice);
    juce::MemoryOutputStream hostBlock;
    hostBlock.writeInt (0x21324356);
    hostBlock.writeInt ((int) withTwice.getNumBytesAsUTF8() + 1);
    hostBlock << withTwice;
    hostBlock.writeByte (0);
    const auto kit = folder / "twice.bxkt";
    ASSERT_TRUE (kit.replaceWithText (kitText));

    for (const bool fromKit : { false, true })
    {
        SCOPED_TRACE (fromKit ? "kit file" : "host state");
        BatterixAudioProcessor processor;

        if (fromKit)
            ASSERT_TRUE (processor.loadDrumKit (kit));
        else
            processor.setStateInformation (hostBlock.getData(), (int) hostBlock.getDataSize());

        EXPECT_FLOAT_EQ (volumeOfPad1 (processor), 1.25f);

        juce::MemoryBlock saved, savedAgain;
        processor.getStateInformation (saved);
        const auto savedText = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize())->toString();
        EXPECT_TRUE (savedText.contains ("<PARAM id=\"Vol1\" value=\"1.25\"/>"));

        BatterixAudioProcessor restored;
        restored.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_FLOAT_EQ (volumeOfPad1 (restored), 1.25f);
        restored.getStateInformation (savedAgain);
        EXPECT_EQ (saved, savedAgain);
    }
}

// SampleFuzz: a WAV header claiming 65,320 channels of an extensible format made
// JUCE's reader count channel names past the end of their enumeration (reported by
// UndefinedBehaviorSanitizer, which the sanitizer run of this test keeps watching,
// with that one report suppressed: tests/sanitizers/ubsan.supp). The file is refused.
TEST (FuzzRegression, AWavClaimingTensOfThousandsOfChannelsIsRefused)
{
    // The fuzzer's input but its first byte, which picked the format.
    const auto played = loadAndPlay (fromHex ("52494646f0010000574156454a554e4b340000000000000000000000000000000000000000000000000e000000000000000700000000000000000000000000000000000000000000666d74201000f6fffeff28113baf1a7b9505f19705da2805b47c05804005"), ".wav");
    EXPECT_FALSE (played.loaded);
    EXPECT_TRUE (played.finite);
}
