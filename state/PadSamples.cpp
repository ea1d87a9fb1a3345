/*
 * Reads and writes a pad's list of samples in the pad's attributes and layer children. read always
 * puts the pad's own sample first, then takes layer children in order until the list holds
 * PadLayers::maxLayers, each range built from bounds parsed strictly and passed through
 * Range::sanitised. write is its inverse: the first sample goes into the pad's attributes, and
 * every layer child is removed and rebuilt from the rest. Default bounds and the cycle pick are
 * left out of the pad's own attributes, so writeRange and the pick removal keep one-sample pads in
 * the form they had before layers.
 */
#include "PadSamples.h"
#include "PadsTree.h"

namespace PadSamplesTree
{
    const juce::Identifier velLow { "velLow" }, velHigh { "velHigh" }, layerPick { "layerPick" },
                           layer { "layer" }, file { "file" }, fileRel { "fileRel" };
    const juce::String cycleText { "cycle" }, randomText { "random" };

    namespace
    {
        int boundOf (const juce::ValueTree& element, const juce::Identifier& name, int absent)
        {
            const auto text = element[name].toString().trim();
            // One leading minus is set aside so the digit check sees only digits; "-" alone leaves
            // nothing and reads as absent.
            const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

            // "4.5", "12a" and an empty attribute all read as absent; surrounding spaces were
            // trimmed first.
            if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
                return absent;

            // Past three significant digits the bound is out of range whatever it says (and
            // could overflow).
            if (digits.trimCharactersAtStart ("0").length() > 3)
                return text.startsWithChar ('-') ? PadLayers::lowestVelocity : PadLayers::highestVelocity;

            // Leading zeros are allowed: "0012" trims to "12", three digits or fewer, and
            // getIntValue gives 12; "-5" gives -5 for sanitised to bring into range.
            return text.getIntValue();
        }

        PadLayers::Range rangeOf (const juce::ValueTree& element)
        {
            return PadLayers::Range::sanitised (boundOf (element, velLow, PadLayers::lowestVelocity),
                                                boundOf (element, velHigh, PadLayers::highestVelocity));
        }

        void writeRange (juce::ValueTree element, PadLayers::Range range)
        {
            if (range.low != PadLayers::lowestVelocity)
                element.setProperty (velLow, range.low, nullptr);
            else
                element.removeProperty (velLow, nullptr);

            if (range.high != PadLayers::highestVelocity)
                element.setProperty (velHigh, range.high, nullptr);
            else
                element.removeProperty (velHigh, nullptr);
        }
    }

    std::vector<Sample> read (const juce::ValueTree& pad)
    {
        std::vector<Sample> samples;
        samples.push_back ({ pad[PadsTreeIds::padFile].toString(), pad[PadsTreeIds::padFileRel].toString(), rangeOf (pad) });

        for (const auto& child : pad)
        {
            if (! child.hasType (layer))
                continue;
            // The pad's own sample counts towards the cap, so at most maxLayers - 1 layer children
            // are read and later ones are ignored.
            if ((int) samples.size() >= PadLayers::maxLayers)
                break;

            samples.push_back ({ child[file].toString(), child[fileRel].toString(), rangeOf (child) });
        }

        return samples;
    }

    PadLayers::Pick readPick (const juce::ValueTree& pad)
    {
        // Anything other than exactly "random", including an absent or misspelt value, reads as
        // cycle.
        return pad[layerPick].toString() == randomText ? PadLayers::Pick::random : PadLayers::Pick::cycle;
    }

    void write (juce::ValueTree pad, const std::vector<Sample>& samples, PadLayers::Pick pick)
    {
        // An empty list writes empty paths into the pad's own attributes.
        const auto first = samples.empty() ? Sample {} : samples.front();
        pad.setProperty (PadsTreeIds::padFile, first.file, nullptr);
        pad.setProperty (PadsTreeIds::padFileRel, first.fileRel, nullptr);
        writeRange (pad, first.range);

        if (pick == PadLayers::Pick::random)
            pad.setProperty (layerPick, randomText, nullptr);
        else
            pad.removeProperty (layerPick, nullptr);

        // Removing from the end keeps the indexes still to be visited valid.
        for (int i = pad.getNumChildren(); --i >= 0;)
            if (pad.getChild (i).hasType (layer))
                pad.removeChild (i, nullptr);

        // Starts at 1 because the first sample went into the pad's own attributes; layer children
        // always carry velLow and velHigh, even at their defaults.
        for (size_t i = 1; i < samples.size() && (int) i < PadLayers::maxLayers; ++i)
        {
            juce::ValueTree child (layer);
            child.setProperty (file, samples[i].file, nullptr);
            child.setProperty (fileRel, samples[i].fileRel, nullptr);
            child.setProperty (velLow, samples[i].range.low, nullptr);
            child.setProperty (velHigh, samples[i].range.high, nullptr);
            pad.appendChild (child, nullptr);
        }
    }

    int numExtraLayers (const juce::ValueTree& pad)
    {
        int count = 0;
        for (const auto& child : pad)
            count += child.hasType (layer) ? 1 : 0;
        // Capped as read caps it, so the count agrees with what a load takes.
        return juce::jmin (count, PadLayers::maxLayers - 1);
    }
}
