#pragma once

// Helpers shared by the pad, plug-in state and drum-kit tests.

#include "plugin/BatterixAudioProcessor.h"
#include "state/PadsTree.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace state_tests
{
    inline juce::AudioProcessorParameter& param (BatterixAudioProcessor& processor, PadParameter kind, int pad)
    {
        auto* p = processor.parameters.getParameter (padParameterId (kind, pad));
        jassert (p != nullptr);
        return *p;
    }

    // Every pad parameter's current value in its own range, by identifier.
    inline std::map<juce::String, float> parameterValues (BatterixAudioProcessor& processor)
    {
        std::map<juce::String, float> values;
        for (int pad = 0; pad < numPads; ++pad)
            for (const auto& kind : padParameterKinds)
            {
                const auto id = padParameterId (kind.kind, pad);
                values[id] = processor.parameters.getRawParameterValue (id)->load();
            }
        return values;
    }

    // Moves all 15 parameters of the pad away from their defaults, differently per pad.
    inline void setNonDefaultParameters (BatterixAudioProcessor& processor, int pad)
    {
        for (const auto& kind : padParameterKinds)
        {
            auto& p = param (processor, kind.kind, pad);
            const auto k = (int) kind.kind;
            float normalised = std::fmod (0.137f + 0.071f * (float) k + 0.053f * (float) pad, 0.9f) + 0.05f;

            if (kind.type == PadParameterKind::Type::boolean)
                normalised = p.getDefaultValue() < 0.5f ? 1.0f : 0.0f;
            else if (kind.type == PadParameterKind::Type::choice)
                normalised = (float) ((pad + 3) % (numPads - 1) + 1) / (float) (numPads - 1);

            p.setValueNotifyingHost (normalised);
            EXPECT_NE (p.getValue(), p.getDefaultValue()) << padParameterId (kind.kind, pad);
        }
    }

    inline void expectDefaultParameters (BatterixAudioProcessor& processor, int pad)
    {
        for (const auto& kind : padParameterKinds)
        {
            auto& p = param (processor, kind.kind, pad);
            EXPECT_EQ (p.getValue(), p.getDefaultValue()) << padParameterId (kind.kind, pad);
        }
    }

    struct PadRecord
    {
        juce::String text;
        bool customText = false;
        juce::String file, fileRel;

        bool operator== (const PadRecord& o) const
        {
            return text == o.text && customText == o.customText && file == o.file && fileRel == o.fileRel;
        }
    };

    inline std::ostream& operator<< (std::ostream& os, const PadRecord& r)
    {
        return os << "{" << r.text << ", " << r.customText << ", " << r.file << ", " << r.fileRel << "}";
    }

    inline PadRecord padRecord (BatterixAudioProcessor& processor, int pad)
    {
        const auto child = getPadChild (processor.padsTree, pad);
        return { child[PadsTreeIds::padText].toString(), (bool) child[PadsTreeIds::padCustomText],
                 child[PadsTreeIds::padFile].toString(), child[PadsTreeIds::padFileRel].toString() };
    }

    // Sets a pad's tree entries by hand, as a saved tree or the edit panel would.
    inline void setPadRecord (BatterixAudioProcessor& processor, int pad, const PadRecord& r)
    {
        auto child = getPadChild (processor.padsTree, pad);
        child.setProperty (PadsTreeIds::padText, r.text, nullptr);
        child.setProperty (PadsTreeIds::padCustomText, r.customText, nullptr);
        child.setProperty (PadsTreeIds::padFile, r.file, nullptr);
    }

    inline bool padHasSound (BatterixAudioProcessor& processor, int pad)
    {
        return processor.synthManager[pad].getNumSounds() > 0;
    }

    inline juce::MemoryBlock saveState (BatterixAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    inline void restoreState (BatterixAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    // The XML text inside a state block (between the 8-byte header and the final zero).
    inline juce::String stateText (const juce::MemoryBlock& block)
    {
        if (block.getSize() < 9)
            return {};
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    inline juce::MemoryBlock wrapXmlText (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        out.flush();
        return block;
    }

    // A short decaying tone, different per seed, as a 24-bit stereo WAV.
    inline juce::File writeSample (const juce::File& file, int seed, int numSamples = 4000)
    {
        const auto audio = testing_support::makeBuffer (2, numSamples, [seed, numSamples] (int ch, int i)
        {
            const auto decay = 1.0f - (float) i / (float) numSamples;
            return 0.5f * decay * std::sin ((float) i * 0.05f * (float) (seed + 1) + (float) ch);
        });
        file.getParentDirectory().createDirectory();
        testing_support::writeWav (file, audio, 48000.0);
        return file;
    }

    // Renders a hit on every pad, block by block, all 32 channels.
    inline juce::AudioBuffer<float> renderAllPads (BatterixAudioProcessor& processor, int numSamples = 8192,
                                                   int blockSize = 512)
    {
        processor.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> result (processor.getTotalNumOutputChannels(), numSamples);
        result.clear();

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto n = juce::jmin (blockSize, numSamples - start);
            juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels(), n);
            block.clear();
            juce::MidiBuffer midi;

            if (start == 0)
                for (int pad = 0; pad < numPads; ++pad)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) (60 + 4 * pad)), pad * 7);

            processor.processBlock (block, midi);

            for (int ch = 0; ch < result.getNumChannels(); ++ch)
                result.copyFrom (ch, start, block, ch, 0, n);
        }

        return result;
    }

    inline bool buffersIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    // Counts the change messages a broadcaster delivers.
    struct ChangeCounter final : juce::ChangeListener
    {
        explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
        ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

        juce::ChangeBroadcaster& broadcaster;
        int count = 0;
    };
}

namespace state_tests
{
    // The golden state and kit in tests/fixtures name their samples by these absolute
    // paths; the tests write the samples there before they restore the fixtures.
    inline juce::File fixtureSampleFolder() { return juce::File ("/tmp/batterix-fixture-samples"); }

    inline juce::File fixtureFolder() { return juce::File (BATTERIX_TEST_FIXTURES); }

    inline void writeFixtureSamples()
    {
        for (int pad = 0; pad < 4; ++pad)
        {
            // Written beside the target and renamed over it: test processes run at the
            // same time and must never read a half-written file.
            const auto target = fixtureSampleFolder().getChildFile ("pad" + juce::String (pad + 1) + ".wav");
            const auto temp = target.getSiblingFile ("pad" + juce::String (pad + 1) + "-"
                                                     + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
            writeSample (temp, pad);
            temp.moveFileTo (target);
        }
    }

    // The content of the golden state and kit: four pads with samples and names (one
    // typed by the user, one with characters XML must escape) and non-default parameters,
    // the other pads empty at their defaults, so that a restore gives back the same.
    inline void makeGoldenPads (BatterixAudioProcessor& processor)
    {
        const auto folder = fixtureSampleFolder();
        setPadRecord (processor, 0, { "pad1", false, folder.getChildFile ("pad1.wav").getFullPathName(), {} });
        setPadRecord (processor, 1, { "My Snare", true, folder.getChildFile ("pad2.wav").getFullPathName(), {} });
        setPadRecord (processor, 2, { juce::String::fromUTF8 ("Hi-hat <open> & \"\xc3\xbc\""), true,
                                      folder.getChildFile ("pad3.wav").getFullPathName(), {} });
        setPadRecord (processor, 3, { "pad4", false, folder.getChildFile ("pad4.wav").getFullPathName(), {} });

        for (int pad = 0; pad < 4; ++pad)
            setNonDefaultParameters (processor, pad);
    }
}
