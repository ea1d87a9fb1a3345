// Hydrogen drum kits: drumkit.xml in the layouts of Hydrogen 0.9.x to 1.2.
#include "KitImport.h"
#include "SafeXml.h"
#include "TextFromOutside.h"
#include "../engine/PadNotes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace
{
    constexpr juce::int64 maxKitFileBytes = 16 << 20;

    struct Layer
    {
        juce::String fileName;
        // Hydrogen keeps a layer's bounds and the hit's velocity as floats and compares
        // them so; doubles would move a boundary that falls on a velocity.
        float min = 0.0f, max = 1.0f;
        double gain = 1.0, pitch = 0.0, componentGain = 1.0;
    };

    // How Hydrogen chooses among the layers a velocity selects (sampleSelectionAlgo).
    enum class Selection { velocity, roundRobin, random };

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
        return { textIn (layer, "filename"), (float) numberIn (layer, "min", 0.0), (float) numberIn (layer, "max", 1.0),
                 numberIn (layer, "gain", 1.0), numberIn (layer, "pitch", 0.0), componentGain };
    }

    // Layers straight in the instrument (0.9.x), inside its components (0.9.7 and
    // later, the first component that has any), or one file named by the instrument
    // itself (the oldest kits). otherComponents counts the components left out.
    std::vector<Layer> layersOf (const juce::XmlElement& instrument, int& otherComponents, const juce::XmlElement*& usedComponent)
    {
        std::vector<Layer> layers;
        usedComponent = nullptr;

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

            usedComponent = component;
            const auto componentGain = numberIn (*component, "gain", 1.0);
            for (auto* layer : component->getChildWithTagNameIterator ("layer"))
                layers.push_back (readLayer (*layer, componentGain));
        }

        if (layers.empty() && textIn (instrument, "filename").isNotEmpty())
            layers.push_back ({ textIn (instrument, "filename") });

        // A layer without a file has nothing to play.
        layers.erase (std::remove_if (layers.begin(), layers.end(), [] (const Layer& l) { return l.fileName.isEmpty(); }),
                      layers.end());
        return layers;
    }

    // Kits up to 1.2 say it in the instrument, later ones in the component; VELOCITY when absent.
    Selection selectionOf (const juce::XmlElement& instrument, const juce::XmlElement* component)
    {
        auto text = textIn (instrument, "sampleSelectionAlgo");
        if (text.isEmpty() && component != nullptr)
            text = textIn (*component, "sampleSelectionAlgo");

        return text == "ROUND_ROBIN" ? Selection::roundRobin
             : text == "RANDOM"      ? Selection::random
                                     : Selection::velocity;
    }

    // The layers Hydrogen may play for a MIDI velocity (1..127), by its own rule: it
    // takes the velocity as velocity / 127 and selects the layers whose min..max holds
    // it, both ends included; with VELOCITY only the first of them, in file order (so
    // the earlier of two overlapping layers wins). When none holds it, the one layer
    // whose min is nearest (the first of equals). Hydrogen plays nothing when every min
    // is 1.0 or more away (velocity 127 on layers that all start at 0); a pad is never
    // silent, so there it takes that nearest layer all the same.
    std::vector<size_t> layersPlayedAt (const std::vector<Layer>& layers, Selection selection, int midiVelocity)
    {
        const auto velocity = (float) (midiVelocity / 127.0);
        std::vector<size_t> played;

        for (size_t i = 0; i < layers.size(); ++i)
        {
            if (layers[i].min <= velocity && velocity <= layers[i].max)
            {
                played.push_back (i);
                if (selection == Selection::velocity)
                    break;
            }
        }

        if (played.empty() && ! layers.empty())
        {
            size_t nearest = 0;
            for (size_t i = 1; i < layers.size(); ++i)
                if (std::abs (layers[i].min - velocity) < std::abs (layers[nearest].min - velocity))
                    nearest = i;
            played = { nearest };
        }

        return played;
    }

    // Each layer with the velocities at which Hydrogen may play it as its range: one
    // sample per unbroken run of them (a layer that an earlier one covers in its middle
    // plays below and above it: two samples of one file), in layer order, so that a
    // round robin cycles in Hydrogen's order. Layers no velocity plays are counted.
    struct Mapped
    {
        std::vector<std::pair<size_t, PadLayers::Range>> samples; // layer index, range
        int unplayedLayers = 0;
    };

    Mapped mapToRanges (const std::vector<Layer>& layers, Selection selection)
    {
        std::vector<std::vector<size_t>> playedAt (PadLayers::highestVelocity + 1);
        for (int v = PadLayers::lowestVelocity; v <= PadLayers::highestVelocity; ++v)
            playedAt[(size_t) v] = layersPlayedAt (layers, selection, v);

        Mapped mapped;

        for (size_t layer = 0; layer < layers.size(); ++layer)
        {
            const auto plays = [&] (int v)
            {
                const auto& at = playedAt[(size_t) v];
                return std::find (at.begin(), at.end(), layer) != at.end();
            };

            const auto before = mapped.samples.size();
            int runStart = 0;

            for (int v = PadLayers::lowestVelocity; v <= PadLayers::highestVelocity + 1; ++v)
            {
                const auto inRun = v <= PadLayers::highestVelocity && plays (v);
                if (inRun && runStart == 0)
                    runStart = v;
                else if (! inRun && runStart != 0)
                {
                    mapped.samples.push_back ({ layer, { runStart, v - 1 } });
                    runStart = 0;
                }
            }

            if (mapped.samples.size() == before)
                ++mapped.unplayedLayers;
        }

        return mapped;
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

        juce::StringArray pastSixteen, componentsNotTaken, withoutSample, muteGroups, gainOrPitchNotKept, unplayedLayers,
                          samplesPastLimit;
        // Hydrogen's mute groups become choke groups, numbered in the order they first appear.
        std::map<int, int> chokeGroupOfMuteGroup;
        std::set<int> givenNotes;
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

            // The note Hydrogen sends for the instrument is the one its kit is played on.
            const auto noteText = textIn (*instrument, "midiOutNote").trim();
            if (noteText.isNotEmpty() && noteText.containsOnly ("0123456789") && noteText.length() <= 3
                && PadNotes::isNote (noteText.getIntValue()))
            {
                kit.pads[(size_t) padIndex].note = noteText.getIntValue();
                givenNotes.insert (noteText.getIntValue());
            }

            int otherComponents = 0;
            const juce::XmlElement* component = nullptr;
            const auto layers = layersOf (*instrument, otherComponents, component);

            if (layers.empty())
            {
                withoutSample.add (name);
                continue;
            }

            const auto selection = selectionOf (*instrument, component);
            const auto mapped = mapToRanges (layers, selection);

            // A sample the kit names but lacks stays on its pad, named, so that the restore
            // and the tools report it like any missing sample.
            auto& pad = kit.pads[(size_t) padIndex];
            for (const auto& [layer, range] : mapped.samples)
            {
                if ((int) pad.samples.size() == PadLayers::maxLayers)
                {
                    samplesPastLimit.add (name + " (" + juce::String ((int) mapped.samples.size() - PadLayers::maxLayers) + ")");
                    break;
                }
                pad.samples.push_back ({ folder.getChildFile (layers[layer].fileName.replaceCharacter ('\\', '/')), range });
            }
            pad.pick = selection == Selection::random ? PadLayers::Pick::random : PadLayers::Pick::cycle;
            pad.name = name;

            // One Vol and one Pitch for the pad: the gain and pitch of the layer that plays
            // velocity 100; layers that differ play with the pad's.
            const auto atReference = layersPlayedAt (layers, selection, referenceVelocity);
            const auto& reference = layers[atReference.empty() ? 0 : atReference.front()];
            pad.volume = clampedVolume (numberIn (*instrument, "volume", 1.0) * numberIn (*instrument, "gain", 1.0)
                                        * reference.gain * reference.componentGain);
            pad.pan = clampedPan (panOf (*instrument));
            if (reference.pitch != 0.0)
                pad.pitch = clampedPitch (reference.pitch);

            const auto differs = [] (double a, double b) { return std::abs (a - b) > 1.0e-6 * std::max (1.0, std::abs (b)); };
            const auto numDiffering = std::count_if (layers.begin(), layers.end(), [&] (const Layer& l)
            {
                return differs (l.gain, reference.gain) || differs (l.pitch, (double) pad.pitch.value_or (0.0f));
            });

            if (numDiffering > 0)
                gainOrPitchNotKept.add (name + " (" + juce::String ((int) numDiffering) + ")");
            if (mapped.unplayedLayers > 0)
                unplayedLayers.add (name + " (" + juce::String (mapped.unplayedLayers) + ")");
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

        // Kits saved by older Hydrogens give every instrument note 60, its default then: a
        // note for none of them, and one hit would sound the whole kit.
        const auto numWithNotes = std::count_if (kit.pads.begin(), kit.pads.end(), [] (const Pad& p) { return p.note >= 0; });
        if (givenNotes.size() == 1 && numWithNotes > 1)
        {
            for (auto& pad : kit.pads)
                pad.note = -1;
            kit.notKept.add ("every instrument's MIDI note (" + juce::String (*givenNotes.begin())
                             + "): the pads keep notes 36 to 51");
        }

        if (! pastSixteen.isEmpty())
            kit.notKept.add (countOf (pastSixteen.size(), "instrument", "instruments") + " past 16: " + pastSixteen.joinIntoString (", "));
        if (! gainOrPitchNotKept.isEmpty())
            kit.notKept.add ("layer gain or pitch unlike the pad's: " + gainOrPitchNotKept.joinIntoString (", "));
        if (! unplayedLayers.isEmpty())
            kit.notKept.add ("layers Hydrogen never plays: " + unplayedLayers.joinIntoString (", "));
        if (! samplesPastLimit.isEmpty())
            kit.notKept.add ("samples past " + juce::String (PadLayers::maxLayers) + " a pad: " + samplesPastLimit.joinIntoString (", "));
        if (! componentsNotTaken.isEmpty())
            kit.notKept.add ("components not taken: " + componentsNotTaken.joinIntoString (", "));
        if (! muteGroups.isEmpty())
            kit.notKept.add ("mute groups past 16: " + muteGroups.joinIntoString (", "));
        if (! withoutSample.isEmpty())
            kit.notKept.add ("instruments without a sample: " + withoutSample.joinIntoString (", "));

        return kit;
    }
}
