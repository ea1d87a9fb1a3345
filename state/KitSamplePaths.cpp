/*
 * Finds where a kit's samples are after the kit may have moved, and rewrites the sample paths in
 * copies of the instrument tree. locateWith tries the saved absolute path first, then the relative
 * path joined to the kit's folder, then a file of the same name in a NameIndex built only when
 * first needed. One index is shared by every sample of a locateEverySample call, so the folder is
 * walked at most once per call. resolved writes each found file's full path, or the reported path
 * for a missing one, through writeSamplePaths, which changes path attributes only.
 * withRelativePaths and withoutRelativePaths give the forms a kit file and a host state hold.
 */
#include "KitSamplePaths.h"
#include "PadSamples.h"
#include "PadsTree.h"
#include "../engine/PadParameters.h"

#include <map>

namespace
{
    // A kit kept in a large folder (a home folder) must not make the load crawl.
    constexpr int maxEntriesSearched = 50000;

    // The last part of a saved path, whichever separator the saving machine used.
    juce::String fileNameOf (const juce::String& path)
    {
        // With no separator both indexes are -1, so substring (0) returns the whole path;
        // "C:\kits\kick.wav" and "/kits/kick.wav" both give "kick.wav".
        const auto lastSeparator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
        return path.substring (lastSeparator + 1);
    }

    bool isUsableFile (const juce::File& file)
    {
        // A folder at the path does not count as found.
        return file.existsAsFile();
    }

    // Every file of the kit's folder and its folders down to searchDepth levels, by
    // name, each name's paths in sorted order. Linked folders are not entered, so a
    // link back up cannot loop.
    class NameIndex
    {
    public:
        explicit NameIndex (const juce::File& folder) { add (folder, 0); }

        // Matches the whole file name exactly and with case, as std::map compares juce::String.
        juce::File find (const juce::String& name) const
        {
            const auto it = files.find (name);
            if (it == files.end() || it->second.empty())
                return {};
            // Among same-named files the smallest path wins, so "/k/a/kick.wav" beats
            // "/k/b/kick.wav" whatever the listing order.
            return juce::File (*std::min_element (it->second.begin(), it->second.end()));
        }

    private:
        void add (const juce::File& folder, int depth)
        {
            for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            {
                // The count runs across the whole walk and counts folders too; past the limit this
                // level returns and each parent stops at its next entry, so the index keeps what
                // was seen so far.
                if (++entriesSeen > maxEntriesSearched)
                    return;

                if (entry.isDirectory())
                {
                    // The kit's folder is depth 0, so files are indexed down to three levels below
                    // it and folders at depth 3 are not entered.
                    if (depth < KitSamplePaths::searchDepth && ! entry.isSymbolicLink())
                        add (entry, depth + 1);
                }
                else
                {
                    files[entry.getFileName()].push_back (entry.getFullPathName());
                }
            }
        }

        std::map<juce::String, std::vector<juce::String>> files;
        int entriesSeen = 0;
    };

    juce::StringArray splitPath (const juce::String& path)
    {
        juce::StringArray parts;
        // Dropping empty parts means a leading "/" or a doubled separator adds no empty component.
        parts.addTokens (path, "/", {});
        parts.removeEmptyStrings();
        return parts;
    }

    KitSamplePaths::Location locateWith (const juce::String& savedPath, const juce::String& savedRelativePath,
                                         const juce::File& kitFolder, std::unique_ptr<NameIndex>& index)
    {
        using KitSamplePaths::Found;

        KitSamplePaths::Location location;
        location.savedPath = savedPath;
        location.savedRelativePath = savedRelativePath;

        // With neither path the sample stays noSample and its reportedPath stays empty.
        if (location.savedPath.isEmpty() && location.savedRelativePath.isEmpty())
            return location;

        location.reportedPath = location.savedPath;

        // A relative savedPath is never tried as it stands, so it cannot resolve against the
        // process's working folder.
        if (location.savedPath.isNotEmpty() && juce::File::isAbsolutePath (location.savedPath)
            && isUsableFile (juce::File (location.savedPath)))
        {
            location.file = juce::File (location.savedPath);
            location.found = Found::asSaved;
            return location;
        }

        // Without a kit folder there is nothing to join the relative path to and nowhere to
        // search.
        if (kitFolder == juce::File())
        {
            location.found = Found::missing;
            return location;
        }

        // Saved by a build that knows the relative path; "/" on every system.
        if (location.savedRelativePath.isNotEmpty() && ! juce::File::isAbsolutePath (location.savedRelativePath))
        {
            // Backslashes from a path saved on Windows become "/" so getChildFile splits them.
            const auto beside = kitFolder.getChildFile (location.savedRelativePath.replaceCharacter ('\\', '/'));

            // The joined path is reported only when no full path was saved.
            if (location.reportedPath.isEmpty())
                location.reportedPath = beside.getFullPathName();

            if (isUsableFile (beside))
            {
                location.file = beside;
                location.found = Found::besideKit;
                return location;
            }
        }

        // The name comes from the saved full path if there is one, else from the relative path.
        const auto name = fileNameOf (location.savedPath.isNotEmpty() ? location.savedPath : location.savedRelativePath);

        if (name.isNotEmpty() && name != "." && name != "..")
        {
            // Built on first need and kept through the reference, so later samples in the same
            // pass reuse it.
            if (index == nullptr)
                index = std::make_unique<NameIndex> (kitFolder);

            const auto byName = index->find (name);
            if (byName != juce::File())
            {
                location.file = byName;
                location.found = Found::byNameNearKit;
                return location;
            }
        }

        location.found = Found::missing;
        return location;
    }
}

namespace KitSamplePaths
{
    void writeSamplePaths (juce::ValueTree pad, const std::vector<PadSamplesTree::Sample>& samples)
    {
        // An empty list leaves the pad untouched.
        if (samples.empty())
            return;

        // The attribute is written only if the pad already has it or the value is not empty, so a
        // pad never gains an empty padFile it did not have.
        if (pad.hasProperty (PadsTreeIds::padFile) || samples[0].file.isNotEmpty())
            pad.setProperty (PadsTreeIds::padFile, samples[0].file, nullptr);
        if (pad.hasProperty (PadsTreeIds::padFileRel) || samples[0].fileRel.isNotEmpty())
            pad.setProperty (PadsTreeIds::padFileRel, samples[0].fileRel, nullptr);

        size_t next = 1;
        // Layer children take samples 1, 2 and so on in child order; layers past the list keep
        // their paths, and samples past the last layer are not written.
        for (auto layer : pad)
        {
            if (! layer.hasType (PadSamplesTree::layer) || next >= samples.size())
                continue;

            layer.setProperty (PadSamplesTree::file, samples[next].file, nullptr);
            layer.setProperty (PadSamplesTree::fileRel, samples[next].fileRel, nullptr);
            ++next;
        }
    }

    Location locate (const juce::ValueTree& savedPad, const juce::File& kitFolder)
    {
        // Each call builds its own index, so repeated calls may walk the folder again.
        std::unique_ptr<NameIndex> index;
        return locateWith (savedPad[PadsTreeIds::padFile].toString(), savedPad[PadsTreeIds::padFileRel].toString(),
                           kitFolder, index);
    }

    juce::Array<Location> locateAll (const juce::ValueTree& instrumentTree, const juce::File& kitFolder)
    {
        juce::Array<Location> firstOfEachPad;

        // read always returns the pad's own sample first, even with an empty path, so this yields
        // exactly one Location per pad, numPads in all.
        for (const auto& sample : locateEverySample (instrumentTree, kitFolder))
            if (sample.sampleIndex == 0)
                firstOfEachPad.add (sample.location);

        return firstOfEachPad;
    }

    juce::Array<SampleLocation> locateEverySample (const juce::ValueTree& instrumentTree, const juce::File& kitFolder)
    {
        const auto pads = instrumentTree.getChildWithName (PadsTreeIds::padsData);
        std::unique_ptr<NameIndex> index;
        juce::Array<SampleLocation> locations;

        for (int i = 0; i < numPads; ++i)
        {
            // A missing pad child gives an invalid tree, whose single empty sample is located as
            // noSample.
            const auto samples = PadSamplesTree::read (pads.getChild (i));

            for (int s = 0; s < (int) samples.size(); ++s)
                locations.add ({ i, s, locateWith (samples[(size_t) s].file, samples[(size_t) s].fileRel, kitFolder, index) });
        }

        return locations;
    }

    juce::ValueTree resolved (const juce::ValueTree& instrumentTree, const juce::File& kitFolder)
    {
        auto copy = instrumentTree.createCopy();
        auto pads = copy.getChildWithName (PadsTreeIds::padsData);

        if (! pads.isValid())
            return copy;

        // The locations come from the copy before any change, and sampleIndex matches the list
        // read again below because both use the same read and cap.
        const auto locations = locateEverySample (copy, kitFolder);

        // Pad children past numPads are left as they are.
        for (int i = 0; i < juce::jmin (numPads, pads.getNumChildren()); ++i)
        {
            auto pad = pads.getChild (i);
            auto samples = PadSamplesTree::read (pad);

            for (const auto& l : locations)
            {
                if (l.padIndex != i)
                    continue;

                auto& sample = samples[(size_t) l.sampleIndex];
                // A missing sample takes its reportedPath so the restore names where it was looked
                // for; a noSample entry is left alone, and relative paths are not touched.
                if (l.location.found == Found::missing)
                    sample.file = l.location.reportedPath;
                else if (l.location.found != Found::noSample)
                    sample.file = l.location.file.getFullPathName();
            }

            writeSamplePaths (pad, samples);
        }

        return copy;
    }

    juce::String relativePath (const juce::File& file, const juce::File& folder)
    {
        const auto fileParts = splitPath (file.getFullPathName());
        const auto folderParts = splitPath (folder.getFullPathName());

        int common = 0;
        // Components compare with case; for file "/home/a/shared/kick.wav" and folder
        // "/home/a/kits", common is 2, so one ".." is added, giving "../shared/kick.wav".
        while (common < fileParts.size() && common < folderParts.size() && fileParts[common] == folderParts[common])
            ++common;

        juce::StringArray parts;
        for (int i = common; i < folderParts.size(); ++i)
            parts.add ("..");
        for (int i = common; i < fileParts.size(); ++i)
            parts.add (fileParts[i]);

        return parts.joinIntoString ("/");
    }

    juce::ValueTree withRelativePaths (const juce::ValueTree& instrumentTree, const juce::File& kitFolder)
    {
        auto copy = instrumentTree.createCopy();
        auto pads = copy.getChildWithName (PadsTreeIds::padsData);

        // If the tree has no pads child the loop does nothing and the copy is returned unchanged.
        for (auto pad : pads)
        {
            auto samples = PadSamplesTree::read (pad);

            for (auto& sample : samples)
            {
                const auto& path = sample.file;
                const auto isFile = path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();

                // A sample that is away keeps the relative path its kit gave it: the path
                // from here to where it was looked for could lead nowhere the kit meant.
                if (! isFile && sample.fileRel.isNotEmpty())
                    continue;

                // A sample on disk gets its path from the kit's folder; an absent one without a
                // relative path still gets one worked out from its full path; an empty or
                // non-absolute path gets an empty one.
                sample.fileRel = path.isNotEmpty() && juce::File::isAbsolutePath (path)
                                     ? relativePath (juce::File (path), kitFolder)
                                     : juce::String();
            }

            writeSamplePaths (pad, samples);
        }

        return copy;
    }

    juce::ValueTree withoutRelativePaths (const juce::ValueTree& instrumentTree)
    {
        auto copy = instrumentTree.createCopy();

        for (auto pad : copy.getChildWithName (PadsTreeIds::padsData))
        {
            // The pad's own relative path is emptied only where it exists, while every layer gets
            // an empty fileRel.
            if (pad.hasProperty (PadsTreeIds::padFileRel))
                pad.setProperty (PadsTreeIds::padFileRel, juce::String(), nullptr);

            for (auto layer : pad)
                if (layer.hasType (PadSamplesTree::layer))
                    layer.setProperty (PadSamplesTree::fileRel, juce::String(), nullptr);
        }

        return copy;
    }

    juce::String describe (Found found)
    {
        switch (found)
        {
            case Found::noSample:      return "no sample";
            case Found::asSaved:       return "at its saved path";
            case Found::besideKit:     return "at its path relative to the kit";
            case Found::byNameNearKit: return "by its name near the kit";
            case Found::missing:       return "not found";
        }
        // Reached only by a value outside the enum's listed cases.
        return {};
    }
}
