#include <gtest/gtest.h>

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
