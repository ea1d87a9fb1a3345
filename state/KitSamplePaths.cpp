#include "KitSamplePaths.h"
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
        const auto lastSeparator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
        return path.substring (lastSeparator + 1);
    }

    bool isUsableFile (const juce::File& file)
    {
        return file.existsAsFile();
    }

    // Every file of the kit's folder and its folders down to searchDepth levels, by
    // name, each name's paths in sorted order. Linked folders are not entered, so a
    // link back up cannot loop.
    class NameIndex
    {
    public:
        explicit NameIndex (const juce::File& folder) { add (folder, 0); }

        juce::File find (const juce::String& name) const
        {
            const auto it = files.find (name);
            if (it == files.end() || it->second.empty())
                return {};
            return juce::File (*std::min_element (it->second.begin(), it->second.end()));
        }

    private:
        void add (const juce::File& folder, int depth)
        {
            for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            {
                if (++entriesSeen > maxEntriesSearched)
                    return;

                if (entry.isDirectory())
                {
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
        parts.addTokens (path, "/", {});
        parts.removeEmptyStrings();
        return parts;
    }

    KitSamplePaths::Location locateWith (const juce::ValueTree& savedPad, const juce::File& kitFolder,
                                         std::unique_ptr<NameIndex>& index)
    {
        using KitSamplePaths::Found;

        KitSamplePaths::Location location;
        location.savedPath = savedPad[PadsTreeIds::padFile].toString();
        location.savedRelativePath = savedPad[PadsTreeIds::padFileRel].toString();

        if (location.savedPath.isEmpty() && location.savedRelativePath.isEmpty())
            return location;

        location.reportedPath = location.savedPath;

        if (location.savedPath.isNotEmpty() && juce::File::isAbsolutePath (location.savedPath)
            && isUsableFile (juce::File (location.savedPath)))
        {
            location.file = juce::File (location.savedPath);
            location.found = Found::asSaved;
            return location;
        }

        if (kitFolder == juce::File())
        {
            location.found = Found::missing;
            return location;
        }

        // Saved by a build that knows the relative path; "/" on every system.
        if (location.savedRelativePath.isNotEmpty() && ! juce::File::isAbsolutePath (location.savedRelativePath))
        {
            const auto beside = kitFolder.getChildFile (location.savedRelativePath.replaceCharacter ('\\', '/'));

            if (location.reportedPath.isEmpty())
                location.reportedPath = beside.getFullPathName();

            if (isUsableFile (beside))
            {
                location.file = beside;
                location.found = Found::besideKit;
                return location;
            }
        }

        const auto name = fileNameOf (location.savedPath.isNotEmpty() ? location.savedPath : location.savedRelativePath);

        if (name.isNotEmpty() && name != "." && name != "..")
        {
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
    Location locate (const juce::ValueTree& savedPad, const juce::File& kitFolder)
    {
        std::unique_ptr<NameIndex> index;
        return locateWith (savedPad, kitFolder, index);
    }

    juce::Array<Location> locateAll (const juce::ValueTree& instrumentTree, const juce::File& kitFolder)
    {
        const auto pads = instrumentTree.getChildWithName (PadsTreeIds::padsData);
        std::unique_ptr<NameIndex> index;
        juce::Array<Location> locations;

        for (int i = 0; i < numPads; ++i)
            locations.add (locateWith (pads.getChild (i), kitFolder, index));

        return locations;
    }

    juce::ValueTree resolved (const juce::ValueTree& instrumentTree, const juce::File& kitFolder)
    {
        auto copy = instrumentTree.createCopy();
        auto pads = copy.getChildWithName (PadsTreeIds::padsData);

        if (! pads.isValid())
            return copy;

        const auto locations = locateAll (copy, kitFolder);

        for (int i = 0; i < juce::jmin (numPads, pads.getNumChildren()); ++i)
        {
            const auto& location = locations.getReference (i);
            auto pad = pads.getChild (i);

            if (location.found == Found::missing)
                pad.setProperty (PadsTreeIds::padFile, location.reportedPath, nullptr);
            else if (location.found != Found::noSample)
                pad.setProperty (PadsTreeIds::padFile, location.file.getFullPathName(), nullptr);
        }

        return copy;
    }

    juce::String relativePath (const juce::File& file, const juce::File& folder)
    {
        const auto fileParts = splitPath (file.getFullPathName());
        const auto folderParts = splitPath (folder.getFullPathName());

        int common = 0;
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

        for (auto pad : pads)
        {
            const auto path = pad[PadsTreeIds::padFile].toString();
            const auto isFile = path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();

            // A sample that is away keeps the relative path its kit gave it: the path
            // from here to where it was looked for could lead nowhere the kit meant.
            if (! isFile && pad[PadsTreeIds::padFileRel].toString().isNotEmpty())
                continue;

            const auto relative = path.isNotEmpty() && juce::File::isAbsolutePath (path)
                                      ? relativePath (juce::File (path), kitFolder)
                                      : juce::String();
            pad.setProperty (PadsTreeIds::padFileRel, relative, nullptr);
        }

        return copy;
    }

    juce::ValueTree withoutRelativePaths (const juce::ValueTree& instrumentTree)
    {
        auto copy = instrumentTree.createCopy();

        for (auto pad : copy.getChildWithName (PadsTreeIds::padsData))
            if (pad.hasProperty (PadsTreeIds::padFileRel))
                pad.setProperty (PadsTreeIds::padFileRel, juce::String(), nullptr);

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
        return {};
    }
}
