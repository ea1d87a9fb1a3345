/*
 * Builds the bench's fixtures, the list of user and host actions timed beside the audio thread,
 * and the groove the audio thread plays. prepare must run first: it writes the demo kit and a
 * layered kit into the folder, loads the demo kit and keeps the processor's full state in
 * fullState. The lambdas from make capture the processor and this, read demo, layeredKit and
 * fullState, and advance turn and random. addGroove is static and reads only the processor's pad
 * notes and the caller's Random.
 */
#include "RealtimeScenarios.h"
#include "../../../engine/PadNotes.h"
#include "../../../engine/SampleFormats.h"
#include "../../../state/UserDialogs.h"

#include <thread>

namespace
{
    // Each layer of the layered kit: the demo drum at its own level, softest first.
    bool writeLayeredKit (const DemoKit::Files& demo, const juce::File& folder, juce::File& kit, juce::String& error)
    {
        juce::AudioFormatManager formats;
        SampleFormats::registerAll (formats);

        // A second processor serves only as the kit writer, so the processor under test is not
        // touched while the layered kit is built.
        BatterixAudioProcessor maker;
        for (int pad = 0; pad < numPads; ++pad)
        {
            const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (demo.samples[pad]));
            if (reader == nullptr)
            {
                error = "cannot read " + demo.samples[pad].getFullPathName();
                return false;
            }

            juce::AudioBuffer<float> drum ((int) reader->numChannels, (int) reader->lengthInSamples);
            // The whole file is read into one buffer whose length is the reader's length cast to
            // int.
            reader->read (&drum, 0, drum.getNumSamples(), 0, true, true);

            juce::Array<juce::File> layers;
            for (int layer = 0; layer < RealtimeScenarios::layersPerPad; ++layer)
            {
                juce::AudioBuffer<float> level (drum);
                // Gains rise by 0.1 per layer from 0.3, so with eight layers they run 0.3, 0.4 …
                // 1.0 (0.3 + 0.1 × 7), the loudest at the drum's own level.
                level.applyGain (0.3f + 0.1f * (float) layer);
                // Files are named pad<n>-v<layer>.wav, both counted from 1; pad 3's softest layer
                // is pad3-v1.wav.
                layers.add (folder.getChildFile ("pad" + juce::String (pad + 1) + "-v" + juce::String (layer + 1) + ".wav"));
                if (! DemoKit::writeWavFile (layers.getLast(), level, reader->sampleRate, error))
                    return false;
            }

            // The layers are handed over in the order written, softest first.
            if (! maker.addPadSamples (pad, layers))
            {
                error = "cannot make the layered kit";
                return false;
            }
        }

        kit = folder.getChildFile ("layered-kit.bxkt");
        if (! maker.saveDrumKit (kit))
        {
            error = "cannot write " + kit.getFullPathName();
            return false;
        }
        return true;
    }
}

bool RealtimeScenarios::prepare (BatterixAudioProcessor& processor, const juce::File& folder, juce::String& error)
{
    // A failure here is reported by the caller, never in a box.
    ScriptedUserDialogs dialogs;
    // The scripted dialogs stay installed until prepare returns, so anything kit loading would
    // show is recorded instead.
    ScopedUserDialogs scope (dialogs);

    if (! DemoKit::write (folder, demo, error))
        return false;

    const auto layeredFolder = folder.getChildFile ("layered");
    // Thanks to the short-circuit, the layered kit is only written when the folder could be made.
    if (! layeredFolder.createDirectory() || ! writeLayeredKit (demo, layeredFolder, layeredKit, error))
        return false;

    if (! processor.loadDrumKit (demo.kit))
    {
        error = "cannot load " + demo.kit.getFullPathName();
        return false;
    }

    // The snapshot is taken after the demo kit is loaded, so restoreState later returns the
    // processor to exactly this kit and these parameters.
    processor.getStateInformation (fullState);
    return true;
}

std::vector<RealtimeScenarios::Scenario> RealtimeScenarios::make (BatterixAudioProcessor& processor)
{
    auto& p = processor;
    // Both lambdas hold the processor and this by reference, which is why the scenarios are valid
    // only while both live.
    const auto reloadKit = [&p, this] { p.loadDrumKit (demo.kit); };
    const auto restoreState = [&p, this] { p.setStateInformation (fullState.getData(), (int) fullState.getSize()); };

    // Each entry is name, action, restore, needsDisplay and setUp in that order. The
    // layered-kit-playing entry loads the layered kit once in setUp and its action only sleeps, so
    // the blocks are timed while that kit plays. The sample-replacing entry alternates samples[0]
    // and samples[5] on pad 3 as turn counts up.
    return {
        { "nothing", [] { std::this_thread::sleep_for (std::chrono::milliseconds (5)); }, {} },
        { "loading the kit", reloadKit, {} },
        { "the layered kit playing, nothing else", [] { std::this_thread::sleep_for (std::chrono::milliseconds (5)); },
          reloadKit, false, [&p, this] { p.loadDrumKit (layeredKit); } },
        { "loading a layered kit (128 files)", [&p, this] { p.loadDrumKit (layeredKit); }, reloadKit },
        { "replacing a pad's sample",
          [&p, this] { p.loadPadSample (3, demo.samples[(turn++ % 2) * 5].getFullPathName(), "drop"); }, reloadKit },
        { "restoring a full state", restoreState, {} },
        { "automation, every parameter", [&p, this]
          {
              // Each action gives every parameter a random normalised value in [0, 1), and
              // restoreState brings back the snapshot afterwards.
              for (auto* parameter : p.getParameters())
                  parameter->setValueNotifyingHost (random.nextFloat());
              std::this_thread::sleep_for (std::chrono::milliseconds (5));
          }, restoreState },
        { "moving pads' notes and groups", [&p, this]
          {
              const auto pad = random.nextInt (numPads);
              // Notes fall in 30 to 69 and choke groups in 0 to 2.
              p.setPadNote (pad, 30 + random.nextInt (40));
              p.setPadChokeGroup (pad, random.nextInt (3));
              std::this_thread::sleep_for (std::chrono::milliseconds (1));
          }, reloadKit },
        { "opening and closing the editor", [&p]
          {
              // The unique_ptr deletes the editor when the action ends, so each action opens and
              // closes one editor.
              std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
              editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
              editor->setVisible (true);
              // The message loop runs for 150 ms with the editor on the desktop before it is
              // destroyed.
              juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
          }, {}, true },
    };
}

void RealtimeScenarios::addGroove (const BatterixAudioProcessor& processor, juce::MidiBuffer& midi, juce::int64 position,
                                   int blockSize, double sampleRate, juce::Random& velocities)
{
    // A beat lasts 60/120 seconds and a 32nd note is an eighth of a beat; at 48000 Hz that gives
    // 48000 × 60 / 120 / 8 = 3000 samples.
    const auto samplesPerThirtySecond = (juce::int64) (sampleRate * 60.0 / 120.0 / 8.0);
    // The first step is position rounded up to a multiple of the step. With a step of 3000, a
    // block at 5888 of 512 samples gets hits at 6000, which is offset 112, while a block at 4096
    // gets none. Each step adds one note-on per pad on channel 10, with velocities 1 to 127.
    for (auto step = ((position + samplesPerThirtySecond - 1) / samplesPerThirtySecond) * samplesPerThirtySecond;
         step < position + blockSize; step += samplesPerThirtySecond)
        for (int pad = 0; pad < numPads; ++pad)
            midi.addEvent (juce::MidiMessage::noteOn (10, processor.getPadNote (pad), (juce::uint8) velocities.nextInt ({ 1, 128 })),
                           (int) (step - position));
}
