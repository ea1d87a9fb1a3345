// SFZ files, the subset drum kits use: <control>, <global>, <group>, <region>;
// sample, default_path, key, lokey/hikey, pitch_keycenter, lovel/hivel,
// seq_position/seq_length, lorand/hirand, volume, pan, tune/transpose, group/off_by,
// #define and #include.
#include "KitImport.h"
#include "SafeXml.h"
#include "TextFromOutside.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>

namespace
{
    // Each SFZ or included file is read up to 8 MiB (8 << 20 bytes). At most 16 files, the main
    // one included, may be open on the include stack at once.
    constexpr juce::int64 maxSfzFileBytes = 8 << 20;
    constexpr int maxIncludeDepth = 16;

    using Opcodes = std::map<juce::String, juce::String>;

    // Only these opcodes are stored on a region; any other, crossfades excepted, is counted by
    // name for the report.
    const std::set<juce::String> knownOpcodes {
        "sample", "default_path", "key", "lokey", "hikey", "pitch_keycenter", "lovel", "hivel",
        "seq_position", "seq_length", "lorand", "hirand", "volume", "pan", "tune", "transpose", "group", "off_by",
        "region_label", "group_label", "global_label", "master_label"
    };

    // Velocity and key crossfades (xfin_lovel, xfout_hikey, xf_velcurve, ...): a pad
    // plays one sample at a time, so a region with one is counted, not reported unknown.
    bool isCrossfade (const juce::String& opcode)
    {
        return opcode.startsWith ("xfin_") || opcode.startsWith ("xfout_") || opcode.startsWith ("xf_");
    }

    const std::set<juce::String> knownHeaders { "control", "global", "master", "group", "region" };

    // A region's opcodes, with those of its enclosing headers merged in; order is its position in
    // the file and breaks ties.
    struct Region
    {
        Opcodes opcodes;
        int order = 0;
    };

    // Parses one SFZ file and its includes line by line. It keeps the opcodes of each header
    // level, so every new region starts from the current control, global, master and group values.
    // current points at the map an opcode goes into, and is null under an unknown header. error
    // holds the first failure, which ends the parse.
    struct Parser
    {
        juce::File mainFolder;
        std::vector<Region> regions;
        std::map<juce::String, juce::String> defines;
        std::map<juce::String, int> unknownOpcodes;
        Opcodes control, global, master, group;
        juce::String header;
        Opcodes* current = nullptr;
        juce::StringArray includeStack;
        juce::String error;
        bool inBlockComment = false;

        // Always returns false, so a caller can return fail (...) directly.
        bool fail (const juce::File& file, int line, const juce::String& message)
        {
            error = file.getFileName() + ", line " + juce::String (line) + ": " + message;
            return false;
        }

        void startHeader (const juce::String& name)
        {
            header = name;

            // Opening a level clears it and every level below it: a new <global> resets master and
            // group, and a new <master> resets group.
            if (name == "control")      { control.clear(); current = &control; }
            else if (name == "global")  { global.clear(); master.clear(); group.clear(); current = &global; }
            else if (name == "master")  { master.clear(); group.clear(); current = &master; }
            else if (name == "group")   { group.clear(); current = &group; }
            else if (name == "region")
            {
                Region region;
                region.order = (int) regions.size();
                // Later levels overwrite earlier ones, so a group's lovel beats a global's; the
                // region's own opcodes, stored after this, beat them all.
                for (const auto* level : { &control, &global, &master, &group })
                    for (const auto& [key, value] : *level)
                        region.opcodes[key] = value;
                regions.push_back (std::move (region));
                // The pointer holds only until the next region is pushed, which is also when it is
                // replaced.
                current = &regions.back().opcodes;
            }
            else
            {
                // An unknown header is counted once, in angle brackets; its opcodes are then
                // dropped without being counted, because current is null.
                ++unknownOpcodes["<" + name + ">"];
                current = nullptr;
            }
        }

        juce::String substitute (juce::String text) const
        {
            // Longest names first, so $KICK2 is not read as $KICK followed by 2.
            std::vector<std::pair<juce::String, juce::String>> sorted (defines.begin(), defines.end());
            // Example: with $KICK=a and $KICK2=b, "$KICK2" becomes "b"; shortest first would give
            // "a2".
            std::sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return a.first.length() > b.first.length(); });
            for (const auto& [name, value] : sorted)
                text = text.replace (name, value);
            return text;
        }

        juce::String stripComments (const juce::String& line)
        {
            juce::String result;
            int i = 0;

            while (i < line.length())
            {
                if (inBlockComment)
                {
                    const auto end = line.indexOf (i, "*/");
                    if (end < 0)
                        return result;
                    inBlockComment = false;
                    i = end + 2;
                    continue;
                }

                const auto lineComment = line.indexOf (i, "//");
                const auto blockComment = line.indexOf (i, "/*");

                // Whichever comment starts first wins; a // inside a block comment is skipped
                // along with the block.
                if (lineComment >= 0 && (blockComment < 0 || lineComment < blockComment))
                    return result + line.substring (i, lineComment);

                if (blockComment < 0)
                    return result + line.substring (i);

                // The block comment becomes one space, so the text on either side does not join
                // into one token.
                result << line.substring (i, blockComment) << " ";
                inBlockComment = true;
                i = blockComment + 2;
            }

            return result;
        }

        static bool isNameChar (juce::juce_wchar c)
        {
            return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '$';
        }

        // Where the next opcode ("name=") or header starts after position from; the
        // line's length if none: a value (a sample path) may hold spaces.
        static int endOfValue (const juce::String& line, int from)
        {
            for (int i = from; i < line.length(); ++i)
            {
                if (line[i] == '<')
                    return i;

                if (juce::CharacterFunctions::isWhitespace (line[i]))
                {
                    int j = i;
                    while (j < line.length() && juce::CharacterFunctions::isWhitespace (line[j]))
                        ++j;
                    int k = j;
                    while (k < line.length() && isNameChar (line[k]))
                        ++k;
                    // Example: in "sample=My Kick.wav lovel=1", the space before "Kick.wav" is
                    // followed by no '=', so the value runs on; the space before lovel ends it.
                    if (k > j && k < line.length() && line[k] == '=')
                        return i;
                    if (j < line.length() && line[j] == '<')
                        return i;
                }
            }
            return line.length();
        }

        bool parseFile (const juce::File& file)
        {
            // Includes are tracked by the linked target's full path, so a symbolic link to a file
            // already open counts as that file.
            const auto canonical = file.getLinkedTarget().getFullPathName();

            if (includeStack.contains (canonical))
            {
                // The repeated file is added before the names are joined, so the message ends
                // where the loop closes, as in "a.sfz -> b.sfz -> a.sfz".
                includeStack.add (canonical);
                juce::StringArray names;
                for (const auto& path : includeStack)
                    names.add (juce::File (path).getFileName());
                error = "#include loop: " + names.joinIntoString (" -> ");
                return false;
            }

            if (includeStack.size() >= maxIncludeDepth)
            {
                error = "#include nested more than " + juce::String (maxIncludeDepth) + " deep at " + file.getFileName();
                return false;
            }

            // The reader fills error when it fails.
            const auto text = TextFromOutside::read (file, maxSfzFileBytes, error);
            if (! text.has_value())
                return false;

            // A file joins the stack only after it has been read, and leaves it once all its lines
            // have parsed; an #include line recurses through parseLine into parseFile.
            includeStack.add (canonical);
            juce::StringArray lines;
            lines.addLines (*text);

            for (int n = 0; n < lines.size(); ++n)
                if (! parseLine (file, n + 1, stripComments (lines[n])))
                    return false;

            includeStack.remove (includeStack.size() - 1);
            return true;
        }

        bool parseLine (const juce::File& file, int lineNumber, const juce::String& rawLine)
        {
            const auto trimmed = rawLine.trim();

            // A #define applies to the lines after it, later #include targets included. The name
            // must start with '$', and a quoted value keeps its spaces.
            if (trimmed.startsWith ("#define"))
            {
                juce::StringArray parts;
                parts.addTokens (trimmed, " \t", "\"");
                parts.removeEmptyStrings();
                if (parts.size() < 3 || ! parts[1].startsWithChar ('$'))
                    return fail (file, lineNumber, "malformed #define");
                defines[parts[1]] = parts[2].unquoted();
                return true;
            }

            if (trimmed.startsWith ("#include"))
            {
                const auto target = trimmed.fromFirstOccurrenceOf ("#include", false, false).trim();
                if (! target.startsWithChar ('"') || ! target.endsWithChar ('"') || target.length() < 3)
                    return fail (file, lineNumber, "malformed #include");

                // An include path is relative to the including file's folder, while sample paths
                // are relative to the main file's folder; backslashes become slashes.
                const auto included = file.getParentDirectory().getChildFile (substitute (target.unquoted()).replaceCharacter ('\\', '/'));
                if (! included.existsAsFile())
                    return fail (file, lineNumber, "#include file not found: " + included.getFullPathName());
                return parseFile (included);
            }

            // Defines are substituted into the whole line before headers and opcodes are split.
            const auto line = substitute (rawLine);
            int i = 0;

            while (i < line.length())
            {
                if (juce::CharacterFunctions::isWhitespace (line[i]))
                {
                    ++i;
                    continue;
                }

                if (line[i] == '<')
                {
                    const auto close = line.indexOfChar (i, '>');
                    if (close < 0)
                        return fail (file, lineNumber, "a header without '>'");
                    // Several headers and opcodes may share one line; parsing resumes after the
                    // '>'.
                    startHeader (line.substring (i + 1, close).trim());
                    i = close + 1;
                    continue;
                }

                int nameEnd = i;
                while (nameEnd < line.length() && isNameChar (line[nameEnd]))
                    ++nameEnd;

                // A name must be followed directly by '='; "lovel = 10" fails here.
                if (nameEnd == i || nameEnd >= line.length() || line[nameEnd] != '=')
                    return fail (file, lineNumber, "expected a header or an opcode, found \""
                                                       + line.substring (i).trim().substring (0, 40) + "\"");

                if (header.isEmpty())
                    return fail (file, lineNumber, "an opcode before any header");

                const auto name = line.substring (i, nameEnd);
                const auto end = endOfValue (line, nameEnd + 1);
                const auto value = line.substring (nameEnd + 1, end).trim();

                // Under an unknown header the opcode is skipped; anywhere else a repeated opcode
                // overwrites the earlier one.
                if (current != nullptr)
                {
                    if (knownOpcodes.count (name) > 0 || isCrossfade (name))
                        (*current)[name] = value;
                    else
                        ++unknownOpcodes[name];
                }

                // Parsing resumes where endOfValue stopped: at a space before the next opcode, at
                // a '<' or at the end.
                i = end;
            }

            return true;
        }
    };

    // A MIDI note as a number or a name: "36", "c2", "C#3", "eb4" (middle C is c4, 60).
    std::optional<int> noteOf (const juce::String& text)
    {
        const auto t = text.trim().toLowerCase();
        if (t.isEmpty())
            return {};

        // Plain numbers outside 0 to 127, such as "-1" or "128", give no note.
        if (t.containsOnly ("-0123456789"))
        {
            const auto n = t.getIntValue();
            return n >= 0 && n <= 127 ? std::optional<int> (n) : std::nullopt;
        }

        // Semitones above C for the letters a to g, so indexing by the letter minus 'a' gives the
        // pitch class.
        static const int semitones[] { 9, 11, 0, 2, 4, 5, 7 }; // a b c d e f g
        if (t[0] < 'a' || t[0] > 'g')
            return {};

        int note = semitones[t[0] - 'a'];
        int i = 1;
        // One '#' or 'b' after the letter raises or lowers the note by a semitone, so "cb4" gives
        // 59 and "eb4" gives 63.
        if (t[i] == '#') { ++note; ++i; }
        else if (t[i] == 'b') { --note; ++i; }

        const auto octave = t.substring (i);
        if (octave.isEmpty() || ! octave.containsOnly ("-0123456789"))
            return {};

        // Octave -1 starts at note 0: "c#3" is (3 + 1) * 12 + 1 = 49, "c-1" is 0 and "g9" is 127.
        const auto n = (octave.getIntValue() + 1) * 12 + note;
        return n >= 0 && n <= 127 ? std::optional<int> (n) : std::nullopt;
    }

    int intOf (const Opcodes& opcodes, const char* name, int fallback)
    {
        const auto it = opcodes.find (name);
        // An empty value counts as absent; any other text goes through JUCE's integer conversion
        // as it is.
        return it != opcodes.end() && it->second.isNotEmpty() ? it->second.getIntValue() : fallback;
    }

    std::optional<int> noteOpcode (const Opcodes& opcodes, const char* name)
    {
        const auto it = opcodes.find (name);
        // A note that is present but unreadable gives no value, so the caller's default applies.
        return it != opcodes.end() ? noteOf (it->second) : std::nullopt;
    }
    // A region's velocities inside 1..127; none when it plays at no velocity.
    std::optional<PadLayers::Range> velocityRangeOf (const Region& region)
    {
        // Example: lovel=0 hivel=200 gives 1..127; lovel=100 hivel=50 gives none.
        const auto low = juce::jmax (PadLayers::lowestVelocity, intOf (region.opcodes, "lovel", PadLayers::lowestVelocity));
        const auto high = juce::jmin (PadLayers::highestVelocity, intOf (region.opcodes, "hivel", PadLayers::highestVelocity));
        if (low > high)
            return {};
        return PadLayers::Range { low, high };
    }

    juce::File sampleFileOf (const Region& region, const juce::File& mainFolder)
    {
        const auto& o = region.opcodes;
        // The region must have a sample opcode. default_path is prefixed as plain text, so it
        // needs its own trailing slash.
        const auto path = (o.count ("default_path") > 0 ? o.at ("default_path") : juce::String()) + o.at ("sample");
        return mainFolder.getChildFile (path.replaceCharacter ('\\', '/'));
    }

    // transpose (semitones) and tune (cents) together, in semitones.
    double tuningOf (const Opcodes& opcodes)
    {
        const auto number = [&opcodes] (const char* name) { return opcodes.count (name) > 0 ? SafeXml::toDouble (opcodes.at (name)) : 0.0; };
        // Example: transpose=2 with tune=50 gives 2.5; tune=-150 alone gives -1.5.
        return number ("transpose") + number ("tune") / 100.0;
    }

    bool hasOverlappingRanges (const std::vector<KitImport::Sample>& samples)
    {
        for (size_t i = 0; i < samples.size(); ++i)
            for (size_t j = i + 1; j < samples.size(); ++j)
                if (samples[i].range.low <= samples[j].range.high && samples[j].range.low <= samples[i].range.high)
                    return true;
        return false;
    }

    // The region that plays velocity 100, else the loudest; of several, the first in
    // sequence, then in the file.
    const Region* referenceRegion (const std::vector<const Region*>& regions)
    {
        // The list must not be empty and every region in it must have a velocity range, since the
        // ranges and the smallest element are dereferenced without checks.
        const auto covers = [] (const Region* r)
        {
            const auto range = velocityRangeOf (*r);
            return range->low <= KitImport::referenceVelocity && KitImport::referenceVelocity <= range->high;
        };

        std::vector<const Region*> layer;
        std::copy_if (regions.begin(), regions.end(), std::back_inserter (layer), covers);

        if (layer.empty())
        {
            // With no region on the reference velocity, every region whose range reaches the
            // highest end is kept; of 1..60, 61..90 and 61..90, the two ending at 90 remain.
            int loudest = 0;
            for (const auto* r : regions)
                loudest = juce::jmax (loudest, velocityRangeOf (*r)->high);
            for (const auto* r : regions)
                if (velocityRangeOf (*r)->high == loudest)
                    layer.push_back (r);
        }

        // A tie on seq_position (1 when absent) goes to the region earlier in the file.
        return *std::min_element (layer.begin(), layer.end(), [] (const Region* a, const Region* b)
        {
            const auto pa = intOf (a->opcodes, "seq_position", 1), pb = intOf (b->opcodes, "seq_position", 1);
            return pa != pb ? pa < pb : a->order < b->order;
        });
    }
}

namespace KitImport
{
    std::optional<Kit> importSfz (const juce::File& sfzFile, juce::String& error)
    {
        Parser parser;
        parser.mainFolder = sfzFile.getParentDirectory();

        if (! parser.parseFile (sfzFile))
        {
            error = parser.error;
            return {};
        }

        // A file that parses but declares no region is refused.
        if (parser.regions.empty())
        {
            error = sfzFile.getFullPathName() + " is not an SFZ kit: it has no <region>";
            return {};
        }

        Kit kit;
        kit.description = "SFZ file \"" + sfzFile.getFileName() + "\"";

        // One pad per note the regions play on, the lowest 16 notes, each pad on its note.
        std::map<int, std::vector<const Region*>> byNote;
        int regionsWithoutSample = 0;

        for (const auto& region : parser.regions)
        {
            const auto& o = region.opcodes;
            // A region without a sample cannot play and is only counted.
            if (o.count ("sample") == 0 || o.at ("sample").isEmpty())
            {
                ++regionsWithoutSample;
                continue;
            }

            // key sets both ends and overrides lokey and hikey; with none of the three, a region
            // covers all 128 notes.
            auto low = noteOpcode (o, "lokey").value_or (0);
            auto high = noteOpcode (o, "hikey").value_or (127);
            if (const auto key = noteOpcode (o, "key"))
                low = high = *key;

            // A region is listed under every note of its range, so one spanning 36..38 lands on
            // three pads.
            for (int note = juce::jmax (low, 0); note <= juce::jmin (high, 127); ++note)
                byNote[note].push_back (&region);
        }

        std::array<std::vector<const Region*>, numPads> byPad;
        std::set<int> notesPastSixteen;
        int nextPad = 0;
        // byNote is ordered by note, so the lowest notes take the pads in order; any later note is
        // only reported.
        for (const auto& [note, regions] : byNote)
        {
            if (nextPad == numPads)
            {
                notesPastSixteen.insert (note);
                continue;
            }

            byPad[(size_t) nextPad] = regions;
            kit.pads[(size_t) nextPad++].note = note;
        }

        juce::StringArray generated, crossfades, gainOrTuning, pastLimit, soundTogether, seqAndRandom, unplayed;
        // A pad left without regions stays at {0, 0}, which means no group.
        std::array<std::pair<int, int>, numPads> chosenGroups {}; // each kept pad's group and off_by

        for (int pad = 0; pad < numPads; ++pad)
        {
            const auto padName = "pad " + juce::String (pad + 1);
            const auto countFor = [&padName] (juce::StringArray& list, int count)
            {
                if (count > 0)
                    list.add (padName + " (" + juce::String (count) + ")");
            };

            // Generated sounds (*sine, *noise) have no file to play; the rest each become a
            // sample, in seq_position order so that a cycle plays them as the kit's sequence.
            std::vector<const Region*> regions;
            // A path starting with '*' is a generated sound and is reported; a region with no
            // velocity range is reported as unplayed.
            for (const auto* r : byPad[(size_t) pad])
            {
                const auto path = r->opcodes.at ("sample");
                if (path.startsWithChar ('*'))
                    generated.addIfNotAlreadyThere (padName + ": " + path);
                else if (velocityRangeOf (*r).has_value())
                    regions.push_back (r);
                else
                    unplayed.addIfNotAlreadyThere (padName);
            }

            // A pad with nothing playable keeps its defaults and no samples.
            if (regions.empty())
                continue;

            // stable_sort keeps file order among regions with the same seq_position.
            std::stable_sort (regions.begin(), regions.end(), [] (const Region* a, const Region* b)
            {
                return intOf (a->opcodes, "seq_position", 1) < intOf (b->opcodes, "seq_position", 1);
            });

            auto& p = kit.pads[(size_t) pad];
            for (const auto* r : regions)
            {
                // Samples past PadLayers::maxLayers are dropped and counted as past the limit.
                if ((int) p.samples.size() == PadLayers::maxLayers)
                    break;
                p.samples.push_back ({ sampleFileOf (*r, parser.mainFolder), *velocityRangeOf (*r) });
            }
            countFor (pastLimit, (int) regions.size() - (int) p.samples.size());

            const auto hasOpcode = [&regions] (const char* name)
            {
                return std::any_of (regions.begin(), regions.end(), [name] (const Region* r) { return r->opcodes.count (name) > 0; });
            };
            const auto inSequence = std::any_of (regions.begin(), regions.end(), [] (const Region* r) { return intOf (r->opcodes, "seq_length", 1) > 1; });
            const auto atRandom = hasOpcode ("lorand") || hasOpcode ("hirand");
            // lorand or hirand on any region makes the pad random; otherwise the layers cycle,
            // even when they were meant to sound at once.
            p.pick = atRandom ? PadLayers::Pick::random : PadLayers::Pick::cycle;

            // Only sequence and random together, or overlapping ranges with neither, change what
            // plays, so only those cases are reported.
            if (inSequence && atRandom)
                seqAndRandom.add (padName);
            else if (! inSequence && ! atRandom && hasOverlappingRanges (p.samples))
                soundTogether.add (padName);

            // The name, Vol, Pan, Pitch and groups come from the region that plays velocity 100
            // (else the loudest), the first of its round robins.
            const auto* reference = referenceRegion (regions);
            const auto& o = reference->opcodes;
            // Only the reference region's group and off_by count for the pad; those of its other
            // regions are ignored.
            chosenGroups[(size_t) pad] = { intOf (o, "group", 0), intOf (o, "off_by", 0) };

            // The first label found, in the order region, group, master, global, names the pad;
            // with no label the sample's file name does.
            for (const auto* label : { "region_label", "group_label", "master_label", "global_label" })
                if (p.name.isEmpty() && o.count (label) > 0)
                    p.name = o.at (label);
            if (p.name.isEmpty())
                p.name = sampleFileOf (*reference, parser.mainFolder).getFileNameWithoutExtension();

            // volume is in decibels; -1000 dB or lower becomes silence before clamping.
            if (o.count ("volume") > 0)
                p.volume = clampedVolume (juce::Decibels::decibelsToGain (SafeXml::toDouble (o.at ("volume")), -1000.0));
            // SFZ pan runs from -100 to 100; the pad takes it divided by 100.
            if (o.count ("pan") > 0)
                p.pan = clampedPan (SafeXml::toDouble (o.at ("pan")) / 100.0);
            // A tuning of zero leaves the pad's pitch unset rather than setting it to 0.
            if (const auto semitones = tuningOf (o); semitones != 0.0)
                p.pitch = clampedPitch (semitones);

            const auto volumeOf = [] (const Opcodes& opcodes) { return opcodes.count ("volume") > 0 ? SafeXml::toDouble (opcodes.at ("volume")) : 0.0; };
            // A region counts when its volume differs from the reference region's, or its tuning
            // differs from the pitch the pad was given.
            countFor (gainOrTuning, (int) std::count_if (regions.begin(), regions.end(), [&] (const Region* r)
            {
                return std::abs (volumeOf (r->opcodes) - volumeOf (o)) > 1.0e-6
                    || std::abs (tuningOf (r->opcodes) - (double) p.pitch.value_or (0.0f)) > 1.0e-6;
            }));
            countFor (crossfades, (int) std::count_if (regions.begin(), regions.end(), [] (const Region* r)
            {
                return std::any_of (r->opcodes.begin(), r->opcodes.end(), [] (const auto& opcode) { return isCrossfade (opcode.first); });
            }));
        }

        if (! notesPastSixteen.empty())
        {
            juce::StringArray notes;
            for (auto n : notesPastSixteen)
                notes.add (juce::String (n));
            // More than twelve notes are reported as a count rather than a list.
            kit.notKept.add ("regions on notes past the 16th: " + (notes.size() > 12 ? countOf (notes.size(), "note", "notes")
                                                                                      : notes.joinIntoString (", ")));
        }
        const std::pair<const juce::StringArray*, const char*> padLines[] {
            { &crossfades, "regions with velocity crossfades (xfin/xfout), played without them: " },
            { &gainOrTuning, "region gain or tuning unlike the pad's: " },
            { &pastLimit, "regions past 64 a pad: " },
            { &soundTogether, "regions that sound together, played in turn: " },
            { &seqAndRandom, "seq_position and lorand/hirand on one pad, played at random: " },
            { &unplayed, "regions no velocity plays (lovel above hivel): " },
        };
        for (const auto& [list, text] : padLines)
            if (! list->isEmpty())
                kit.notKept.add (text + list->joinIntoString (", "));
        // group/off_by become choke groups: the groups an off_by ties together, of the
        // regions kept, share one choke group (a choke cuts both ways, off_by one way).
        std::map<int, int> parent;
        // Union-find over group numbers: a group with no entry, or one pointing at itself, is its
        // own root.
        const std::function<int (int)> root = [&] (int g) { auto it = parent.find (g); return it == parent.end() || it->second == g ? g : root (it->second); };
        // For each kept pad with both a group and an off_by, the group's set joins the set of the
        // group that cuts it off. Example: pad 1 with group=1 off_by=2 and pad 2 with group=2 join
        // 1 and 2.
        for (const auto& [group, offBy] : chosenGroups)
            if (group != 0 && offBy != 0)
                parent[root (group)] = root (offBy);

        std::map<int, int> chokeGroupOfRoot;
        bool groupsPastSixteen = false;
        for (int pad = 0; pad < numPads; ++pad)
        {
            const auto [group, offBy] = chosenGroups[(size_t) pad];
            // A pad is choked when its group has an off_by, or when another pad's off_by falls in
            // its group's set; a group with neither stays unchoked. In the example both pads
            // qualify.
            const auto tied = group != 0 && (offBy != 0 || std::any_of (chosenGroups.begin(), chosenGroups.end(),
                                                                      [&, g = group] (const auto& other) { return other.second != 0 && root (other.second) == root (g); }));
            if (! tied)
                continue;
            const auto r = root (group);
            // Choke numbers go out as 1, 2 and so on to the first pad of each set, up to numPads
            // of them; later sets get none and are reported.
            if (chokeGroupOfRoot.count (r) == 0 && (int) chokeGroupOfRoot.size() < numPads)
                chokeGroupOfRoot[r] = (int) chokeGroupOfRoot.size() + 1;
            if (chokeGroupOfRoot.count (r) > 0)
                kit.pads[(size_t) pad].chokeGroup = chokeGroupOfRoot[r];
            else
                groupsPastSixteen = true;
        }
        if (groupsPastSixteen)
            kit.notKept.add ("choke groups past 16 (group, off_by)");
        if (regionsWithoutSample > 0)
            kit.notKept.add (countOf (regionsWithoutSample, "region", "regions") + " without a sample");
        for (const auto& line : generated)
            kit.notKept.add ("generated sample: " + line);

        // Unknown opcodes are reported as a total count of occurrences plus the distinct names in
        // sorted order; unknown headers appear here in angle brackets.
        if (! parser.unknownOpcodes.empty())
        {
            int total = 0;
            juce::StringArray names;
            for (const auto& [name, count] : parser.unknownOpcodes)
            {
                total += count;
                names.add (name);
            }
            kit.notKept.add (countOf (total, "unknown opcode", "unknown opcodes") + " ignored: " + names.joinIntoString (", "));
        }

        return kit;
    }
}
