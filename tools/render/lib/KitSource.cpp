/*
 * Builds a KitSource from either a drum-kit file or a saved state block, keeping the instrument
 * tree the restore will see along with what is needed to replay it into a processor. fromKitFile
 * takes one of two routes: a kit from elsewhere is imported and its samples listed by their own
 * paths, while a native kit is read by the kit loader's reader and its samples located relative to
 * the kit's folder. fromStateFile keeps the raw block for setStateInformation. Afterwards
 * findSampleProblems checks sample files on disk, applyTo restores a processor, and
 * findPadsNotLoaded, which only makes sense after applyTo, reports what the processor still lacks.
 */
#include "KitSource.h"
#include "../../../engine/SampleFormats.h"
#include "../../../state/DrumKitFile.h"
#include "../../../state/InstrumentState.h"
#include "../../../state/KitSamplePaths.h"
#include "../../../state/PadSamples.h"
#include "../../../state/PadsTree.h"
#include "../../../state/SafeXml.h"

namespace
{
    // The restore reads a pad's path as the file it names; a relative one counts
    // from the working folder.
    juce::File sampleFileFor (const juce::String& path)
    {
        // getChildFile takes an absolute path as it stands; only a relative one is joined to the
        // working folder, not to the kit's folder.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    bool checkReadable (const juce::File& file, juce::String& error)
    {
        // The checks run from most specific to least, so a folder is reported as a folder rather
        // than as a missing file. The result is read from error itself, so the caller must pass an
        // empty string: text already in it reads as failure.
        if (file.isDirectory())
            error = "it is a folder";
        else if (! file.existsAsFile())
            error = "no such file";
        else if (! file.hasReadAccess())
            error = "permission denied";
        return error.isEmpty();
    }
}

juce::String KitSource::SampleProblem::describe() const
{
    // padIndex is zero-based while the text counts from 1, so padIndex 2 reads as "pad 3: ".
    const auto pad = "pad " + juce::String (padIndex + 1) + ": ";

    switch (kind)
    {
        case Kind::missing:     return pad + "sample file not found: " + path;
        case Kind::undecodable: return pad + "sample file cannot be decoded: " + path;
        case Kind::empty:       return pad + "sample file has no audio: " + path;
        case Kind::notLoaded:   return pad + "sample was not loaded: " + path;
    }

    // Reached only for a kind outside the four enumerators, such as one cast from an integer; the
    // path is still given.
    return pad + path;
}

std::optional<KitSource> KitSource::fromKitFile (const juce::File& file, juce::String& error)
{
    // Foreign kits skip the readability check below; KitImport::import reports its own reasons
    // through error.
    if (KitImport::isForeignKit (file))
    {
        auto kit = KitImport::import (file, error);
        if (! kit.has_value())
            return {};

        KitSource source;
        source.file = file;
        // An empty parameter set is used here; applyTo builds a fresh tree with the processor's
        // default parameters instead of reusing this one.
        source.instrumentTree = kit->toInstrumentTree ({});
        // Moved only after toInstrumentTree has used kit, since the move leaves kit empty.
        source.imported = std::move (kit);

        for (int pad = 0; pad < numPads; ++pad)
        {
            const auto& samples = source.imported->pads[(size_t) pad].samples;

            for (int i = 0; i < (int) samples.size(); ++i)
            {
                const auto& sample = samples[(size_t) i].file;
                KitSamplePaths::Location location;
                // Imported samples already carry full paths, so the saved and reported paths are
                // the same and each sample is only ever asSaved or missing, never relocated.
                location.savedPath = location.reportedPath = sample.getFullPathName();
                location.file = sample;
                location.found = sample.existsAsFile() ? KitSamplePaths::Found::asSaved : KitSamplePaths::Found::missing;
                source.sampleLocations.add ({ pad, i, location });
            }

            // An empty pad is listed as the kit files list theirs.
            if (samples.empty())
            {
                KitSamplePaths::Location location;
                location.found = KitSamplePaths::Found::noSample;
                // Sample index 0 with noSample, so a pad with no samples still has an entry in
                // sampleLocations.
                source.sampleLocations.add ({ pad, 0, location });
            }
        }
        return source;
    }

    // Native kits only: a folder, a missing file or an unreadable one fails here with a short
    // reason before any parsing.
    if (! checkReadable (file, error))
        return {};

    // The kit loader's own reading, so the renderer accepts exactly what the plug-in does.
    auto tree = DrumKitFile::read (file);
    if (! tree.isValid())
    {
        // An invalid tree means the reader rejected the file for whatever cause; no finer reason
        // is passed on.
        error = "not a Batterix drum-kit file";
        return {};
    }

    // Found the way the kit loader finds them, for a kit that has moved.
    KitSource source;
    source.file = file;
    // Both calls take the kit's current folder, so samples are looked up from where the kit now
    // lies; sampleLocations records how each was found, and instrumentTree carries the found
    // paths.
    source.sampleLocations = KitSamplePaths::locateEverySample (tree, file.getParentDirectory());
    source.instrumentTree = KitSamplePaths::resolved (tree, file.getParentDirectory());
    return source;
}

std::optional<KitSource> KitSource::fromStateFile (const juce::File& file, juce::String& error)
{
    if (! checkReadable (file, error))
        return {};

    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
    {
        error = "cannot be read";
        return {};
    }

    // A block as the plug-in hands it to a host; the same document as plain XML
    // text is taken too and wrapped the same way.
    auto xml = SafeXml::parseBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr)
    {
        xml = SafeXml::parseBytes (block.getData(), block.getSize());
        if (xml != nullptr && InstrumentState::isFullState (*xml))
        {
            // The text is re-encoded with copyXmlToBinary so stateBlock always holds the binary
            // form setStateInformation expects; text that parses but is not a full state is left
            // alone and rejected just below.
            block.reset();
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        }
    }

    if (xml == nullptr || ! InstrumentState::isFullState (*xml))
    {
        error = "not a Batterix state block";
        return {};
    }

    KitSource source;
    source.file = file;
    source.isState = true;
    source.stateBlock = std::move (block);
    // When the state has no such child this is an invalid tree, and the pad lookups below then
    // read every pad as empty.
    source.instrumentTree = juce::ValueTree::fromXml (*xml).getChildWithName (StateIds::batterix);
    return source;
}

juce::String KitSource::padFilePath (int padIndex) const
{
    const auto pads = instrumentTree.getChildWithName (PadsTreeIds::padsData);
    // Children are taken by position, so pad i is the i-th child of padsData; an index past the
    // last child gives an invalid tree and an empty string.
    return pads.getChild (padIndex).getProperty (PadsTreeIds::padFile).toString();
}

int KitSource::padNote (int padIndex) const
{
    const auto pads = instrumentTree.getChildWithName (PadsTreeIds::padsData);
    return readPadNote (pads.getChild (padIndex), padIndex);
}

juce::String KitSource::padSamplePath (int padIndex, int sampleIndex) const
{
    const auto pads = instrumentTree.getChildWithName (PadsTreeIds::padsData);
    const auto samples = PadSamplesTree::read (pads.getChild (padIndex));
    // An out-of-range sampleIndex, negative ones included, gives an empty string instead of
    // indexing past the list.
    return juce::isPositiveAndBelow (sampleIndex, (int) samples.size()) ? samples[(size_t) sampleIndex].file : juce::String();
}

juce::Array<KitSource::SampleProblem> KitSource::findSampleProblems (juce::AudioFormatManager& formatManager) const
{
    juce::Array<SampleProblem> problems;
    const auto pads = instrumentTree.getChildWithName (PadsTreeIds::padsData);

    for (int pad = 0; pad < numPads; ++pad)
    {
        // PadSamplesTree::read lists the pad's own sample first and then its layers, so problems
        // come out pad by pad in that order.
        for (const auto& sample : PadSamplesTree::read (pads.getChild (pad)))
        {
            const auto& path = sample.file;
            // An empty path means no sample is assigned, which is not a problem.
            if (path.isEmpty())
                continue;

            const auto sampleFile = sampleFileFor (path);

            // Only existence is checked before a reader is tried.
            if (! sampleFile.existsAsFile())
            {
                problems.add ({ pad, path, SampleProblem::Kind::missing });
                continue;
            }

            const auto reader = SampleFormats::createReader (formatManager, sampleFile);

            if (reader == nullptr)
                problems.add ({ pad, path, SampleProblem::Kind::undecodable });
            else if (reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0)
                problems.add ({ pad, path, SampleProblem::Kind::empty });
        }
    }

    return problems;
}

void KitSource::applyTo (BatterixAudioProcessor& processor) const
{
    // A state block goes through the host restore entry point, the same call a host would make.
    if (isState)
    {
        processor.setStateInformation (stateBlock.getData(), (int) stateBlock.getSize());
        return;
    }

    if (imported.has_value())
    {
        // Imported kits are rebuilt with the processor's default parameters rather than the empty
        // set used for instrumentTree.
        processor.loadDrumKitTree (imported->toInstrumentTree (InstrumentState::defaultParameters (processor.parameters)));
        return;
    }

    // A native kit is loaded from its file through the kit loader, not from instrumentTree.
    processor.loadDrumKit (file);
}

juce::Array<KitSource::SampleProblem> KitSource::findPadsNotLoaded (const BatterixAudioProcessor& processor,
                                                                   const juce::Array<SampleProblem>& alreadyReported) const
{
    juce::Array<SampleProblem> problems;
    const auto pads = instrumentTree.getChildWithName (PadsTreeIds::padsData);

    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto samples = PadSamplesTree::read (pads.getChild (pad));

        for (int i = 0; i < (int) samples.size(); ++i)
        {
            const auto& path = samples[(size_t) i].file;
            // A problem matches on pad and path, not on sample index, so two layers with the same
            // path on one pad are left out together when one was reported.
            const bool reported = std::any_of (alreadyReported.begin(), alreadyReported.end(),
                                               [&] (const SampleProblem& p) { return p.padIndex == pad && p.path == path; });

            // isPadSampleMissing is asked per pad and sample index of the processor, so this only
            // means something after applyTo has run on it.
            if (path.isNotEmpty() && ! reported && processor.isPadSampleMissing (pad, i))
                problems.add ({ pad, path, SampleProblem::Kind::notLoaded });
        }
    }

    return problems;
}
