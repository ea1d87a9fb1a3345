// .h2drumkit archives: gzipped tars, unpacked with libarchive into a cache folder in
// the user's data folder, never beside the archive.
#include "KitImport.h"
#include "TextFromOutside.h"

#include <archive.h>
#include <archive_entry.h>

namespace
{
    // libarchive is opened with the first archive, not with the program: it brings
    // libxml2 and ICU along, and loading them took about 4 ms of every start of the
    // renderer and of every host's loading of the plug-in. The functions' types come
    // from libarchive's own header.
    class LibArchive
    {
    public:
        // nullptr when the library cannot be loaded or lacks a function.
        static const LibArchive* get()
        {
            // The lambda runs once, on the first call, under C++'s thread-safe static
            // initialisation; a failed load is kept as nullptr, so later calls return it without
            // trying again.
            static const LibArchive* const loaded = []() -> const LibArchive*
            {
                // A function-local static, built only when an archive is first opened and kept
                // until the program ends, so the pointer handed out stays valid.
                static LibArchive library;
                return library.load() ? &library : nullptr;
            }();
            return loaded;
        }

        // Each pointer has the exact type of the libarchive function it stands for, taken with
        // decltype from the header, so every call through it is type-checked like a direct call;
        // all stay null until load resolves them.
        decltype (&archive_read_new) readNew = nullptr;
        decltype (&archive_read_support_filter_all) supportFilterAll = nullptr;
        decltype (&archive_read_support_format_gnutar) supportFormatGnutar = nullptr;
        decltype (&archive_read_support_format_tar) supportFormatTar = nullptr;
        decltype (&archive_read_open_filename) openFilename = nullptr;
        decltype (&archive_read_next_header) nextHeader = nullptr;
        decltype (&archive_read_data) readData = nullptr;
        decltype (&archive_read_free) readFree = nullptr;
        decltype (&archive_error_string) errorString = nullptr;
        decltype (&archive_entry_pathname) entryPathname = nullptr;
        decltype (&archive_entry_filetype) entryFiletype = nullptr;
        decltype (&archive_entry_hardlink) entryHardlink = nullptr;
        decltype (&archive_entry_symlink) entrySymlink = nullptr;
        decltype (&archive_entry_size_is_set) entrySizeIsSet = nullptr;
        decltype (&archive_entry_size) entrySize = nullptr;

    private:
        // Debian's libarchive13 (the soname of the libarchive-dev we build with).
        static constexpr const char* libraryName = "libarchive.so.13";

        // The && chain stops at the first symbol that cannot be found, and get then returns
        // nullptr, so callers either get a library with every function resolved or none at all.
        bool load()
        {
            if (! library.open (libraryName))
                return false;

            return find (readNew, "archive_read_new") && find (supportFilterAll, "archive_read_support_filter_all")
                && find (supportFormatGnutar, "archive_read_support_format_gnutar")
                && find (supportFormatTar, "archive_read_support_format_tar")
                && find (openFilename, "archive_read_open_filename") && find (nextHeader, "archive_read_next_header")
                && find (readData, "archive_read_data") && find (readFree, "archive_read_free")
                && find (errorString, "archive_error_string") && find (entryPathname, "archive_entry_pathname")
                && find (entryFiletype, "archive_entry_filetype") && find (entryHardlink, "archive_entry_hardlink")
                && find (entrySymlink, "archive_entry_symlink") && find (entrySizeIsSet, "archive_entry_size_is_set")
                && find (entrySize, "archive_entry_size");
        }

        template <typename Function>
        bool find (Function& function, const char* name)
        {
            // getFunction gives an untyped pointer; it is cast to the member's function type, and
            // a missing symbol leaves the member null.
            function = reinterpret_cast<Function> (library.getFunction (name));
            return function != nullptr;
        }

        juce::DynamicLibrary library;
    };

    struct ArchiveReader
    {
        // handle is initialised after lib because members are initialised in declaration order and
        // its initialiser calls through lib; every compression filter and both tar formats are
        // enabled before the archive is opened.
        explicit ArchiveReader (const LibArchive& libraryToUse) : lib (libraryToUse), handle (lib.readNew())
        {
            lib.supportFilterAll (handle);
            lib.supportFormatGnutar (handle);
            lib.supportFormatTar (handle);
        }

        // Frees the handle on every way out of unpackArchive, including each early return through
        // fail.
        ~ArchiveReader() { lib.readFree (handle); }

        // libarchive's message for the last failure on this handle, put in brackets in the errors;
        // "unknown error" when it gives none.
        juce::String lastError() const
        {
            const auto* text = lib.errorString (handle);
            return text != nullptr ? juce::String::fromUTF8 (text) : juce::String ("unknown error");
        }

        const LibArchive& lib;
        archive* handle;

        JUCE_DECLARE_NON_COPYABLE (ArchiveReader)
    };

    // The entry's path as parts, or none when it would land outside the folder it is
    // unpacked into: absolute, with "..", or not valid UTF-8.
    std::optional<juce::StringArray> safeParts (const char* rawPath)
    {
        if (rawPath == nullptr)
            return {};

        // A leading slash or backslash is absolute on POSIX or Windows; the UTF-8 check comes
        // before the text becomes a juce::String.
        const std::string path (rawPath);
        if (path.empty() || path.front() == '/' || path.front() == '\\'
            || ! TextFromOutside::isValidUtf8 (path.data(), path.size()))
            return {};

        juce::StringArray parts;
        // Both separators split, then empty and "." parts go: "kit/./samples//kick.wav" gives kit,
        // samples, kick.wav, while "a/../b" is refused and "./" alone, leaving no parts, is
        // refused too.
        parts.addTokens (juce::String::fromUTF8 (path.c_str(), (int) path.size()), "/\\", {});
        parts.removeEmptyStrings();
        parts.removeString (".");

        if (parts.isEmpty() || parts.contains (".."))
            return {};

        // "C:" at the start is a Windows drive: absolute there.
        if (parts[0].length() == 2 && parts[0][1] == ':')
            return {};

        return parts;
    }

    // A name that is empty or starts with a dot gets "kit" in front (".x" becomes "kit.x", ""
    // becomes "kit"), so a destination is never hidden and never takes a name of the staging
    // folders, which start with a dot.
    juce::String safeName (const juce::String& name)
    {
        auto s = juce::File::createLegalFileName (name).trim();
        return s.isEmpty() || s.startsWithChar ('.') ? "kit" + s : s;
    }
}

namespace KitImport
{
    // XDG_DATA_HOME counts only when it is an absolute path; otherwise the cache goes under
    // ~/.local/share.
    juce::File archiveCacheFolder()
    {
        const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
        const auto base = juce::File::isAbsolutePath (dataHome)
                              ? juce::File (dataHome)
                              : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
        return base.getChildFile ("batterix-lite/imported");
    }

    std::optional<juce::File> unpackArchive (const juce::File& archiveFile, const juce::File& cacheFolder,
                                             juce::int64 maxBytes, juce::String& error)
    {
        if (! cacheFolder.createDirectory())
        {
            error = "cannot create the folder " + cacheFolder.getFullPathName();
            return {};
        }

        const auto* lib = LibArchive::get();
        if (lib == nullptr)
        {
            error = archiveFile.getFileName() + ": cannot unpack archives without libarchive (Debian's libarchive13)";
            return {};
        }

        ArchiveReader reader (*lib);
        // The last argument is the block size, 64 KiB, that libarchive reads the file in.
        if (lib->openFilename (reader.handle, archiveFile.getFullPathName().toRawUTF8(), 1 << 16) != ARCHIVE_OK)
        {
            error = archiveFile.getFileName() + ": not a readable tar archive (" + reader.lastError() + ")";
            return {};
        }

        // A new hidden folder first; it gets its name only once everything is in it.
        const auto staging = cacheFolder.getNonexistentChildFile (".unpacking", {}, false);
        if (! staging.createDirectory())
        {
            error = "cannot create a folder in " + cacheFolder.getFullPathName();
            return {};
        }

        // Every failure after this point goes through here: the staging folder and all written so
        // far are deleted, and the message is prefixed with the archive's name.
        const auto fail = [&] (const juce::String& message) -> std::optional<juce::File>
        {
            staging.deleteRecursively();
            error = archiveFile.getFileName() + ": " + message;
            return {};
        };

        // total counts the bytes really written over all entries; entries counts every header,
        // folders included.
        juce::int64 total = 0;
        int entries = 0;
        archive_entry* entry = nullptr;

        for (;;)
        {
            const auto status = lib->nextHeader (reader.handle, &entry);
            if (status == ARCHIVE_EOF)
                break;
            // A warning still yields a usable header, so the entry is unpacked.
            if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
                return fail ("not a readable tar archive (" + reader.lastError() + ")");

            if (++entries > maxArchiveEntries)
                return fail ("more than " + juce::String (maxArchiveEntries) + " entries");

            const auto* rawPath = lib->entryPathname (entry);
            const auto parts = safeParts (rawPath);
            // Taken before the path check so that a refused path can be quoted; cut to 200
            // characters to keep the message short.
            const auto shownPath = rawPath != nullptr ? juce::String (juce::CharPointer_UTF8 (rawPath)).substring (0, 200) : juce::String();

            if (! parts.has_value())
                return fail ("an entry would land outside the folder it is unpacked into: " + shownPath.quoted());

            const auto type = lib->entryFiletype (entry);
            // Hard and symbolic links are both refused, so nothing in the unpacked folder can
            // point outside it.
            if (lib->entryHardlink (entry) != nullptr || lib->entrySymlink (entry) != nullptr || type == AE_IFLNK)
                return fail ("an entry is a link: " + shownPath.quoted());

            // The parts were checked by safeParts, so joining them under staging cannot leave it.
            auto target = staging;
            for (const auto& part : *parts)
                target = target.getChildFile (part);

            if (type == AE_IFDIR)
            {
                if (! target.createDirectory())
                    return fail ("cannot create " + target.getFullPathName());
                continue;
            }

            if (type != AE_IFREG)
                return fail ("an entry is neither a file nor a folder: " + shownPath.quoted());

            // The size the header declares is checked before any byte is written; comparing with
            // maxBytes - total avoids adding to total, e.g. a 20 MB entry after 90 MB of a 100 MB
            // limit is refused at once.
            if (lib->entrySizeIsSet (entry) && lib->entrySize (entry) > maxBytes - total)
                return fail ("it unpacks to more than " + juce::File::descriptionOfSizeInBytes (maxBytes));

            // Archives may list a file without listing its folder first.
            if (! target.getParentDirectory().createDirectory())
                return fail ("cannot create " + target.getParentDirectory().getFullPathName());

            juce::FileOutputStream out (target);
            // An archive can hold a path twice; FileOutputStream writes after any existing
            // content, so truncating makes the later entry replace the earlier one instead of
            // being appended to it.
            if (! out.openedOk() || ! out.truncate().wasOk())
                return fail ("cannot write " + target.getFullPathName());

            char buffer[1 << 16];
            for (;;)
            {
                // The number of bytes read, 0 at the end of the entry, negative on damage.
                const auto read = lib->readData (reader.handle, buffer, sizeof (buffer));
                if (read == 0)
                    break;
                if (read < 0)
                    return fail ("the archive is damaged (" + reader.lastError() + ")");

                total += (juce::int64) read;
                // Counted after each read as well, which catches entries whose header gives no
                // size or a smaller one than the data.
                if (total > maxBytes)
                    return fail ("it unpacks to more than " + juce::File::descriptionOfSizeInBytes (maxBytes));

                if (! out.write (buffer, (size_t) read))
                    return fail ("cannot write " + target.getFullPathName() + " (is the disk full?)");
            }

            // Flushing and checking the status catch a write that failed while still buffered.
            out.flush();
            if (out.getStatus().failed())
                return fail ("cannot write " + target.getFullPathName() + " (is the disk full?)");
        }

        // An archive without a single header leaves only an empty staging folder, which fail
        // removes.
        if (entries == 0)
            return fail ("an empty archive");

        // One folder per archive name; a newer unpacking replaces an older one.
        const auto destination = cacheFolder.getChildFile (safeName (archiveFile.getFileNameWithoutExtension()));
        // If the old folder cannot be removed, only the staging folder is deleted and the old
        // unpacking stays in place.
        if (destination.exists() && ! destination.deleteRecursively())
            return fail ("cannot replace " + destination.getFullPathName());
        if (! staging.moveFileTo (destination))
            return fail ("cannot create " + destination.getFullPathName());

        return destination;
    }

    std::optional<Kit> importHydrogenArchive (const juce::File& archive, juce::String& error)
    {
        const auto folder = unpackArchive (archive, archiveCacheFolder(), maxUnpackedBytes, error);
        if (! folder.has_value())
            return {};

        // drumkit.xml at the top or in the archive's one folder.
        auto drumkitXml = folder->getChildFile ("drumkit.xml");
        // Only one level down is searched, and the first subfolder found that holds a drumkit.xml
        // wins.
        if (! drumkitXml.existsAsFile())
            for (const auto& sub : folder->findChildFiles (juce::File::findDirectories, false))
                if (sub.getChildFile ("drumkit.xml").existsAsFile())
                {
                    drumkitXml = sub.getChildFile ("drumkit.xml");
                    break;
                }

        // The unpacked files stay only for a kit that uses them.
        std::optional<Kit> kit;
        if (drumkitXml.existsAsFile())
            kit = importHydrogen (drumkitXml, error);
        else
            error = archive.getFileName() + " holds no drumkit.xml";

        // A successful kit names its samples inside this folder, so only a failed import removes
        // it.
        if (! kit.has_value())
            folder->deleteRecursively();

        return kit;
    }
}
