// batterix-testhost: loads a built plug-in (VST3, VST2 or LV2) the way a DAW does and
// reports what a host sees. Used for smoke checks and by hand.
#include "tools/host/PluginHost.h"

#include <iostream>

namespace
{
    int usage()
    {
        std::cerr << "usage: batterix-testhost describe PLUGIN\n"
                     "       batterix-testhost editor PLUGIN [SECONDS]\n"
                     "PLUGIN is a .vst3 bundle, a VST2 .so or an .lv2 bundle.\n";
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
    return usage();
}
