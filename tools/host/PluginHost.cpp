/*
 * Loads a built plug-in file by mapping its extension to one of three JUCE hosting formats
 * registered in the constructor. load then lists the plug-in types the file holds and instantiates
 * the first. LV2 first needs the plug-in's URI from the bundle's manifest and a scan of the
 * bundle's folder. OfflineRenderer feeds any processor fixed-size blocks of silence and the
 * matching slice of a MIDI sequence, and collects the output into one buffer. ignoreXErrors
 * installs a do-nothing X error handler through libX11 loaded at run time.
 */
#include "PluginHost.h"

#include <dlfcn.h>

PluginHost::PluginHost()
{
    // The manager takes ownership of the formats, and load finds them again by their names.
    formatManager.addFormat (new juce::VST3PluginFormat());
    formatManager.addFormat (new juce::VSTPluginFormat());
    formatManager.addFormat (new juce::LV2PluginFormat());
}

PluginHost::~PluginHost() = default;

PluginHost::Format PluginHost::formatOf (const juce::File& pluginFile)
{
    if (pluginFile.hasFileExtension (".vst3"))
        return Format::vst3;
    // A bare .so is taken as a VST2 plug-in.
    if (pluginFile.hasFileExtension (".so"))
        return Format::vst2;
    if (pluginFile.hasFileExtension (".lv2"))
        return Format::lv2;
    return Format::unknown;
}

juce::String PluginHost::formatName (Format format)
{
    switch (format)
    {
        case Format::vst3: return "VST3";
        case Format::vst2: return "VST";
        case Format::lv2:  return "LV2";
        case Format::unknown: break;
    }
    return {};
}

juce::String PluginHost::lv2PluginUri (const juce::File& bundle)
{
    // A manifest names each plug-in as "<uri>" followed by "a lv2:Plugin".
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    auto rest = manifest;

    // Each pass consumes text up to one "<…>". The first URI followed, after spaces, by "a
    // lv2:Plugin" is returned; a missing or unreadable manifest gives an empty string.
    while (rest.isNotEmpty())
    {
        const auto open = rest.indexOfChar ('<');
        if (open < 0)
            break;
        const auto close = rest.indexOfChar (open, '>');
        if (close < 0)
            break;

        const auto uri = rest.substring (open + 1, close);
        rest = rest.substring (close + 1);

        if (rest.trimStart().startsWith ("a lv2:Plugin"))
            return uri;
    }

    return {};
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (const juce::File& pluginFile, double sampleRate,
                                                              int blockSize, juce::String& error)
{
    const auto format = formatOf (pluginFile);
    if (format == Format::unknown || ! pluginFile.exists())
    {
        error = "not a plug-in file: " + pluginFile.getFullPathName();
        return {};
    }

    juce::AudioPluginFormat* pluginFormat = nullptr;
    // Formats are matched by formatName, and the last match wins.
    for (auto* f : formatManager.getFormats())
        if (f->getName() == formatName (format))
            pluginFormat = f;

    if (pluginFormat == nullptr)
    {
        error = "no hosting format for " + formatName (format);
        return {};
    }

    auto identifier = pluginFile.getFullPathName();

    if (format == Format::lv2)
    {
        identifier = lv2PluginUri (pluginFile);
        if (identifier.isEmpty())
        {
            error = "no plug-in in the bundle's manifest: " + pluginFile.getFullPathName();
            return {};
        }
        // The bundle's parent folder is scanned before the lookup by URI below.
        pluginFormat->searchPathsForPlugins (juce::FileSearchPath (pluginFile.getParentDirectory().getFullPathName()), false, false);
    }

    juce::OwnedArray<juce::PluginDescription> descriptions;
    pluginFormat->findAllTypesForFile (descriptions, identifier);

    if (descriptions.isEmpty())
    {
        error = "no plug-in found in " + pluginFile.getFullPathName();
        return {};
    }

    // Only the first description is instantiated, and any error text from creation goes into
    // error.
    return formatManager.createPluginInstance (*descriptions.getFirst(), sampleRate, blockSize, error);
}

void PluginHost::ignoreXErrors()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    // With RTLD_GLOBAL the library's symbols are visible process-wide. A missing library or symbol
    // leaves X's handling as it was. The handler returns 0 for every error.
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

juce::AudioBuffer<float> OfflineRenderer::render (juce::AudioProcessor& processor, const juce::MidiBuffer& midi,
                                                  int totalSamples, int blockSize, juce::MidiBuffer* midiOut)
{
    // The work buffer has as many channels as the larger of inputs and outputs, so processBlock
    // has room for both; only the output channels are kept.
    const auto numChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (processor.getTotalNumOutputChannels(), totalSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer blockMidi;

    for (int start = 0; start < totalSamples; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, totalSamples - start);
        // The view reuses the work buffer's memory for just this block's length, so a short last
        // block needs no new buffer; clearing it gives the processor silent inputs.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, length);
        view.clear();

        blockMidi.clear();
        // The events in [start, start + length) are moved to times relative to the block.
        blockMidi.addEvents (midi, start, length, -start);

        {
            // The callback lock is held during processBlock, as JUCE's own audio callback does, so
            // anything else taking that lock waits for the block.
            const juce::ScopedLock sl (processor.getCallbackLock());
            processor.processBlock (view, blockMidi);
        }

        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.copyFrom (ch, start, view, ch, 0, length);

        // Whatever the processor left in the MIDI buffer is moved back to absolute sample
        // positions.
        if (midiOut != nullptr)
            midiOut->addEvents (blockMidi, 0, length, start);
    }

    return output;
}
