/*
 * Writes a drum-kit file together with copies of every sample it uses, in a "<kit name> Samples"
 * folder beside it. write works on a copy of the instrument tree. It gives each distinct source
 * file one name that is unique without regard to case, and shares a name whose file already holds
 * the same bytes. It points each pad's sample paths into the folder and copies the new files into
 * a hidden staging folder. Only then does it move them into place and write the kit with paths
 * relative to the kit's folder. A failure after staging removes the staging folder and undoes any
 * placement, then sets error.
 */
#include "KitCollect.h"
#include "PadSamples.h"
#include "DrumKitFile.h"
#include "InstrumentState.h"
#include "KitSamplePaths.h"
#include "PadsTree.h"
#include "../engine/PadParameters.h"

#include <map>

namespace
{
    // Copies a file and checks every byte reached the disk: JUCE's copyFileTo takes a
    // write cut short by a full disk for success.
    bool copyWhole (const juce::File& source, const juce::File& target)
    {
        juce::FileInputStream in (source);
        if (! in.openedOk())
            return false;

        // The length is taken before copying so that both the streamed byte count and the final
        // file size can be checked against it.
        const auto expected = in.getTotalLength();
        {
            juce::FileOutputStream out (target);
            if (! out.openedOk())
                return false;

            // A count of -1 reads the source to its end, so a short result means the write stopped
            // early.
            if (out.writeFromInputStream (in, -1) != expected)
                return false;

            out.flush();
            if (out.getStatus().failed())
                return false;
        }

        // The output stream's scope has ended here, so the file is closed and its size on disk is
        // final.
        return target.getSize() == expected;
    }

    bool haveSameContent (const juce::File& a, const juce::File& b)
    {
        // Unequal sizes settle the question without reading either file.
        if (a.getSize() != b.getSize())
            return false;

        juce::FileInputStream inA (a), inB (b);
        if (! inA.openedOk() || ! inB.openedOk())
            return false;

        juce::HeapBlock<char> bufferA (1 << 16), bufferB (1 << 16);
        for (;;)
        {
            const auto readA = inA.read (bufferA.get(), 1 << 16);
            const auto readB = inB.read (bufferB.get(), 1 << 16);
            // With equal sizes both reads return the same counts, and the loop ends at the first
            // empty read, where the zero-byte compare matches and the check below returns true.
            if (readA != readB || std::memcmp (bufferA.get(), bufferB.get(), (size_t) readA) != 0)
                return false;
            if (readA <= 0)
                return true;
        }
    }

    // A sample's planned place in the folder. alreadyInPlace means a file there with the same
    // bytes already carries the name, so nothing is copied.
    struct Copy
    {
        juce::File source;
        juce::String name;
        bool alreadyInPlace = false;
    };
}

namespace KitCollect
{
    juce::File samplesFolderFor (const juce::File& kitFile)
    {
        return kitFile.getSiblingFile (kitFile.getFileNameWithoutExtension() + " Samples");
    }

    bool write (const juce::ValueTree& instrumentTree, const juce::File& kitFile, juce::String& error)
    {
        if (kitFile == juce::File() || kitFile.isDirectory())
        {
            error = "the kit's name is a folder";
            return false;
        }

        const auto folder = samplesFolderFor (kitFile);
        const bool folderExisted = folder.isDirectory();
        // Something exists at the folder's path but it is not a directory.
        if (folder.exists() && ! folderExisted)
        {
            error = "a file is in the way of the samples folder " + folder.getFullPathName();
            return false;
        }

        auto kit = instrumentTree.createCopy();
        auto pads = kit.getChildWithName (PadsTreeIds::padsData);

        // Names are compared without case, so the folder survives a move to a system that ignores it.
        // Each name in use: as written, and the file that holds its bytes.
        std::map<juce::String, std::pair<juce::String, juce::File>> taken;
        // Files already in the folder are seeded as taken, so a new copy never overwrites one of
        // them.
        if (folderExisted)
            for (const auto& existing : folder.findChildFiles (juce::File::findFiles, false))
                taken[existing.getFileName().toLowerCase()] = { existing.getFileName(), existing };

        std::vector<Copy> copies;
        // Keyed by the source's full path, so a sample used on several pads or layers is copied
        // once.
        std::map<juce::String, juce::String> nameOfSource;

        // Only the first numPads children are collected.
        for (int i = 0; i < juce::jmin (numPads, pads.getNumChildren()); ++i)
        {
            auto samples = PadSamplesTree::read (pads.getChild (i));

            for (auto& sample : samples)
            {
                const auto path = sample.file;
                if (path.isEmpty())
                    continue;

                // A relative path becomes an empty File, which fails the check below and is
                // reported as not found.
                const juce::File source (juce::File::isAbsolutePath (path) ? path : juce::String());
                if (! source.existsAsFile())
                {
                    error = "pad " + juce::String (i + 1) + ": sample file not found: " + path;
                    return false;
                }

                const auto key = source.getFullPathName();
                if (nameOfSource.count (key) == 0)
                {
                    // The first free name, "kick.wav", "kick 2.wav", ...; a name whose file holds
                    // the very same bytes (the sample itself, a copy made by an earlier collect,
                    // or the same sound from another folder) is shared instead of copied again.
                    Copy copy { source, {}, false };
                    const auto stem = source.getFileNameWithoutExtension();
                    const auto extension = source.getFileExtension();
                    auto name = source.getFileName();

                    // For example, if "kick.wav" is taken by different bytes, "kick 2.wav" is
                    // tried next, then "kick 3.wav", and so on until a name is free or matches.
                    for (int n = 2;; ++n)
                    {
                        const auto it = taken.find (name.toLowerCase());
                        if (it == taken.end())
                            break;
                        if (haveSameContent (source, it->second.second))
                        {
                            name = it->second.first;
                            copy.alreadyInPlace = true;
                            break;
                        }
                        name = stem + " " + juce::String (n) + extension;
                    }

                    copy.name = name;
                    // The new name is recorded with its source, so a later source with identical
                    // bytes shares it.
                    if (! copy.alreadyInPlace)
                        taken[copy.name.toLowerCase()] = { copy.name, source };
                    nameOfSource[key] = copy.name;
                    copies.push_back (copy);
                }

                // For now this is an absolute path into the folder, made relative only when the
                // kit is written.
                sample.file = folder.getChildFile (nameOfSource[key]).getFullPathName();
            }

            // The copies' paths in place of the originals'.
            KitSamplePaths::writeSamplePaths (pads.getChild (i), samples);
        }

        // The copies go into a hidden folder beside the kit first; only complete, they take their places.
        const auto staging = kitFile.getParentDirectory().getNonexistentChildFile ("." + folder.getFileName() + " partial", {}, false);
        // The staging name comes from getNonexistentChildFile, so it cannot clash with an existing
        // entry.
        if (! staging.createDirectory())
        {
            error = "cannot write into " + kitFile.getParentDirectory().getFullPathName();
            return false;
        }

        const auto fail = [&] (const juce::String& message)
        {
            staging.deleteRecursively();
            error = message;
            return false;
        };

        for (const auto& copy : copies)
            if (! copy.alreadyInPlace && ! copyWhole (copy.source, staging.getChildFile (copy.name)))
                return fail ("cannot copy " + copy.source.getFullPathName() + " (is the disk full?)");

        // Into place: the whole folder at once when it is new, else file by file, undone on failure.
        juce::Array<juce::File> placed;
        const auto undoPlacement = [&]
        {
            if (! folderExisted)
                folder.deleteRecursively();
            else
                for (const auto& file : placed)
                    file.deleteFile();
        };

        if (! folderExisted)
        {
            // A new folder is made by renaming the whole staging folder in one move.
            if (! staging.moveFileTo (folder))
                return fail ("cannot create the samples folder " + folder.getFullPathName());
        }
        else
        {
            for (const auto& copy : copies)
            {
                if (copy.alreadyInPlace)
                    continue;

                const auto target = folder.getChildFile (copy.name);
                // placed records each moved file, so a failure removes only what this collect
                // added.
                if (! staging.getChildFile (copy.name).moveFileTo (target))
                {
                    undoPlacement();
                    return fail ("cannot write into the samples folder " + folder.getFullPathName());
                }
                placed.add (target);
            }
            // Every file has moved out of staging by this point, so only the empty folder is left
            // to remove.
            staging.deleteRecursively();
        }

        // Relative paths let the kit and its samples folder be moved together.
        const auto withRelative = KitSamplePaths::withRelativePaths (kit, kitFile.getParentDirectory());
        if (! DrumKitFile::write (*InstrumentState::createKitXml (withRelative), kitFile))
        {
            // Staging is already gone at this point, so only the placed samples are undone. A
            // folder that did not exist before is deleted whole.
            undoPlacement();
            error = "cannot write the kit file " + kitFile.getFullPathName();
            return false;
        }

        return true;
    }
}
