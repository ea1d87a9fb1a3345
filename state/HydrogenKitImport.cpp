// Hydrogen drum kits: drumkit.xml in the layouts of Hydrogen 0.9.x to 1.2.
#include "KitImport.h"
#include "SafeXml.h"
#include "TextFromOutside.h"

#include <map>

namespace
{
    constexpr juce::int64 maxKitFileBytes = 16 << 20;

    struct Layer
    {
        juce::String fileName;
        double min = 0.0, max = 1.0, gain = 1.0, componentGain = 1.0;
    };

    double numberIn (const juce::XmlElement& parent, const char* tag, double fallback)
    {
        const auto* child = parent.getChildByName (tag);
        if (child == nullptr)
            return fallback;

        const auto text = child->getAllSubText().trim();
        return text.isEmpty() ? fallback : SafeXml::toDouble (text);
    }

    juce::String textIn (const juce::XmlElement& parent, const char* tag)
    {
        const auto* child = parent.getChildByName (tag);
        return child != nullptr ? child->getAllSubText().trim() : juce::String();
    }

    Layer readLayer (const juce::XmlElement& layer, double componentGain)
    {
        return { textIn (layer, "filename"), numberIn (layer, "min", 0.0), numberIn (layer, "max", 1.0),
                 numberIn (layer, "gain", 1.0), componentGain };
    }

    // Layers straight in the instrument (0.9.x), inside its components (0.9.7 and
    // later, the first component that has any), or one file named by the instrument
    // itself (the oldest kits). otherComponents counts the components left out.
    std::vector<Layer> layersOf (const juce::XmlElement& instrument, int& otherComponents)
    {
        std::vector<Layer> layers;

        for (auto* layer : instrument.getChildWithTagNameIterator ("layer"))
            layers.push_back (readLayer (*layer, 1.0));

        for (auto* component : instrument.getChildWithTagNameIterator ("instrumentComponent"))
        {
            if (component->getChildByName ("layer") == nullptr)
                continue;

            if (! layers.empty())
            {
                ++otherComponents;
                continue;
            }

            const auto componentGain = numberIn (*component, "gain", 1.0);
            for (auto* layer : component->getChildWithTagNameIterator ("layer"))
                layers.push_back (readLayer (*layer, componentGain));
        }

        if (layers.empty() && textIn (instrument, "filename").isNotEmpty())
            layers.push_back ({ textIn (instrument, "filename") });

        return layers;
    }

    // Hydrogen before 1.2 keeps two gains, one per side, 1 and 1 in the middle; 1.2 a pan from -1 to 1.
    double panOf (const juce::XmlElement& instrument)
    {
        if (instrument.getChildByName ("pan") != nullptr)
            return numberIn (instrument, "pan", 0.0);

        const auto left = numberIn (instrument, "pan_L", 1.0);
        const auto right = numberIn (instrument, "pan_R", 1.0);

        if (left <= 0.0 && right <= 0.0)
            return 0.0;
        if (left >= right)
            return right / left - 1.0;
        return 1.0 - left / right;
    }

    // The layer that plays velocity 100 of 127, else the loudest; the first of equals.
    size_t pickLayer (const std::vector<Layer>& layers)
    {
        const auto velocity = (double) KitImport::pickedVelocity / 127.0;

        for (size_t i = 0; i < layers.size(); ++i)
            if (layers[i].min <= velocity && velocity <= layers[i].max)
                return i;

        size_t loudest = 0;
        for (size_t i = 1; i < layers.size(); ++i)
            if (layers[i].max > layers[loudest].max)
                loudest = i;
        return loudest;
    }
}

namespace KitImport
{
    std::optional<Kit> importHydrogen (const juce::File& drumkitXml, juce::String& error)
    {
        const auto text = TextFromOutside::read (drumkitXml, maxKitFileBytes, error);
        if (! text.has_value())
            return {};

        const auto xml = SafeXml::parse (*text);
        if (xml == nullptr)
        {
            error = drumkitXml.getFullPathName() + " is not well-formed XML";
            return {};
        }

        if (xml->getTagNameWithoutNamespace() != "drumkit_info")
        {
            error = drumkitXml.getFullPathName() + " is not a Hydrogen drum kit (no drumkit_info)";
            return {};
        }

        const auto* list = xml->getChildByName ("instrumentList");
        if (list == nullptr || list->getChildByName ("instrument") == nullptr)
        {
            error = drumkitXml.getFullPathName() + " is a Hydrogen drum kit without instruments";
            return {};
        }

        const auto folder = drumkitXml.getParentDirectory();
        const auto kitName = textIn (*xml, "name");

        Kit kit;
        kit.description = "Hydrogen drum kit \"" + (kitName.isNotEmpty() ? kitName : folder.getFileName()) + "\"";

        juce::StringArray pastSixteen, layersNotTaken, componentsNotTaken, withoutSample, muteGroups;
        // Hydrogen's mute groups become choke groups, numbered in the order they first appear.
        std::map<int, int> chokeGroupOfMuteGroup;
        int index = 0;

        for (auto* instrument : list->getChildWithTagNameIterator ("instrument"))
        {
            const auto padIndex = index++;
            const auto givenName = textIn (*instrument, "name");
            const auto name = givenName.isNotEmpty() ? givenName : "instrument " + juce::String (padIndex + 1);

            if (padIndex >= numPads)
            {
                pastSixteen.add (name);
                continue;
            }

            int otherComponents = 0;
            const auto layers = layersOf (*instrument, otherComponents);

            if (layers.empty() || layers[pickLayer (layers)].fileName.isEmpty())
            {
                withoutSample.add (name);
                continue;
            }

            const auto& layer = layers[pickLayer (layers)];
            const auto sample = folder.getChildFile (layer.fileName.replaceCharacter ('\\', '/'));

            // A sample the kit names but lacks stays on its pad, named, so that the restore
            // and the tools report it like any missing sample.
            auto& pad = kit.pads[(size_t) padIndex];
            pad.sample = sample;
            pad.name = name;
            pad.volume = clampedVolume (numberIn (*instrument, "volume", 1.0) * numberIn (*instrument, "gain", 1.0)
                                        * layer.gain * layer.componentGain);
            pad.pan = clampedPan (panOf (*instrument));

            if (layers.size() > 1)
                layersNotTaken.add (name + " (" + juce::String ((int) layers.size() - 1) + ")");
            if (otherComponents > 0)
                componentsNotTaken.add (name + " (" + juce::String (otherComponents) + ")");
            if (const auto muteGroup = (int) numberIn (*instrument, "muteGroup", -1.0); muteGroup >= 0)
            {
                if (chokeGroupOfMuteGroup.count (muteGroup) == 0 && (int) chokeGroupOfMuteGroup.size() < numPads)
                    chokeGroupOfMuteGroup[muteGroup] = (int) chokeGroupOfMuteGroup.size() + 1;

                if (chokeGroupOfMuteGroup.count (muteGroup) > 0)
                    pad.chokeGroup = chokeGroupOfMuteGroup[muteGroup];
                else
                    muteGroups.add (name);
            }
        }

        if (! pastSixteen.isEmpty())
            kit.notKept.add (countOf (pastSixteen.size(), "instrument", "instruments") + " past 16: " + pastSixteen.joinIntoString (", "));
        if (! layersNotTaken.isEmpty())
            kit.notKept.add ("velocity layers not taken: " + layersNotTaken.joinIntoString (", "));
        if (! componentsNotTaken.isEmpty())
            kit.notKept.add ("components not taken: " + componentsNotTaken.joinIntoString (", "));
        if (! muteGroups.isEmpty())
            kit.notKept.add ("mute groups past 16: " + muteGroups.joinIntoString (", "));
        if (! withoutSample.isEmpty())
            kit.notKept.add ("instruments without a sample: " + withoutSample.joinIntoString (", "));

        return kit;
    }
}
