#include "HostFixture.h"
#include "engine/BatterixAudioProcessor.h"
#include "state/PadsTree.h"
#include "support/TestSupport.h"

namespace
{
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
        BatterixAudioProcessor processor;

        for (int pad = 0; pad < 4; ++pad)
        {
            const auto file = writeTone (temp / ("tone" + juce::String (pad) + ".wav"), pad);
            auto child = getPadChild (processor.padsTree, pad);
            child.setProperty (PadsTreeIds::padText, "tone" + juce::String (pad), nullptr);
            child.setProperty (PadsTreeIds::padFile, file.getFullPathName(), nullptr);
        }

        processor.parameters.getParameter (padParameterId (PadParameter::volume, 0))->setValueNotifyingHost (0.3f);
        processor.parameters.getParameter (padParameterId (PadParameter::pan, 1))->setValueNotifyingHost (0.9f);
        processor.parameters.getParameter (padParameterId (PadParameter::pitch, 2))->setValueNotifyingHost (0.7f);
        processor.parameters.getParameter (padParameterId (PadParameter::outChannel, 3))->setValueNotifyingHost (2.0f / 15.0f);
        processor.settings.activePadIndex = 2;

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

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
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        plugin.prepareToPlay (48000.0, 512);
        OfflineRenderer::render (plugin, {}, 512, 512);
        return OfflineRenderer::render (plugin, hitsOnFourPads(), 16384, 512);
    }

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

TEST_P (HostedPlugin, StateWithSamplesRestoresIntoASecondInstanceWithTheSameAudioAndState)
{
    testing_support::TempFolder temp;
    const auto state = stateWithSamples (temp);

    auto first = load();
    ASSERT_NE (first, nullptr);
    const auto firstAudio = restoreAndRender (*first, state);
    juce::MemoryBlock firstSaved;
    first->getStateInformation (firstSaved);

    auto second = load();
    ASSERT_NE (second, nullptr);
    const auto secondAudio = restoreAndRender (*second, firstSaved);
    juce::MemoryBlock secondSaved;
    second->getStateInformation (secondSaved);

    const auto busPeak = [&] (int bus)
    {
        return juce::jmax (firstAudio.getMagnitude (2 * bus, 0, firstAudio.getNumSamples()),
                           firstAudio.getMagnitude (2 * bus + 1, 0, firstAudio.getNumSamples()));
    };
    EXPECT_GT (busPeak (0), 0.01f) << "pads 1 to 3 play on Output 01";
    EXPECT_GT (busPeak (2), 0.01f) << "pad 4 plays on Output 03";
    EXPECT_EQ (busPeak (1), 0.0f);

    EXPECT_TRUE (identical (firstAudio, secondAudio));
    EXPECT_EQ (firstSaved, secondSaved) << "identical state";

    first->releaseResources();
    second->releaseResources();
}
