/*
 * Turns a kit from elsewhere into a Kit, and a Kit into an instrument tree. import picks the
 * reader from what the source is: a folder holding drumkit.xml goes to the Hydrogen reader, any
 * other folder to importFolder, and .h2drumkit, .sfz and .xml files to their readers; anything
 * else gives an error and an empty optional. toInstrumentTree then copies the default parameters,
 * fills a fresh pads tree pad by pad and hands both to InstrumentState. The clamped helpers map a
 * kit's numbers into the parameter ranges, replacing a non-finite number with a neutral one.
 */
#include "KitImport.h"
#include "InstrumentState.h"
#include "PadSamples.h"
#include "PadsTree.h"

namespace
{
    // Matched against getFileExtension, which includes the dot, and without regard to case, so
    // "KICK.WAV" is taken.
    const juce::StringArray audioExtensions { ".wav", ".wave", ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".oga", ".mp3" };
}

namespace KitImport
{
    juce::File Pad::firstSample() const
    {
        return samples.empty() ? juce::File() : samples.front().file;
    }

    int Kit::numPadsWithSamples() const
    {
        // A sample the kit names but lacks is on its pad, yet the pad has nothing to play.
        return (int) std::count_if (pads.begin(), pads.end(), [] (const Pad& p)
        {
            // A pad counts if any one of its samples is on disk; a pad whose every sample is
            // absent does not.
            return std::any_of (p.samples.begin(), p.samples.end(), [] (const Sample& s) { return s.file.existsAsFile(); });
        });
    }

    int Kit::numSamples() const
    {
        int count = 0;
        for (const auto& pad : pads)
            count += (int) pad.samples.size();
        return count;
    }

    juce::ValueTree Kit::toInstrumentTree (const juce::ValueTree& defaultParameters) const
    {
        // Working on a copy leaves the caller's defaults untouched; with no valid defaults the
        // empty PARAMETERS tree holds no parameter, so setParameter finds nothing and sets
        // nothing.
        auto parameters = defaultParameters.isValid() ? defaultParameters.createCopy() : juce::ValueTree ("PARAMETERS");
        auto padsTree = createPadsTree();

        const auto setParameter = [&parameters] (PadParameter kind, int pad, float value)
        {
            const auto range = padParameterRange (kind);
            // A parameter that is not in the tree is skipped silently.
            auto param = parameters.getChildWithProperty (StateIds::paramId, padParameterId (kind, pad));
            if (param.isValid())
                param.setProperty (StateIds::paramValue, range.snapToLegalValue (value), nullptr);
        };

        for (int i = 0; i < numPads; ++i)
        {
            const auto& pad = pads[(size_t) i];
            auto child = getPadChild (padsTree, i);
            // Runs for every pad, empty or not; a note that is not valid or equals the pad's
            // default leaves no note attribute.
            writePadNote (child, i, pad.note);

            // An empty pad keeps the fresh tree's empty text and path and its default parameters.
            if (pad.samples.empty())
                continue;

            child.setProperty (PadsTreeIds::padText, pad.name, nullptr);

            std::vector<PadSamplesTree::Sample> samples;
            for (const auto& sample : pad.samples)
                samples.push_back ({ sample.file.getFullPathName(), {}, sample.range });
            PadSamplesTree::write (child, samples, pad.pick);

            if (pad.chokeGroup != 0)
                writeChokeGroup (child, pad.chokeGroup);

            if (pad.volume.has_value())
                setParameter (PadParameter::volume, i, *pad.volume);
            if (pad.pan.has_value())
                setParameter (PadParameter::pan, i, *pad.pan);
            if (pad.pitch.has_value())
                setParameter (PadParameter::pitch, i, *pad.pitch);
        }

        return InstrumentState::createInstrumentTree (parameters, padsTree);
    }

    juce::String Kit::report() const
    {
        // The count covers only samples that are on disk: a kit naming 10 pads, two of whose files
        // are absent, reports "8 of 16 pads".
        auto text = "Imported " + description + ": " + juce::String (numPadsWithSamples()) + " of 16 pads.";
        if (! notKept.isEmpty())
            text << "\nNot kept:\n" << notKept.joinIntoString ("\n");
        return text;
    }

    float clampedVolume (double gain)
    {
        const auto range = padParameterRange (PadParameter::volume);
        // A non-finite gain becomes 1, then is snapped into the Vol range; NaN ends up as 1 if 1
        // is in range.
        return range.snapToLegalValue (std::isfinite (gain) ? (float) gain : 1.0f);
    }

    float clampedPan (double pan)
    {
        const auto range = padParameterRange (PadParameter::pan);
        return range.snapToLegalValue (std::isfinite (pan) ? (float) pan : 0.0f);
    }

    float clampedPitch (double semitones)
    {
        const auto range = padParameterRange (PadParameter::pitch);
        return range.snapToLegalValue (std::isfinite (semitones) ? (float) semitones : 0.0f);
    }

    juce::String countOf (int count, const juce::String& singular, const juce::String& plural)
    {
        // For example, countOf (1, "file", "files") gives "1 file" and a count of 0 gives "0
        // files".
        return juce::String (count) + " " + (count == 1 ? singular : plural);
    }

    bool isForeignKit (const juce::File& source)
    {
        // Any folder counts, since import takes a Hydrogen folder and a folder of audio files
        // alike.
        if (source.isDirectory())
            return true;

        return source.hasFileExtension (".h2drumkit;.sfz;.xml");
    }

    std::optional<Kit> import (const juce::File& source, juce::String& error)
    {
        if (source.isDirectory())
        {
            // A drumkit.xml inside the folder wins over reading the folder as loose audio files.
            if (source.getChildFile ("drumkit.xml").existsAsFile())
                return importHydrogen (source.getChildFile ("drumkit.xml"), error);
            return importFolder (source, error);
        }

        if (! source.existsAsFile())
        {
            error = "no such file: " + source.getFullPathName();
            return {};
        }

        if (source.hasFileExtension (".h2drumkit"))
            return importHydrogenArchive (source, error);
        if (source.hasFileExtension (".sfz"))
            return importSfz (source, error);
        if (source.hasFileExtension (".xml"))
            return importHydrogen (source, error);

        error = source.getFullPathName() + " is not a kit: expected a .bxkt, drumkit.xml, .h2drumkit or .sfz file or a folder";
        return {};
    }

    std::optional<Kit> importFolder (const juce::File& folder, juce::String& error)
    {
        juce::Array<juce::File> files;
        // Only the folder's own files are listed, not its subfolders; hidden files are skipped.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
            if (! file.isHidden() && audioExtensions.contains (file.getFileExtension(), true))
                files.add (file);

        if (files.isEmpty())
        {
            error = folder.getFullPathName() + " holds no audio files (WAV, AIFF, FLAC, Ogg Vorbis, MP3)";
            return {};
        }

        // By name, numbers in names in numeric order ("tom 2" before "tom 10").
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
        {
            const auto byName = a.getFileName().compareNatural (b.getFileName());
            // When the natural comparison calls two names equal, the plain comparison breaks the
            // tie, so the order does not depend on the order in which the disk lists the files.
            return byName != 0 ? byName < 0 : a.getFileName() < b.getFileName();
        });

        Kit kit;
        kit.description = "folder \"" + folder.getFileName() + "\"";

        for (int i = 0; i < juce::jmin (numPads, files.size()); ++i)
        {
            // Pads are filled in sorted order, one sample each with a default-constructed range.
            kit.pads[(size_t) i].samples = { { files[i], {} } };
            kit.pads[(size_t) i].name = files[i].getFileNameWithoutExtension();
        }

        // With 20 files the first 16 fill the pads and one line names the other four, such as "4
        // files past 16: a.wav, b.wav, c.wav, d.wav".
        if (files.size() > numPads)
        {
            juce::StringArray rest;
            for (int i = numPads; i < files.size(); ++i)
                rest.add (files[i].getFileName());
            kit.notKept.add (countOf (rest.size(), "file", "files") + " past 16: " + rest.joinIntoString (", "));
        }

        return kit;
    }
}
