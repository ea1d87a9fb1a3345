// batterix-testhost: loads a built plug-in (VST3, VST2 or LV2) the way a DAW does and
// reports what a host sees. Used for smoke checks and by hand.
#include "tools/host/HostedInstrumentState.h"
#include "tools/host/PluginHost.h"
#include "tools/render/lib/KitSource.h"

#include <iostream>

namespace
{
    int usage()
    {
        std::cerr << "usage: batterix-testhost describe PLUGIN\n"
                     "       batterix-testhost editor PLUGIN [SECONDS]\n"
                     "       batterix-testhost restore PLUGIN STATE [SECONDS] [--save FILE]\n"
                     "PLUGIN is a .vst3 bundle, a VST2 .so or an .lv2 bundle; STATE a state block\n"
                     "the plug-in saved (binary, or its XML as text); --save writes the state the\n"
                     "plug-in gives after the restore to FILE.\n";
        return 2;
    }

    int describe (juce::AudioPluginInstance& plugin)
    {
        const auto d = plugin.getPluginDescription();
        std::cout << "name: " << d.name << "\nmanufacturer: " << d.manufacturerName << "\nversion: " << d.version
                  << "\nformat: " << d.pluginFormatName << "\ninstrument: " << (d.isInstrument ? "yes" : "no")
                  << "\nmidi in: " << (plugin.acceptsMidi() ? "yes" : "no")
                  << "\nmidi out: " << (plugin.producesMidi() ? "yes" : "no")
                  << "\ninputs: " << plugin.getTotalNumInputChannels()
                  << "\noutputs: " << plugin.getTotalNumOutputChannels() << "\n";

        for (int b = 0; b < plugin.getBusCount (false); ++b)
            std::cout << "bus " << b << ": " << plugin.getBus (false, b)->getName() << " ("
                      << plugin.getBus (false, b)->getCurrentLayout().getDescription() << ")\n";

        const auto& params = plugin.getParameters();
        std::cout << "parameters: " << params.size() << "\n";
        for (auto* p : params)
            std::cout << "  " << p->getParameterIndex() << " " << p->getName (100) << " = " << p->getCurrentValueAsText() << "\n";
        return 0;
    }

    // Samples, at 48 kHz, after which a ringing pad is cut off, and of silence that
    // ends its measurement early.
    constexpr int longestPadSound = 5 * 48000;
    constexpr int silenceAfterPad = 4800;

    // The loudest sample of the block on any output.
    float renderBlock (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
    {
        block.clear();
        {
            const juce::ScopedLock sl (plugin.getCallbackLock());
            plugin.processBlock (block, midi);
        }
        midi.clear();
        return block.getMagnitude (0, block.getNumSamples());
    }

    juce::AudioBuffer<float> makeBlock (juce::AudioPluginInstance& plugin, int blockSize)
    {
        return { juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), blockSize };
    }

    // Hits one pad at full velocity and renders until it has been silent for a while;
    // the loudest sample on any output.
    float playPad (juce::AudioPluginInstance& plugin, int padIndex, int blockSize)
    {
        auto block = makeBlock (plugin, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + padIndex, (juce::uint8) 127), 0);

        float peak = 0.0f;
        int silentFor = 0;

        for (int done = 0; done < longestPadSound && silentFor < silenceAfterPad; done += blockSize)
        {
            const auto blockPeak = renderBlock (plugin, block, midi);
            peak = juce::jmax (peak, blockPeak);
            silentFor = blockPeak > 0.0f ? 0 : silentFor + blockSize;
        }

        return peak;
    }

    // Restores a state as a host reopening a session does, plays each pad once and
    // keeps the message loop running; what the plug-in reports goes to stderr.
    int restore (juce::AudioPluginInstance& plugin, const juce::File& stateFile, double seconds, const juce::File& saveTo)
    {
        juce::String error;
        const auto source = KitSource::fromStateFile (stateFile, error);
        if (! source.has_value())
        {
            std::cerr << "batterix-testhost: cannot read state file " << stateFile.getFullPathName() << ": " << error << "\n";
            return 1;
        }

        // Prepared first, as a host restoring a session into an instance it runs:
        // JUCE's LV2 hosting makes a new instance at each prepareToPlay and restores the
        // old one's state into it, which would report the same missing sample twice.
        constexpr int blockSize = 512;
        plugin.prepareToPlay (48000.0, blockSize);

        if (! HostedInstrumentState::apply (plugin, source->stateBlock, error))
        {
            std::cerr << "batterix-testhost: cannot restore the state: " << error << "\n";
            return 1;
        }

        // An LV2 instance takes a restored state on its next block.
        auto block = makeBlock (plugin, blockSize);
        juce::MidiBuffer noMidi;
        renderBlock (plugin, block, noMidi);

        for (int pad = 0; pad < 16; ++pad)
            std::cout << "pad " << pad + 1 << ": peak " << juce::String (playPad (plugin, pad, blockSize), 4) << std::endl;

        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));

        // What a host would save for the session now, as the instrument's own block.
        if (saveTo != juce::File())
        {
            juce::MemoryBlock hostBlock;
            plugin.getStateInformation (hostBlock);
            const auto ours = HostedInstrumentState::find (hostBlock, HostedInstrumentState::formatOf (plugin));

            if (ours.isEmpty() || ! saveTo.replaceWithData (ours.getData(), ours.getSize()))
            {
                std::cerr << "batterix-testhost: cannot save the state to " << saveTo.getFullPathName() << "\n";
                return 1;
            }
        }

        plugin.releaseResources();
        return 0;
    }

    int showEditor (juce::AudioPluginInstance& plugin, double seconds)
    {
        PluginHost::ignoreXErrors();
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        if (editor == nullptr)
        {
            std::cerr << "the plug-in made no editor\n";
            return 1;
        }
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        std::cout << "editor: " << editor->getWidth() << " x " << editor->getHeight() << "\n";
        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
        plugin.editorBeingDeleted (editor.get());
        editor.reset();
        return 0;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 3)
        return usage();

    const juce::String command (argv[1]);
    const juce::File pluginFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    PluginHost host;
    juce::String error;
    auto plugin = host.load (pluginFile, 48000.0, 512, error);
    if (plugin == nullptr)
    {
        std::cerr << "batterix-testhost: " << error << "\n";
        return 1;
    }

    if (command == "describe")
        return describe (*plugin);
    if (command == "editor")
        return showEditor (*plugin, argc > 3 ? juce::String (argv[3]).getDoubleValue() : 1.0);
    if (command == "restore" && argc > 3)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        double seconds = 1.0;
        juce::File saveTo;

        for (int i = 4; i < argc; ++i)
        {
            const juce::String argument (argv[i]);
            if (argument == "--save" && i + 1 < argc)
                saveTo = cwd.getChildFile (argv[++i]);
            else if (argument.containsOnly ("0123456789."))
                seconds = argument.getDoubleValue();
            else
                return usage();
        }

        return restore (*plugin, cwd.getChildFile (argv[3]), seconds, saveTo);
    }
    return usage();
}
