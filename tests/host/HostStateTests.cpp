/*
 * Checks that each built plug-in format restores and saves the instrument's state the way a host
 * keeps it. The linked BatterixAudioProcessor builds a state block. A fresh instance's saved block
 * supplies the host's framing, and the "VC2!" block inside it is swapped for ours; the same search
 * reads the inner block back out. Each test restores such a host block and renders one silent
 * block so LV2 takes the state in. It then renders MIDI hits and compares the audio bit for bit
 * with the linked engine or a second instance. Last, it checks that the host's saved block still
 * holds the same inner state.
 */
#include "HostFixture.h"
#include "plugin/BatterixAudioProcessor.h"
#include "state/PadsTree.h"
#include "support/TestSupport.h"

namespace
{
    // Writes two channels of 6000 samples at 48 kHz: a sine whose amplitude falls linearly from
    // 0.4 to zero. Its frequency scales with seed + 1, and each channel's phase is offset by its
    // index, so different seeds give different, audible tones.
    juce::File writeTone (const juce::File& file, int seed)
    {
        const auto audio = testing_support::makeBuffer (2, 6000, [seed] (int ch, int i)
        {
            return 0.4f * (1.0f - (float) i / 6000.0f) * std::sin ((float) i * 0.03f * (float) (seed + 1) + (float) ch);
        });
        testing_support::writeWav (file, audio, 48000.0);
        return file;
    }

    // A state that loads four samples, with pad parameters away from their defaults,
    // made by the instrument's own code in this process.
    juce::MemoryBlock stateWithSamples (const testing_support::TempFolder& temp)
    {
        // The pad tree gets each pad's name and path directly, and getStateInformation below
        // writes them into the block.
        BatterixAudioProcessor processor;

        for (int pad = 0; pad < 4; ++pad)
        {
            const auto file = writeTone (temp / ("tone" + juce::String (pad) + ".wav"), pad);
            auto child = getPadChild (processor.padsTree, pad);
            child.setProperty (PadsTreeIds::padText, "tone" + juce::String (pad), nullptr);
            child.setProperty (PadsTreeIds::padFile, file.getFullPathName(), nullptr);
        }

        // Values are normalised. For pad 4's output channel, 2/15 is the third of sixteen steps,
        // which the first test reads as Output 03 on bus 2.
        processor.parameters.getParameter (padParameterId (PadParameter::volume, 0))->setValueNotifyingHost (0.3f);
        processor.parameters.getParameter (padParameterId (PadParameter::pan, 1))->setValueNotifyingHost (0.9f);
        processor.parameters.getParameter (padParameterId (PadParameter::pitch, 2))->setValueNotifyingHost (0.7f);
        processor.parameters.getParameter (padParameterId (PadParameter::outChannel, 3))->setValueNotifyingHost (2.0f / 15.0f);
        // The state also carries a settings field, not only parameters and pad tree, and the tests
        // compare it byte for byte.
        processor.settings.activePadIndex = 2;

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Finds the instrument's own state block (the "VC2!" wrapper and its XML) inside a
    // block in some host format and replaces it by what change returns.
    using BlockChange = std::function<juce::MemoryBlock (const juce::MemoryBlock&)>;

    // The inner block runs from the tag to pos + 9 + size: the tag, four little-endian size bytes,
    // size bytes of payload and one byte more. For example, a tag at 40 with size 100 means bytes
    // 40 to 148 are replaced. Only the first tag is used. If its end runs past the block, the scan
    // stops and the failure below is recorded.
    juce::MemoryBlock changeInstrumentBlock (const juce::MemoryBlock& outer, const BlockChange& change,
                                             bool withBigEndianSizeBefore)
    {
        const auto* bytes = static_cast<const char*> (outer.getData());
        const auto size = (int) outer.getSize();

        // pos + 8 <= size keeps both the tag and its size field inside the block before either is
        // read.
        for (int pos = 0; pos + 8 <= size; ++pos)
        {
            if (std::memcmp (bytes + pos, "VC2!", 4) != 0)
                continue;

            const auto end = pos + 9 + (int) juce::ByteOrder::littleEndianInt (bytes + pos + 4);
            if (end > size)
                break;

            // The replacement may differ in length; the bytes before and after it are copied
            // around it unchanged.
            const auto replacement = change (juce::MemoryBlock (bytes + pos, (size_t) (end - pos)));
            juce::MemoryBlock result (bytes, (size_t) pos);
            result.append (replacement.getData(), replacement.getSize());
            result.append (bytes + end, (size_t) (size - end));

            // In the VST2 bank, the four bytes just before the tag hold the chunk size in
            // big-endian order. They are rewritten to the replacement's length so the bank's size
            // matches its new content.
            if (withBigEndianSizeBefore)
            {
                const auto bigEndianSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) replacement.getSize());
                result.copyFrom (&bigEndianSize, pos - 4, 4);
            }

            return result;
        }

        // The input is returned unchanged so the test can go on after the recorded failure.
        ADD_FAILURE() << "no instrument state inside the host's block";
        return outer;
    }

    // Decodes, swaps the inner block and encodes again. No size field is rewritten on this path.
    juce::String changeInBase64 (const juce::String& encoded, const BlockChange& change)
    {
        juce::MemoryBlock inner;
        EXPECT_TRUE (inner.fromBase64Encoding (encoded));
        return changeInstrumentBlock (inner, change, false).toBase64Encoding();
    }

    // The host keeps an instance's state in its own format. VST3: XML around the
    // component state in JUCE's base 64; VST2: an FXB bank whose chunk is the state;
    // LV2: a Turtle preset with the state as a base-64 string.
    juce::MemoryBlock changeInHostBlock (const juce::MemoryBlock& hostBlock, const juce::String& format,
                                         const BlockChange& change)
    {
        // VST2 blocks are binary and are searched directly. VST3 and LV2 hold the state as base-64
        // text that has to be decoded first. Any other format name takes the LV2 path below.
        if (format == "VST2")
            return changeInstrumentBlock (hostBlock, change, true);

        if (format == "VST3")
        {
            // The outer block is JUCE's binary XML wrapper. The IComponent element's text is the
            // base-64 state, replaced as a single new text element.
            auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
            auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
            if (component == nullptr)
            {
                ADD_FAILURE() << "no component state";
                return hostBlock;
            }

            const auto encoded = changeInBase64 (component->getAllSubText(), change);
            component->deleteAllChildElements();
            component->addTextElement (encoded);

            juce::MemoryBlock result;
            juce::AudioProcessor::copyXmlToBinary (*xml, result);
            return result;
        }

        // In the LV2 preset, the base-64 state sits between the marker's opening quote and the
        // next quote. That quote is searched for after the marker, so the marker's own quote is
        // not taken. All text outside the quotes is kept as it was.
        const juce::String marker ("StateString> \"");
        const auto text = hostBlock.toString();
        const auto start = text.indexOf (marker);
        const auto end = text.indexOf (start + marker.length(), "\"");
        if (start < 0 || end < 0)
        {
            ADD_FAILURE() << "no state string";
            return hostBlock;
        }

        const auto from = start + marker.length();
        const auto changed = text.substring (0, from) + changeInBase64 (text.substring (from, end), change) + text.substring (end);
        // The block is built from the UTF-8 bytes without a terminating zero, so its size is the
        // text's byte count.
        return juce::MemoryBlock (changed.toRawUTF8(), changed.getNumBytesAsUTF8());
    }

    // What the host would keep for an instance whose own state is ours.
    juce::MemoryBlock hostBlockWithState (juce::AudioPluginInstance& plugin, const juce::String& format,
                                          const juce::MemoryBlock& ours)
    {
        // The fresh block supplies the host's framing and only its inner state is swapped for
        // ours, so the result reads as if the host had saved an instance holding our state.
        juce::MemoryBlock fresh;
        plugin.getStateInformation (fresh);
        return changeInHostBlock (fresh, format, [&] (const juce::MemoryBlock&) { return ours; });
    }

    juce::MemoryBlock instrumentStateIn (const juce::MemoryBlock& hostBlock, const juce::String& format)
    {
        juce::MemoryBlock found;
        // The change copies what it is given and hands it back, so found keeps the inner state. If
        // no inner state turns up, found stays empty and the failure is recorded.
        changeInHostBlock (hostBlock, format, [&] (const juce::MemoryBlock& inner) { return found = inner; });
        return found;
    }

    // Notes 36 to 39 hit pads 1 to 4 at velocities 80, 90, 100 and 110, at samples 100, 400, 700
    // and 1000.
    juce::MidiBuffer hitsOnFourPads()
    {
        juce::MidiBuffer midi;
        for (int pad = 0; pad < 4; ++pad)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) (80 + 10 * pad)), 100 + 300 * pad);
        return midi;
    }

    // Restores, lets the instance take the state in (LV2 applies it on its next block),
    // renders the hits and returns the audio.
    juce::AudioBuffer<float> restoreAndRender (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
    {
        // The first 512-sample render is silent and is discarded; it lets LV2 apply the restored
        // state before the hits.
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        plugin.prepareToPlay (48000.0, 512);
        OfflineRenderer::render (plugin, {}, 512, 512);
        // 16384 samples leave room for every 6000-sample tone to finish, the last one starting at
        // sample 1000.
        return OfflineRenderer::render (plugin, hitsOnFourPads(), 16384, 512);
    }

    // The instance given a state as its host would keep it, one silent block to take it
    // in (LV2 applies it on its next block), then the MIDI.
    juce::AudioBuffer<float> renderHosted (juce::AudioPluginInstance& plugin, const juce::String& format,
                                           const juce::MemoryBlock& state, const juce::MidiBuffer& midi, int numSamples)
    {
        const auto hostBlock = hostBlockWithState (plugin, format, state);
        plugin.setStateInformation (hostBlock.getData(), (int) hostBlock.getSize());
        plugin.prepareToPlay (48000.0, 512);
        OfflineRenderer::render (plugin, {}, 512, 512);
        // The preparation and silent block are the same as in restoreAndRender, but the caller
        // chooses the MIDI and the length.
        return OfflineRenderer::render (plugin, midi, numSamples, 512);
    }

    // The same for the linked engine, which holds its state already.
    juce::AudioBuffer<float> renderLinked (BatterixAudioProcessor& processor, const juce::MidiBuffer& midi, int numSamples)
    {
        // The call order and block size match the hosted path, so the two buffers can be compared
        // bit for bit.
        processor.prepareToPlay (48000.0, 512);
        OfflineRenderer::render (processor, {}, 512, 512);
        return OfflineRenderer::render (processor, midi, numSamples, 512);
    }

    // Compares bitwise with memcmp, with no tolerance. Differing channel or sample counts count as
    // different.
    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }
}

// The first instance restores a host block holding our state. The second restores the first one's
// saved block as it is, so the host framing round-trips as well as the inner state.
TEST_P (HostedPlugin, StateWithSamplesRestoresIntoASecondInstanceWithTheSameAudioAndState)
{
    testing_support::TempFolder temp;
    const auto state = stateWithSamples (temp);

    auto first = load();
    ASSERT_NE (first, nullptr);
    const auto firstAudio = restoreAndRender (*first, hostBlockWithState (*first, GetParam().name, state));
    juce::MemoryBlock firstSaved;
    first->getStateInformation (firstSaved);

    auto second = load();
    ASSERT_NE (second, nullptr);
    const auto secondAudio = restoreAndRender (*second, firstSaved);
    juce::MemoryBlock secondSaved;
    second->getStateInformation (secondSaved);

    // Bus b is the stereo pair on channels 2b and 2b + 1; the peak is the larger of the two
    // channels.
    const auto busPeak = [&] (int bus)
    {
        return juce::jmax (firstAudio.getMagnitude (2 * bus, 0, firstAudio.getNumSamples()),
                           firstAudio.getMagnitude (2 * bus + 1, 0, firstAudio.getNumSamples()));
    };
    EXPECT_GT (busPeak (0), 0.01f) << "pads 1 to 3 play on Output 01";
    EXPECT_GT (busPeak (2), 0.01f) << "pad 4 plays on Output 03";
    // Output 02 stays exactly silent: pads 1 to 3 play on Output 01, and pad 4 was moved to Output
    // 03.
    EXPECT_EQ (busPeak (1), 0.0f);

    EXPECT_TRUE (identical (firstAudio, secondAudio));
    EXPECT_EQ (firstSaved, secondSaved) << "identical state";
    // The inner block is compared with the block the linked processor wrote, so restoring and
    // saving added nothing to it.
    EXPECT_EQ (instrumentStateIn (firstSaved, GetParam().name), state) << "the instrument's own state comes back unchanged";

    first->releaseResources();
    second->releaseResources();
}

TEST_P (HostedPlugin, ChokeGroupsInTheStateCutAcrossBusesExactlyAsTheLinkedEngine)
{
    testing_support::TempFolder temp;

    // Pad 1 on Output 01 and pad 2 on Output 04, both in choke group 2.
    BatterixAudioProcessor reference;
    for (int pad = 0; pad < 2; ++pad)
        ASSERT_TRUE (reference.loadPadSample (pad, writeTone (temp / ("hat" + juce::String (pad) + ".wav"), pad).getFullPathName(), "hat"));
    // 3/15 on the sixteen-step output parameter selects Output 04, which is bus 3.
    reference.parameters.getParameter (padParameterId (PadParameter::outChannel, 1))->setValueNotifyingHost (3.0f / 15.0f);
    reference.setPadChokeGroup (0, 2);
    reference.setPadChokeGroup (1, 2);

    juce::MemoryBlock state;
    reference.getStateInformation (state);

    // Full-velocity hits come at 100 (pad 1), 1300 (pad 2) and 3000 (pad 1 again). Each
    // 6000-sample tone is still sounding when the next hit chokes it.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 100);
    midi.addEvent (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 127), 1300);
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 3000);

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto hosted = renderHosted (*plugin, GetParam().name, state, midi, 8192);
    const auto linked = renderLinked (reference, midi, 8192);

    EXPECT_TRUE (identical (hosted, linked));

    // Each hit cuts the other pad, 2 ms (96 samples) after it at 48 kHz.
    const auto busPeak = [&] (int bus, int start, int end)
    {
        return juce::jmax (hosted.getMagnitude (2 * bus, start, end - start), hosted.getMagnitude (2 * bus + 1, start, end - start));
    };
    // With the 96-sample cut, a choked bus must be exactly silent from 97 samples after the
    // cutting hit. Pad 1 is silent from 1397 until its next hit at 3000, and pad 2 from 3097 to
    // the end.
    EXPECT_GT (busPeak (0, 100, 1300), 0.05f);
    EXPECT_EQ (busPeak (0, 1300 + 97, 3000), 0.0f);
    EXPECT_GT (busPeak (3, 1300, 3000), 0.05f);
    EXPECT_EQ (busPeak (3, 3000 + 97, 8192), 0.0f);
    EXPECT_GT (busPeak (0, 3000, 8192), 0.05f);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    EXPECT_EQ (instrumentStateIn (saved, GetParam().name), state) << "the groups come back in the host's state";
    plugin->releaseResources();
}

TEST_P (HostedPlugin, AnOnOffParameterReadsWhatARestoreBringsBackWhateverTheHostWrote)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    // LV2 applies what the host sends, and tells it values, on its next block.
    const auto settle = [&] { OfflineRenderer::render (*plugin, {}, 512, 512); };

    // Looks a parameter up by its display name. If none matches, it records a failure and returns
    // null.
    const auto find = [&] (PadParameter kind, int pad) -> juce::AudioProcessorParameter*
    {
        for (auto* p : plugin->getParameters())
            if (p->getName (100) == padParameterName (kind, pad))
                return p;
        ADD_FAILURE() << "no parameter " << padParameterName (kind, pad);
        return nullptr;
    };

    // A host writes a value between the steps, saves, writes another and restores:
    // it must read the saved switch position, never the number it wrote after.
    struct Case { PadParameter kind; int pad; float written, savedAs, writtenAfter; };
    // written lies between the steps, and savedAs is the switch position it stands for: 0.93 is
    // on, 0.3 and 0.45 are off. writtenAfter is set after saving, and the restore must override
    // it.
    const Case cases[] {
        { PadParameter::isEnvAHD, 0, 0.93f, 1.0f, 0.2f },
        { PadParameter::isMute, 3, 0.93f, 1.0f, 0.61f },   // still on: the restore changes nothing inside
        { PadParameter::isSolo, 5, 0.3f, 0.0f, 0.7f },
        { PadParameter::isSolo, 6, 0.45f, 0.0f, 0.05f },
    };

    for (const auto& c : cases)
    {
        auto* parameter = find (c.kind, c.pad);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (padParameterName (c.kind, c.pad).toStdString());

        // Each write is followed by a silent block, so LV2 has applied it before the state is
        // taken or restored.
        parameter->setValue (c.written);
        settle();
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);

        parameter->setValue (c.writtenAfter);
        settle();
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        settle();

        // An LV2 host keeps the value in its own port, saves that and restores it: it
        // reads the number it wrote before saving, which means the same switch position.
        const auto isLv2 = juce::String (GetParam().name) == "LV2";
        // Other formats read back exactly 0 or 1. LV2 reads the raw number written before saving.
        // Either way the next check holds, because both lie on the same side of 0.5.
        EXPECT_EQ (parameter->getValue(), isLv2 ? c.written : c.savedAs);
        EXPECT_EQ (parameter->getValue() >= 0.5f, c.savedAs >= 0.5f);
    }

    plugin->releaseResources();
}

TEST_P (HostedPlugin, ALayeredPadPlaysAndSavesInEveryFormatAsInTheLinkedEngine)
{
    testing_support::TempFolder temp;

    // Pad 1: a soft and a hard tone split at 64, and a round robin of two on pad 2.
    BatterixAudioProcessor reference;
    // Pad 1 gets soft.wav first, then hard.wav as a second layer.
    ASSERT_TRUE (reference.loadPadSample (0, writeTone (temp / "soft.wav", 0).getFullPathName(), "layered"));
    ASSERT_TRUE (reference.addPadSample (0, writeTone (temp / "hard.wav", 3)));
    ASSERT_TRUE (reference.addPadSamples (1, { writeTone (temp / "rr1.wav", 1), writeTone (temp / "rr2.wav", 5) }));
    // Both samples of pad 2 cover velocities 1 to 127, so every hit on note 37 can play either of
    // them.
    ASSERT_TRUE (reference.setPadSampleRange (1, 1, { 1, 127 }));
    ASSERT_TRUE (reference.setPadSampleRange (1, 0, { 1, 127 }));

    juce::MemoryBlock state;
    reference.getStateInformation (state);

    juce::MidiBuffer midi;
    int at = 100;
    // Hits come 2000 samples apart from sample 100. Pad 1 is hit at velocities 30 and 110, and pad
    // 2 three times at 90, so its two samples take turns and come round again.
    for (const auto& [note, velocity] : { std::pair { 36, 30 }, std::pair { 36, 110 }, std::pair { 37, 90 }, std::pair { 37, 90 }, std::pair { 37, 90 } })
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), at);
        at += 2000;
    }

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto hosted = renderHosted (*plugin, GetParam().name, state, midi, 12288);

    // The linked engine restores the same state block itself, so it starts from a restored state
    // as the hosted instance does.
    BatterixAudioProcessor linked;
    linked.setStateInformation (state.getData(), (int) state.getSize());
    const auto expected = renderLinked (linked, midi, 12288);

    EXPECT_TRUE (identical (hosted, expected));
    // This rules out a pass where both buffers are silent.
    EXPECT_GT (hosted.getMagnitude (0, 0, hosted.getNumSamples()), 0.05f);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    EXPECT_EQ (instrumentStateIn (saved, GetParam().name), state) << "every layer comes back in the host's state";
    plugin->releaseResources();
}

TEST_P (HostedPlugin, MovedNotesInTheStatePlayTheirPadsAndComeBackInEveryFormat)
{
    testing_support::TempFolder temp;

    // Pad 1 on 53 (past the defaults), pad 2 on 38 with pad 3 (its default), pad 4 on 0;
    // nothing on 36 or 37 any more. Pad i on Output i + 1, pad 2 on Output 05.
    BatterixAudioProcessor reference;
    for (int pad = 0; pad < 4; ++pad)
    {
        ASSERT_TRUE (reference.loadPadSample (pad, writeTone (temp / ("t" + juce::String (pad) + ".wav"), pad).getFullPathName(), "t"));
        // (pad == 1 ? 4 : pad) / 15 sends pads 1, 3 and 4 to Outputs 01, 03 and 04 (buses 0, 2, 3)
        // and pad 2 to Output 05 (bus 4).
        reference.parameters.getParameter (padParameterId (PadParameter::outChannel, pad))
            ->setValueNotifyingHost ((pad == 1 ? 4.0f : (float) pad) / 15.0f);
    }
    reference.setPadNote (0, 53);
    reference.setPadNote (1, 38);
    reference.setPadNote (3, 0);

    juce::MemoryBlock state;
    reference.getStateInformation (state);

    juce::MidiBuffer midi;
    int at = 100;
    // The notes land at 100, 2100, 4100, 6100, 8100 and 10100. Each of these times leaves 4 modulo
    // 16, so every hit arrives on MIDI channel 5 rather than channel 1.
    for (const int note : { 36, 37, 53, 38, 0, 127 })
    {
        midi.addEvent (juce::MidiMessage::noteOn (1 + at % 16, note, (juce::uint8) 100), at);
        at += 2000;
    }

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto hosted = renderHosted (*plugin, GetParam().name, state, midi, 14336);

    BatterixAudioProcessor linked;
    linked.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (identical (hosted, renderLinked (linked, midi, 14336)));

    const auto peak = [&] (int bus, int start, int end)
    {
        return juce::jmax (hosted.getMagnitude (2 * bus, start, end - start), hosted.getMagnitude (2 * bus + 1, start, end - start));
    };
    // The windows follow the hit times: 0 to 4100 covers notes 36 and 37, 4100 to 6100 note 53,
    // 6100 to 8100 note 38, and 8100 to 10100 note 0.
    EXPECT_EQ (peak (0, 0, 4100), 0.0f) << "36 and 37 play nothing";
    EXPECT_GT (peak (0, 4100, 6100), 0.05f) << "53: pad 1";
    EXPECT_EQ (peak (4, 0, 6100), 0.0f);
    EXPECT_EQ (peak (2, 0, 6100), 0.0f);
    EXPECT_GT (peak (4, 6100, 8100), 0.05f) << "38: pad 2";
    EXPECT_GT (peak (2, 6100, 8100), 0.05f) << "38: pad 3 too";
    EXPECT_EQ (peak (3, 0, 8100), 0.0f);
    EXPECT_GT (peak (3, 8100, 10100), 0.05f) << "0: pad 4";

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    // The moved notes come back in the inner block exactly as the linked processor wrote them.
    EXPECT_EQ (instrumentStateIn (saved, GetParam().name), state) << "the notes come back in the host's state";
    plugin->releaseResources();
}
