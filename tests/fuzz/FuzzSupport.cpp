#include "FuzzSupport.h"

#include "state/PadSamples.h"
#include "state/PadsTree.h"
#include "state/UserDialogs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
    constexpr double fuzzSampleRate = 48000.0;
    constexpr int fuzzBlockSize = 256;

    // 16 pads of three voices at the loudest settings stay far below this; a value
    // above it is a runaway filter or a gain gone wrong, not a loud kit.
    constexpr float outputBound = 256.0f;

    // Warnings are expected by the thousand; recording them would only grow memory.
    class SilentUserDialogs final : public UserDialogs
    {
    public:
        void showWarning (const juce::String&, const juce::String&, std::weak_ptr<HeldWarnings>) override {}
        std::optional<juce::File> chooseFileToOpen (const juce::String&, const juce::File&, const juce::String&) override
        {
            return {};
        }
        std::optional<juce::File> chooseFileToSave (const juce::String&, const juce::File&, const juce::String&) override
        {
            return {};
        }
    };

    juce::File processFolder()
    {
        static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("batterix-fuzz-" + juce::String ((int) getpid()));
        return folder;
    }

    void removeProcessFolder()
    {
        processFolder().deleteRecursively();
    }

    // libFuzzer leaves through exit(): JUCE's threads are still running then, and
    // tearing down static objects under them only produces noise.
    void leaveAtOnce()
    {
        removeProcessFolder();
        std::fflush (stdout);
        std::fflush (stderr);
        std::_Exit (0);
    }

    juce::AudioFormat* formatFor (int formatIndex)
    {
        static juce::WavAudioFormat wav;
        static juce::AiffAudioFormat aiff;
        static juce::FlacAudioFormat flac;
        static juce::OggVorbisAudioFormat ogg;

        switch (formatIndex)
        {
            case 0: return &wav;
            case 1: return &aiff;
            case 2: return &flac;
            case 3: return &ogg;
            default: return nullptr;
        }
    }
}

namespace fuzzing
{
    namespace
    {
        // The processor's parameter tree as it was made: returnToEmptyKit's.
        juce::ValueTree startingParameters;
    }

    BatterixAudioProcessor& processor()
    {
        // Never destroyed: see leaveAtOnce.
        static auto* instance = []
        {
            auto* p = new BatterixAudioProcessor();
            p->setRateAndBufferSizeDetails (fuzzSampleRate, fuzzBlockSize);
            p->prepareToPlay (fuzzSampleRate, fuzzBlockSize);
            // The waveform summaries are read on this thread instead (runBackgroundWork):
            // no thread reads sample files beside the fuzzer's, and what a summary's
            // reading finds belongs to the input that made it.
            p->thumbnailCache.getTimeSliceThread().stopThread (10000);
            startingParameters = p->parameters.copyState();
            return p;
        }();
        return *instance;
    }

    void returnToEmptyKit (BatterixAudioProcessor& p)
    {
        // Silent first: a sound a voice still plays is freed only later, when the sweep
        // finds it done (within an input, loads over playing sounds still happen).
        for (int pad = 0; pad < numPads; ++pad)
            p.synthManager[pad].allNotesOff (0, false);

        p.newDrumKit();
        p.parameters.replaceState (startingParameters.createCopy());
    }

    juce::File workFolder()
    {
        const auto folder = processFolder().getChildFile ("work");
        folder.createDirectory();
        return folder;
    }

    juce::File sampleFolder()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("batterix-fuzz-samples-short");
    }

    void makeSampleFiles()
    {
        sampleFolder().createDirectory();

        for (int format = 0; format < sampleExtensions().size(); ++format)
        {
            const auto file = sampleFolder().getChildFile ("sample-" + juce::String (format) + sampleExtensions()[format]);

            if (file.existsAsFile())
                continue;

            const auto numChannels = 1 + format % 2;
            juce::AudioBuffer<float> audio (numChannels, 600);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    audio.setSample (ch, i, 0.8f * std::exp ((float) -i / 150.0f) * std::sin (0.05f * (float) i * (float) (format + 1)));

            const auto bytes = format == 4 ? makeMp3 (2, false, false) : encodeSample (format, audio, 44100.0, 16);

            // Several fuzzing processes may start at once: a file appears whole or not at all.
            juce::TemporaryFile temporary (file);
            temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize());
            temporary.overwriteTargetFileWithTemporary();
        }
    }

    bool setUpSeedInstrument (BatterixAudioProcessor& p, int variant)
    {
        if (variant > 2)
            return false;

        p.newDrumKit();

        if (variant == 0)
            return true;

        juce::Random random (variant);
        const auto padsToLoad = variant == 1 ? 6 : numPads;

        for (int pad = 0; pad < padsToLoad; ++pad)
        {
            // WAV, AIFF and FLAC only: decoding Ogg Vorbis and MP3 takes most of an
            // input's time, and the formats are SampleFuzz's to explore.
            const auto format = pad % 3;
            const auto file = sampleFolder().getChildFile ("sample-" + juce::String (format) + sampleExtensions()[format]);
            p.loadPadSample (pad, file.getFullPathName(), file.getFileNameWithoutExtension());

            for (const auto& kind : padParameterKinds)
                if (kind.kind != PadParameter::isMute && kind.kind != PadParameter::isSolo)
                    if (auto* parameter = p.parameters.getParameter (padParameterId (kind.kind, pad)))
                        parameter->setValueNotifyingHost (random.nextFloat());
        }

        // Pads of several samples: pad 0 a soft and a hard one, pad 1 a random round robin
        // of three, pad 2 a cycle with one sample that is not there.
        if (variant == 2)
        {
            const auto sample = [] (int format)
            {
                return sampleFolder().getChildFile ("sample-" + juce::String (format) + sampleExtensions()[format]);
            };
            p.addPadSample (0, sample (1));
            p.addPadSamples (1, { sample (0), sample (1), sample (2) });
            p.setPadLayerPick (1, PadLayers::Pick::random);
            p.addPadSample (2, sample (2));
            auto layered = getPadChild (p.padsTree, 2);
            auto absent = layered.getChild (0);
            absent.setProperty (PadSamplesTree::file, sampleFolder().getChildFile ("absent.wav").getFullPathName(), nullptr);
        }

        // Moved notes: pad 4 on a General MIDI note past the defaults, pad 5 sharing pad 3's,
        // pad 16 on the lowest note, so the corpus carries the attribute in its forms.
        p.setPadNote (3, 53);
        p.setPadNote (4, 38);
        p.setPadNote (15, 0);

        auto namedPad = getPadChild (p.padsTree, 2);
        namedPad.setProperty (PadsTreeIds::padText, juce::String (juce::CharPointer_UTF8 ("Snare \xc3\xa9 <&>\"")), nullptr);
        namedPad.setProperty (PadsTreeIds::padCustomText, true, nullptr);
        p.parameters.getParameter (padParameterId (PadParameter::isSolo, 3))->setValueNotifyingHost (1.0f);
        p.parameters.getParameter (padParameterId (PadParameter::isMute, 4))->setValueNotifyingHost (1.0f);
        p.settings.setEditorSizePercent (150);
        p.settings.setActivePad (5);
        p.settings.setLoadedDrumKitName ("seed kit " + juce::String (variant));
        return true;
    }

    // The index of the first sample that is not finite, denormal or out of bounds, or -1.
    // Not traced for coverage: its comparisons, every sample of every channel, were a good
    // part of what each input cost, and they say nothing about the input.
    __attribute__ ((no_sanitize ("coverage")))
    static int firstFaultySample (const float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto magnitude = std::abs (samples[i]);

            // NaN fails the first comparison.
            if (! (magnitude <= outputBound) || (magnitude < std::numeric_limits<float>::min() && magnitude != 0.0f))
                return i;
        }

        return -1;
    }

    // Harness code, not traced either: its loops over pads and channels are the same
    // for every input. The processor it calls keeps its coverage.
    __attribute__ ((no_sanitize ("coverage")))
    void renderAndCheck (BatterixAudioProcessor& p, int numBlocks)
    {
        // Taken once: they are the same for every input.
        static juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), fuzzBlockSize);
        static juce::MidiBuffer midi = []
        {
            juce::MidiBuffer events;
            events.ensureSize (numPads * 16); // one hit a pad: each event keeps its time and size beside its bytes
            return events;
        }();

        for (int block = 0; block < numBlocks; ++block)
        {
            midi.clear();

            if (block == 0)
                for (int pad = 0; pad < numPads; ++pad)
                    midi.addEvent (juce::MidiMessage::noteOn (1, p.getPadNote (pad), (juce::uint8) 127), pad);

            buffer.clear();
            p.processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                const auto* samples = buffer.getReadPointer (ch);
                const auto fault = firstFaultySample (samples, buffer.getNumSamples());

                if (fault >= 0)
                {
                    const auto x = samples[fault];
                    fail (! std::isfinite (x) ? "output is not finite at channel " + juce::String (ch)
                          : std::fpclassify (x) == FP_SUBNORMAL ? "output is denormal at channel " + juce::String (ch)
                                                                : "output out of bounds: " + juce::String (x));
                }
            }
        }
    }

    void runBackgroundWork (BatterixAudioProcessor& p)
    {
        auto& thread = p.thumbnailCache.getTimeSliceThread();

        // A client that asks for no pause has more to do. One that never stops asking
        // would spin the real thread too: libFuzzer's timeout reports it.
        for (bool moreToDo = true; moreToDo;)
        {
            moreToDo = false;

            for (int i = 0; i < thread.getNumClients(); ++i)
                if (auto* client = thread.getClient (i))
                    moreToDo = client->useTimeSlice() == 0 || moreToDo;
        }
    }

    void deliverMessages()
    {
        for (int i = 0; i < 8; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }

    const juce::StringArray& sampleExtensions()
    {
        static const juce::StringArray extensions { ".wav", ".aiff", ".flac", ".ogg", ".mp3" };
        return extensions;
    }

    juce::MemoryBlock encodeSample (int formatIndex, const juce::AudioBuffer<float>& audio, double sampleRate,
                                    int bitsPerSample)
    {
        juce::MemoryBlock block;
        auto* format = formatFor (formatIndex);

        if (format == nullptr)
            return block;

        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream, sampleRate,
                                                                                  (unsigned int) audio.getNumChannels(),
                                                                                  bitsPerSample, {}, 0));
        if (writer == nullptr)
        {
            delete stream;
            return block;
        }

        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        writer.reset();
        return block;
    }

    juce::MemoryBlock makeMp3 (int numFrames, bool stereo, bool withId3Tag)
    {
        // MPEG-1 layer III, 128 kbit/s, 44.1 kHz, no CRC: 417 bytes a frame. Side
        // information and main data all zero: every granule decodes to silence.
        constexpr int frameBytes = 417;
        const juce::uint8 header[] = { 0xff, 0xfb, 0x90, (juce::uint8) (stereo ? 0x00 : 0xc0) };

        juce::MemoryOutputStream out;

        if (withId3Tag)
        {
            const juce::uint8 tag[] = { 'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
            out.write (tag, sizeof (tag));
        }

        for (int frame = 0; frame < numFrames; ++frame)
        {
            out.write (header, sizeof (header));
            out.writeRepeatedByte (0, frameBytes - sizeof (header));
        }

        return out.getMemoryBlock();
    }

    void writeSeed (const juce::File& folder, const juce::String& name, const void* data, std::size_t size)
    {
        folder.createDirectory();
        folder.getChildFile (name).replaceWithData (data, size);
    }

    void writeSeed (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& block)
    {
        writeSeed (folder, name, block.getData(), block.getSize());
    }

    void expectSameText (const juce::String& what, const juce::String& expected, const juce::String& actual)
    {
        if (expected == actual)
            return;

        const auto expectedLines = juce::StringArray::fromLines (expected);
        const auto actualLines = juce::StringArray::fromLines (actual);
        int line = 0;
        while (line < expectedLines.size() && expectedLines[line] == actualLines[line])
            ++line;

        fail (what + " differs at line " + juce::String (line + 1) + ":\n  expected: " + expectedLines[line]
              + "\n  actual:   " + actualLines[line]);
    }

    // Not traced for coverage, like firstFaultySample: its loop is the same for every byte.
    __attribute__ ((no_sanitize ("coverage")))
    std::uint64_t hashOf (const void* data, std::size_t size) noexcept
    {
        auto h = (std::uint64_t) 14695981039346656037ull;
        for (std::size_t i = 0; i < size; ++i)
            h = (h ^ static_cast<const std::uint8_t*> (data)[i]) * 1099511628211ull;
        return h;
    }

    // Harness code, not traced: the same steps for every input (what it calls keeps its coverage).
    __attribute__ ((no_sanitize ("coverage")))
    std::uint64_t instrumentFingerprint (BatterixAudioProcessor& p, bool withSettings)
    {
        // Taken once and reused: its buffer grows to the largest instrument and stays.
        static juce::MemoryOutputStream out;
        out.reset();

        for (const auto* parameter : p.getParameters())
        {
            const auto value = parameter->getValue();
            out.write (&value, sizeof (value));
        }

        p.parameters.state.writeToStream (out);
        p.padsTree.writeToStream (out);

        if (withSettings)
        {
            out.writeInt (p.settings.editorSizePercent);
            out.writeInt (p.settings.activePadIndex);
            out.writeString (p.settings.loadedDrumKitName);
        }

        return hashOf (out.getData(), out.getDataSize());
    }

    // Not traced: the length of a search depends on the hash, not on what the input holds.
    __attribute__ ((no_sanitize ("coverage")))
    bool CheckedInstruments::isNew (std::uint64_t fingerprint)
    {
        // Open addressing; 0 marks a free slot, so a hash of 0 is stored as 1.
        const auto hash = juce::jmax ((std::uint64_t) 1, fingerprint);

        for (auto slot = (std::size_t) hash % capacity;; slot = (slot + 1) % capacity)
        {
            if (slots[slot] == hash)
                return false;

            if (slots[slot] == 0)
            {
                // Kept three quarters full at most, so that a search stays short.
                if (used < capacity / 4 * 3)
                {
                    slots[slot] = hash;
                    ++used;
                }

                return true;
            }
        }
    }

    MemoryInputSource::MemoryInputSource (const void* data, std::size_t size) : bytes (data, size)
    {
        // The waveform cache keeps summaries by this.
        hash = (juce::int64) hashOf (data, size);
    }

    juce::InputStream* MemoryInputSource::createInputStream()
    {
        // A copy: a reader may outlive this source, as one on a file outlives a FileInputSource.
        // (JUCE copies an empty block with a null pointer, which UBSan stops on.)
        return bytes.isEmpty() ? new juce::MemoryInputStream (nullptr, 0, false)
                               : new juce::MemoryInputStream (bytes, true);
    }

    void fail (const juce::String& what)
    {
        std::fprintf (stderr, "==batterix-fuzz== %s\n", what.toRawUTF8());
        std::fflush (stderr);
        std::abort();
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Settings files go to a home of this process, never to the user's.
    const auto home = processFolder().getChildFile ("home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    static auto* juceRunning = new juce::ScopedJuceInitialiser_GUI(); // kept for the life of the process
    juce::ignoreUnused (juceRunning);
    static SilentUserDialogs dialogs;
    UserDialogs::install (&dialogs);

    std::atexit (leaveAtOnce);

    fuzzing::setUp();

    if (const auto* seedFolder = std::getenv ("BATTERIX_FUZZ_SEEDS"))
    {
        fuzzing::writeSeeds (juce::File (seedFolder));
        leaveAtOnce();
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzing::runOne (data, size);

    // Every new name in an input's XML stays in JUCE's pool of strings until the pool next
    // clears out what nobody uses (every 30 s). To libFuzzer that looks like a leak, and it
    // runs the input again looking for one: a tenth of the state target's time. The pool
    // is cleared now instead; what the input really leaked is still found.
    juce::StringPool::getGlobalPool().garbageCollect();

    static int count = 0;
    if (++count % 64 == 0)
        fuzzing::deliverMessages();

    return 0;
}
