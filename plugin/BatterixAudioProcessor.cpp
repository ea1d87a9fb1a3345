/*
 * Runs a drum sampler with a fixed set of pads: each pad has a synth in synthManager, and each
 * block renders into the stereo output bus that the pad's output parameter picks. Each pad's name,
 * sample list, velocity ranges, layer pick, choke group and note live in padsTree, while padSounds
 * keeps the decoded sound for each listed sample at the same index, or null where decoding failed.
 * Every sample edit follows the same path: copy the tree's list and padSounds, change the copies,
 * then hand both to applyPadSamples, which writes the tree and gives the engine only the sounds
 * that loaded. restorePads rebuilds every pad from a saved tree for both host restores and kit
 * loads. saveDrumKit routes getStateInformation into writing a kit file, and note learn passes a
 * pad and a note between the editor and the audio thread through two atomics.
 */
#include "BatterixAudioProcessor.h"
#include "../engine/ASamplerSound.h"
#include "../engine/ChokeGroups.h"
#include "../engine/PadNotes.h"
#include "../engine/SampleFormats.h"
#include "../state/DrumKitFile.h"
#include "../state/InstrumentState.h"
#include "../state/KitCollect.h"
#include "../state/KitImport.h"
#include "../state/KitSamplePaths.h"
#include "../state/SafeXml.h"
#include "../state/PadsTree.h"
#include "../state/UserDialogs.h"

#include <utility>

namespace
{
    const juce::String warningTitle { "Warning!" };
    const juce::String unsupportedFormatText { "Unsupported sample format!" };
    const juce::String kitNotSavedText { "Could not save the drum kit file!" };
    const juce::String kitWithSamplesNotSavedText { "Could not save the drum kit with its samples: " };
    const juce::String missingFileTitle { "Batterix - missing file!" };

    // Hosts list programs by name, and some take a blank name for a fault.
    const juce::String onlyProgramName { "Default" };

    // The pad number shown is one-based: padIndex 0 reads "Pad 1".
    juce::String missingFileText (int padIndex)
    {
        return "Can not find sample file for Pad " + juce::String (padIndex + 1) + ", Path not valid!";
    }

    // The order in which a cleared pad's parameters go back to their defaults.
    constexpr PadParameter clearOrder[] {
        PadParameter::volume, PadParameter::pan, PadParameter::pitch, PadParameter::lowPass, PadParameter::highPass,
        PadParameter::isMute, PadParameter::isSolo, PadParameter::outChannel, PadParameter::attack, PadParameter::hold,
        PadParameter::decay, PadParameter::isEnvAHD, PadParameter::sampleStart, PadParameter::sampleEnd,
        PadParameter::velToAmp
    };
    // The array's length must equal numPadParameterKinds, so adding a parameter kind without
    // listing it here fails to compile.
    static_assert (std::size (clearOrder) == numPadParameterKinds);
}

// parameters is built from outputChoices, so it relies on outputChoices being constructed before
// it; synthManager is handed references to settings, parameters, formatManager and thumbnailCache.
BatterixAudioProcessor::BatterixAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      outputChoices (makeOutputChoices()),
      padsTree (createPadsTree()),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout (outputChoices)),
      synthManager (settings, parameters, formatManager, thumbnailCache)
{
    // Decoding a pad's sample depends on the formats registered here.
    SampleFormats::registerAll (formatManager);
    lifetimeLock.release();
}

BatterixAudioProcessor::~BatterixAudioProcessor()
{
    // hold runs in the destructor body, so it happens before any member is destroyed.
    lifetimeLock.hold();
}

void BatterixAudioProcessor::LifetimeLock::hold()
{
    // On the message thread (or with no message manager, as in a bare tool) there is
    // nothing to wait for.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // lock is emplaced only on a thread that does not already hold the message manager lock.
    if (messageManager != nullptr && ! messageManager->currentThreadHasLockedMessageManager())
        lock.emplace();
}

juce::String BatterixAudioProcessor::outputBusName (int busIndex)
{
    // The bus number is one-based and padded to two digits: index 0 gives "Output 01" and index 9
    // gives "Output 10".
    return "Output " + juce::String (busIndex + 1).paddedLeft ('0', 2);
}

juce::StringArray BatterixAudioProcessor::makeOutputChoices()
{
    juce::StringArray choices;
    for (int i = 0; i < numOutputBuses; ++i)
        choices.add ("Output " + juce::String (i + 1));
    return choices;
}

juce::AudioProcessor::BusesProperties BatterixAudioProcessor::makeBusesProperties()
{
    BusesProperties buses;
    // The true argument makes every bus stereo and enabled by default.
    for (int i = 0; i < numOutputBuses; ++i)
        buses = buses.withOutput (outputBusName (i), juce::AudioChannelSet::stereo(), true);
    return buses;
}

const juce::String BatterixAudioProcessor::getName() const { return "Batterix lite"; }

void BatterixAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Clears key state held over from before, so no note stays down into the new session.
    keyboardState.reset();

    for (auto* synth : synthManager.synths)
        synth->setCurrentPlaybackSampleRate (sampleRate);

    // jmax keeps the scratch at least one sample long when the host reports a zero or negative
    // block size.
    inactiveBusScratch.setSize (2, juce::jmax (1, maximumExpectedSamplesPerBlock));
    padsRenderer.prepare (maximumExpectedSamplesPerBlock);
}

void BatterixAudioProcessor::releaseResources() {}

void BatterixAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    // All bus views take this sample count, since every bus of one block has the same length.
    const auto numSamples = getBusBuffer (buffer, false, 0).getNumSamples();

    // Learn takes what comes in, before the editor's own pad notes join the block.
    if (noteLearnPad.load (std::memory_order_relaxed) >= 0 && learnedNote.load (std::memory_order_relaxed) < 0)
    {
        for (const auto metadata : midiMessages)
        {
            const auto message = metadata.getMessage();
            if (message.isNoteOn())
            {
                learnedNote.store (message.getNoteNumber());
                break;
            }
        }
    }

    // With the last argument true, notes played on the editor's keyboard state are merged into
    // midiMessages, so the pads hear them too.
    keyboardState.processNextMidiBuffer (midiMessages, 0, numSamples, true);

    // jmin keeps bus indices inside busIsActive and busViews even if the host reports more buses.
    const auto numBuses = juce::jmin (getBusCount (false), numOutputBuses);

    bool busIsActive[numOutputBuses] = {};
    // A set bit marks a bus whose clear is skipped this block; exchange also resets the mask to
    // zero, so each skip applies to one block only.
    const auto alreadySilent = std::exchange (busesAlreadySilent, 0u);

    for (int bus = 0; bus < numBuses; ++bus)
    {
        auto busBuffer = getBusBuffer (buffer, false, bus);
        if (((alreadySilent >> bus) & 1u) == 0)
            busBuffer.clear();
        // A bus the host has switched off comes back with no channels.
        busIsActive[bus] = busBuffer.getNumChannels() > 0;

        if (busIsActive[bus])
            busViews[bus].setDataToReferTo (busBuffer.getArrayOfWritePointers(), busBuffer.getNumChannels(), numSamples);
    }

    // A pad on a bus the host switched off renders into the scratch (its voices and MIDI
    // stay in step); a pad on a bus that does not exist is left alone.
    const bool scratchFits = numSamples <= inactiveBusScratch.getNumSamples();
    // A block longer than prepareToPlay promised would overrun the scratch, so pads on
    // switched-off buses then get no target.
    if (scratchFits)
    {
        inactiveBusView.setDataToReferTo (inactiveBusScratch.getArrayOfWritePointers(), 2, numSamples);
        inactiveBusView.clear();
    }

    juce::AudioBuffer<float>* targets[numPads] = {};
    int busOfPad[numPads] = {};

    // Pads beyond the number of synths keep a null target.
    for (int pad = 0; pad < juce::jmin (numPads, synthManager.synths.size()); ++pad)
    {
        const auto bus = synthManager.synths.getUnchecked (pad)->outChannelParam->getIndex();
        busOfPad[pad] = bus;

        if (bus >= 0 && bus < numBuses)
            targets[pad] = busIsActive[bus] ? &busViews[bus] : (scratchFits ? &inactiveBusView : nullptr);
    }

    // The returned mask has bit n set when pad n sounded in this block.
    const auto soundingPads = padsRenderer.render (synthManager.synths, targets, midiMessages, numSamples);

    juce::uint32 buses = 0;
    for (int pad = 0; pad < numPads; ++pad)
        if ((soundingPads & (1u << pad)) != 0 && targets[pad] != &inactiveBusView)
            buses |= 1u << busOfPad[pad];

    busesWithSound = buses;
}

double BatterixAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool BatterixAudioProcessor::acceptsMidi() const { return true; }
bool BatterixAudioProcessor::producesMidi() const { return true; }
bool BatterixAudioProcessor::isMidiEffect() const { return false; }

bool BatterixAudioProcessor::hasEditor() const { return true; }
// One fixed program: selecting and renaming it do nothing.
int BatterixAudioProcessor::getNumPrograms() { return 1; }
int BatterixAudioProcessor::getCurrentProgram() { return 0; }
void BatterixAudioProcessor::setCurrentProgram (int) {}
const juce::String BatterixAudioProcessor::getProgramName (int) { return onlyProgramName; }
void BatterixAudioProcessor::changeProgramName (int, const juce::String&) {}

// Loads one file as the pad's only sample and returns false, after a warning box, when the path is
// relative or the engine cannot load it.
bool BatterixAudioProcessor::loadPadSample (int padIndex, const juce::String& filePath, const juce::String& displayName)
{
    // A relative path would be taken from the working folder: it names no sample of ours.
    if (! juce::File::isAbsolutePath (filePath) || ! synthManager.loadSample (juce::File (filePath), padIndex))
    {
        showUnsupportedSampleWarning();
        return false;
    }

    auto pad = getPadChild (padsTree, padIndex);

    // A name the user typed is kept; otherwise displayName replaces it.
    if (! (bool) pad[PadsTreeIds::padCustomText])
        pad.setProperty (PadsTreeIds::padText, displayName, nullptr);

    // The file becomes the pad's one sample, over the whole range.
    PadSamplesTree::write (pad, { { filePath, {}, {} } }, PadLayers::Pick::cycle);
    // Keeps padSounds in step with the tree, so isPadSampleMissing finds the single sample loaded.
    padSounds[(size_t) padIndex] = { synthManager[padIndex].getLayerSound (0) };
    return true;
}

void BatterixAudioProcessor::showUnsupportedSampleWarning() const
{
    showWarning (warningTitle, unsupportedFormatText);
}

void BatterixAudioProcessor::showWarning (const juce::String& title, const juce::String& message) const
{
    UserDialogs::get().showWarning (title, message, heldWarnings);
}

// Removes the pad's sound and clears its name, custom-name flag and sample list; its parameters,
// choke group and note stay as they are.
void BatterixAudioProcessor::emptyPad (int padIndex)
{
    synthManager[padIndex].removeSound (padIndex);
    // Solo state is worked out again once the pad no longer has a sound.
    synthManager.updateSoloState();
    padSounds[(size_t) padIndex].clear();

    auto pad = getPadChild (padsTree, padIndex);
    pad.setProperty (PadsTreeIds::padText, juce::String(), nullptr);
    pad.setProperty (PadsTreeIds::padCustomText, false, nullptr);
    PadSamplesTree::write (pad, {}, PadLayers::Pick::cycle);
}

// Returns null for an empty, relative or non-existent path without showing any box; each caller
// decides whether to warn.
ASamplerSound::Ptr BatterixAudioProcessor::decodeSample (int padIndex, const juce::String& path)
{
    // A relative path would be taken from the working folder: it names no sample of ours.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return nullptr;

    return synthManager[padIndex].makeSound (std::make_unique<juce::FileInputSource> (juce::File (path)), juce::File (path));
}

// The tree keeps every listed sample, including ones that failed to decode; padSounds holds the
// same list with null in their places.
void BatterixAudioProcessor::applyPadSamples (int padIndex, const std::vector<PadSamplesTree::Sample>& samples,
                                              const juce::Array<ASamplerSound::Ptr>& sounds, PadLayers::Pick pick,
                                              bool soundsChanged)
{
    PadSamplesTree::write (getPadChild (padsTree, padIndex), samples, pick);
    putPadPropertiesInOrder (getPadChild (padsTree, padIndex));
    padSounds[(size_t) padIndex] = sounds;

    // The engine plays the samples that loaded, in the pad's order.
    juce::Array<ASamplerSound::Ptr> playable;
    std::vector<PadLayers::Range> ranges;

    // Example: with samples A, B, C where B failed, the engine gets A and C with A's and C's
    // ranges, in that order.
    for (int i = 0; i < juce::jmin (sounds.size(), (int) samples.size()); ++i)
    {
        if (sounds[i] != nullptr)
        {
            playable.add (sounds[i]);
            ranges.push_back (samples[(size_t) i].range);
        }
    }

    // When the set of sounds is unchanged, the existing layers only get new ranges and a new pick,
    // without being rebuilt.
    if (soundsChanged)
        synthManager.setPadLayers (padIndex, playable, ranges.data(), pick);
    else
        synthManager[padIndex].setLayerRanges (ranges.data(), pick);
}

// Returns the pad's samples in tree order, or an empty list for a pad with none.
std::vector<PadSamplesTree::Sample> BatterixAudioProcessor::getPadSamples (int padIndex) const
{
    auto samples = PadSamplesTree::read (getPadChild (padsTree, padIndex));

    // An empty pad's own attributes name no sample.
    if (samples.size() == 1 && samples.front().file.isEmpty() && samples.front().fileRel.isEmpty())
        samples.clear();

    return samples;
}

PadLayers::Pick BatterixAudioProcessor::getPadLayerPick (int padIndex) const
{
    return PadSamplesTree::readPick (getPadChild (padsTree, padIndex));
}

// True only when the entry names a file but no sound was decoded for it; an index outside the list
// gives false.
bool BatterixAudioProcessor::isPadSampleMissing (int padIndex, int sampleIndex) const
{
    const auto samples = getPadSamples (padIndex);
    const auto& sounds = padSounds[(size_t) padIndex];

    if (! juce::isPositiveAndBelow (sampleIndex, (int) samples.size()))
        return false;

    const auto& sample = samples[(size_t) sampleIndex];
    const auto namesFile = sample.file.isNotEmpty() || sample.fileRel.isNotEmpty();
    return namesFile && sounds[sampleIndex] == nullptr;
}

bool BatterixAudioProcessor::addPadSample (int padIndex, const juce::File& file)
{
    auto samples = getPadSamples (padIndex);
    auto sounds = padSounds[(size_t) padIndex];
    // Resizing lines sounds up index for index with samples, padding with nulls, before entries
    // are added or removed.
    sounds.resize ((int) samples.size());

    // A pad that already has maxLayers samples refuses another, before any file is read.
    if ((int) samples.size() >= PadLayers::maxLayers)
        return false;

    const auto sound = decodeSample (padIndex, file.getFullPathName());
    if (sound == nullptr)
    {
        showUnsupportedSampleWarning();
        return false;
    }

    PadLayers::Range range;

    if (! samples.empty())
    {
        // The upper half of the widest range; the sample that had it keeps the lower half.
        auto widest = samples.begin();
        // The comparison is strict, so among equally wide ranges the first keeps the role of
        // widest.
        for (auto it = samples.begin(); it != samples.end(); ++it)
            if (it->range.high - it->range.low > widest->range.high - widest->range.low)
                widest = it;

        range = widest->range;
        if (range.high > range.low)
        {
            // Example: a widest range of 1..127 gives middle = 1 + 126 / 2 = 64, so the old sample
            // keeps 1..64 and the new one gets 65..127; a range of one velocity is shared unsplit.
            const auto middle = range.low + (range.high - range.low) / 2;
            widest->range.high = middle;
            range.low = middle + 1;
        }
    }

    samples.push_back ({ file.getFullPathName(), {}, range });
    sounds.add (sound);

    // This runs before applyPadSamples, while the tree still shows the pad as empty; after the
    // write the pad would no longer be named from the file.
    nameEmptyPad (padIndex, file);
    applyPadSamples (padIndex, samples, sounds, getPadLayerPick (padIndex), true);
    tellHostStateChanged();
    return true;
}

bool BatterixAudioProcessor::addPadSamples (int padIndex, const juce::Array<juce::File>& files)
{
    auto samples = getPadSamples (padIndex);
    auto sounds = padSounds[(size_t) padIndex];
    sounds.resize ((int) samples.size());

    // The whole batch is refused when it would exceed maxLayers, and nothing is changed.
    if (files.isEmpty() || (int) samples.size() + files.size() > PadLayers::maxLayers)
        return false;

    juce::Array<ASamplerSound::Ptr> decoded;
    // Every file is decoded before anything is changed, so one bad file leaves the pad as it was.
    for (const auto& file : files)
    {
        decoded.add (decodeSample (padIndex, file.getFullPathName()));
        if (decoded.getLast() == nullptr)
        {
            showUnsupportedSampleWarning();
            return false;
        }
    }

    // 1..127 in as many nearly equal parts as there are files, the lowest first.
    const auto span = PadLayers::highestVelocity - PadLayers::lowestVelocity + 1;
    for (int i = 0; i < files.size(); ++i)
    {
        // Example with three files over the 1..127 span: 1..42, 43..84 and 85..127. Ranges of
        // samples already on the pad are not touched, so the two sets can overlap.
        const auto low = PadLayers::lowestVelocity + span * i / files.size();
        const auto high = PadLayers::lowestVelocity + span * (i + 1) / files.size() - 1;
        samples.push_back ({ files[i].getFullPathName(), {}, { low, high } });
        sounds.add (decoded[i]);
    }

    nameEmptyPad (padIndex, files.getFirst());
    applyPadSamples (padIndex, samples, sounds, getPadLayerPick (padIndex), true);
    tellHostStateChanged();
    return true;
}

void BatterixAudioProcessor::nameEmptyPad (int padIndex, const juce::File& file)
{
    auto pad = getPadChild (padsTree, padIndex);
    if (getPadSamples (padIndex).empty() && ! (bool) pad[PadsTreeIds::padCustomText])
        pad.setProperty (PadsTreeIds::padText, file.getFileNameWithoutExtension(), nullptr);
}

bool BatterixAudioProcessor::replacePadSample (int padIndex, int sampleIndex, const juce::File& file)
{
    auto samples = getPadSamples (padIndex);
    auto sounds = padSounds[(size_t) padIndex];
    sounds.resize ((int) samples.size());

    if (! juce::isPositiveAndBelow (sampleIndex, (int) samples.size()))
        return false;

    const auto sound = decodeSample (padIndex, file.getFullPathName());
    if (sound == nullptr)
    {
        showUnsupportedSampleWarning();
        return false;
    }

    // The new file is named by its full path only; the entry keeps its velocity range.
    samples[(size_t) sampleIndex].file = file.getFullPathName();
    samples[(size_t) sampleIndex].fileRel = {};
    sounds.set (sampleIndex, sound);
    applyPadSamples (padIndex, samples, sounds, getPadLayerPick (padIndex), true);
    tellHostStateChanged();
    return true;
}

bool BatterixAudioProcessor::removePadSample (int padIndex, int sampleIndex)
{
    auto samples = getPadSamples (padIndex);
    auto sounds = padSounds[(size_t) padIndex];
    sounds.resize ((int) samples.size());

    if (! juce::isPositiveAndBelow (sampleIndex, (int) samples.size()))
        return false;

    // The other samples keep their ranges, so removing one can leave a gap in the velocities.
    samples.erase (samples.begin() + sampleIndex);
    sounds.remove (sampleIndex);

    // The last sample gone, the pad is empty as Clear Pad leaves it, its parameters kept.
    if (samples.empty())
        emptyPad (padIndex);
    else
        applyPadSamples (padIndex, samples, sounds, getPadLayerPick (padIndex), true);

    tellHostStateChanged();
    return true;
}

bool BatterixAudioProcessor::setPadSampleRange (int padIndex, int sampleIndex, PadLayers::Range range)
{
    auto samples = getPadSamples (padIndex);
    auto sounds = padSounds[(size_t) padIndex];
    sounds.resize ((int) samples.size());

    if (! juce::isPositiveAndBelow (sampleIndex, (int) samples.size()))
        return false;

    // The requested bounds go through sanitised before they are stored.
    samples[(size_t) sampleIndex].range = PadLayers::Range::sanitised (range.low, range.high);
    // false: the sounds are the same, so only the ranges change in the engine.
    applyPadSamples (padIndex, samples, sounds, getPadLayerPick (padIndex), false);
    tellHostStateChanged();
    return true;
}

void BatterixAudioProcessor::setPadLayerPick (int padIndex, PadLayers::Pick pick)
{
    auto samples = getPadSamples (padIndex);
    auto sounds = padSounds[(size_t) padIndex];
    sounds.resize ((int) samples.size());
    // Passes the pad's current list unchanged, so only the pick is stored and applied.
    applyPadSamples (padIndex, samples, sounds, pick, false);
    tellHostStateChanged();
}

void BatterixAudioProcessor::clearPad (int padIndex)
{
    // Only the choke group needs an explicit call, because resetPad's parameter resets notify the
    // host themselves.
    if (resetPad (padIndex))
        tellHostStateChanged();
}

// Returns true only when the pad's choke group changed; the note is left as it is.
bool BatterixAudioProcessor::resetPad (int padIndex)
{
    emptyPad (padIndex);
    const auto groupChanged = applyChokeGroup (padIndex, ChokeGroups::none);

    for (auto kind : clearOrder)
        if (auto* parameter = getParameters()[padParameterHostIndex (kind, padIndex)])
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

    // The pad's solo switch has just gone back to off: without this, a pad soloed but
    // never loaded (so not listened to) would leave every other pad silenced.
    synthManager.updateSoloState();
    return groupChanged;
}

void BatterixAudioProcessor::setPadChokeGroup (int padIndex, int group)
{
    // An out-of-range pad is ignored, and an unknown group becomes none in applyChokeGroup.
    if (juce::isPositiveAndBelow (padIndex, numPads) && applyChokeGroup (padIndex, group))
        tellHostStateChanged();
}

int BatterixAudioProcessor::getPadChokeGroup (int padIndex) const noexcept
{
    return synthManager.getChokeGroup (padIndex);
}

void BatterixAudioProcessor::setPadNote (int padIndex, int note)
{
    if (juce::isPositiveAndBelow (padIndex, numPads) && PadNotes::isNote (note) && applyPadNote (padIndex, note))
        tellHostStateChanged();
}

int BatterixAudioProcessor::getPadNote (int padIndex) const noexcept
{
    // An index outside the pads gets that index's default note instead of a synth lookup.
    return juce::isPositiveAndBelow (padIndex, numPads) ? synthManager[padIndex].getNote()
                                                        : PadNotes::defaultNoteOf (padIndex);
}

// Writes the note to the tree and to the engine even when it is unchanged; the result says whether
// it changed.
bool BatterixAudioProcessor::applyPadNote (int padIndex, int note)
{
    const auto oldNote = synthManager[padIndex].getNote();
    writePadNote (getPadChild (padsTree, padIndex), padIndex, note);
    putPadPropertiesInOrder (getPadChild (padsTree, padIndex));
    synthManager[padIndex].setNote (note);
    return note != oldNote;
}

void BatterixAudioProcessor::startNoteLearn (int padIndex)
{
    if (! juce::isPositiveAndBelow (padIndex, numPads))
        return;

    // The note is cleared first: the audio thread takes one only while a pad waits.
    noteLearnPad.store (-1);
    learnedNote.store (-1);
    noteLearnPad.store (padIndex);
}

void BatterixAudioProcessor::cancelNoteLearn()
{
    noteLearnPad.store (-1);
    learnedNote.store (-1);
}

// Polled from outside: returns -1 until a note has arrived for the waiting pad, otherwise the pad
// whose note was set.
int BatterixAudioProcessor::applyLearnedNote()
{
    const auto pad = noteLearnPad.load();
    const auto note = learnedNote.load();

    if (pad < 0 || note < 0)
        return -1;

    // Learn ends before the note is applied, so the next block does not capture another note. A
    // note that setPadNote rejects still ends learn and returns the pad.
    cancelNoteLearn();
    setPadNote (pad, note);
    return pad;
}

bool BatterixAudioProcessor::applyChokeGroup (int padIndex, int group)
{
    // Any value that isGroup rejects is stored as none, so the tree and the engine never hold an
    // unknown group.
    const auto newGroup = ChokeGroups::isGroup (group) ? group : ChokeGroups::none;
    const auto oldGroup = synthManager.getChokeGroup (padIndex);

    writeChokeGroup (getPadChild (padsTree, padIndex), newGroup);
    putPadPropertiesInOrder (getPadChild (padsTree, padIndex));
    synthManager.setChokeGroup (padIndex, newGroup);
    return newGroup != oldGroup;
}

void BatterixAudioProcessor::tellHostStateChanged()
{
    // Tells the host that state outside the parameters changed; changes to parameter values are
    // reported by the parameters themselves.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void BatterixAudioProcessor::restoreFromTree (const juce::ValueTree& instrumentTree)
{
    // false marks a host restore, which drops kit-relative paths; whether anything changed is not
    // used here.
    restorePads (instrumentTree, false);
}

bool BatterixAudioProcessor::restorePads (const juce::ValueTree& instrumentTree, bool isKit)
{
    bool stateChanged = false;
    const auto savedParameters = instrumentTree.getChildWithName (parameters.state.getType());

    // The parameters are replaced only when the saved tree has a parameters child; otherwise they
    // stay as they are.
    if (savedParameters.isValid())
        parameters.replaceState (InstrumentState::completeParameters (savedParameters, parameters));

    const auto savedPads = instrumentTree.getChildWithName (PadsTreeIds::padsData);

    if (savedPads.isValid())
    {
        for (int i = 0; i < numPads; ++i)
        {
            // By position: the saved child's name is not looked at.
            const auto savedPad = savedPads.getChild (i);

            // The pad keeps everything the state or kit holds for it, its samples' names
            // and paths too when a file is away or cannot be read: the next save writes
            // them unchanged, and a later restore that finds the file plays it.
            auto pad = getPadChild (padsTree, i);
            pad.setProperty (PadsTreeIds::padText, savedPad[PadsTreeIds::padText].toString(), nullptr);
            pad.setProperty (PadsTreeIds::padCustomText, (bool) savedPad[PadsTreeIds::padCustomText], nullptr);
            stateChanged = applyChokeGroup (i, readChokeGroup (savedPad)) || stateChanged;
            stateChanged = applyPadNote (i, readPadNote (savedPad, i)) || stateChanged;

            auto samples = PadSamplesTree::read (savedPad);
            juce::Array<ASamplerSound::Ptr> sounds;
            bool reportedMissing = false;

            for (auto& sample : samples)
            {
                // Host states name samples by full path only; a kit's relative path is
                // kept for a sample that is away (found ones get theirs anew when a kit is
                // saved).
                if (! isKit)
                    sample.fileRel = {};

                const auto namesFile = sample.file.isNotEmpty() || sample.fileRel.isNotEmpty();
                // Decoding uses the full path only.
                sounds.add (namesFile ? decodeSample (i, sample.file) : nullptr);

                // A loaded sample, or an entry naming no file, needs no relative path and no
                // warning.
                if (sounds.getLast() != nullptr || ! namesFile)
                {
                    sample.fileRel = {};
                    continue;
                }

                // A file that exists but did not decode is an unsupported format; a missing one
                // gets the missing-file box.
                const auto isFile = juce::File::isAbsolutePath (sample.file) && juce::File (sample.file).existsAsFile();

                if (isFile)
                    showUnsupportedSampleWarning();
                else if (! reportedMissing)
                    showWarning (missingFileTitle, missingFileText (i));

                // One box per pad whose samples are away, as for a pad of one sample.
                reportedMissing = reportedMissing || ! isFile;
            }

            // The layer choice is reset before the new layers arrive.
            synthManager[i].resetLayerChoice();
            applyPadSamples (i, samples, sounds, PadSamplesTree::readPick (savedPad), true);
        }
    }

    // Run once after all pads, since any pad's solo switch affects every other pad.
    synthManager.updateSoloState();
    return stateChanged;
}

bool BatterixAudioProcessor::isPadSampleMissing (int padIndex) const
{
    const auto count = (int) getPadSamples (padIndex).size();

    for (int i = 0; i < count; ++i)
        if (isPadSampleMissing (padIndex, i))
            return true;

    return false;
}

void BatterixAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto instrumentTree = InstrumentState::createInstrumentTree (InstrumentState::copyParameters (parameters),
                                                                       padsTree);

    // The kit branch runs only for the thread that called saveDrumKit, so a host asking for state
    // on another thread meanwhile gets the normal state.
    if (saveKitPending.load() && kitSaveThread.load() == juce::Thread::getCurrentThreadId())
    {
        saveKitPending = false;
        // Beside each full path, the path from the kit's folder: the kit and its samples can move together.
        const auto kitTree = KitSamplePaths::withRelativePaths (instrumentTree, kitFileToSave.getParentDirectory());
        kitWriteSucceeded = DrumKitFile::write (*InstrumentState::createKitXml (kitTree), kitFileToSave);
        // In kit mode destData is left untouched; saveDrumKit reads only kitWriteSucceeded.
        return;
    }

    // Host states name samples by full path only; a pad whose kit sample is away keeps its
    // relative path for the kit, not for the host.
    copyXmlToBinary (*InstrumentState::createFullStateXml (KitSamplePaths::withoutRelativePaths (instrumentTree), settings),
                     destData);
}

void BatterixAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Hosts only: the kit restores have their own entry, so no block can reach them.
    if (data == nullptr || sizeInBytes < 0)
        return;

    const auto xml = SafeXml::parseBinary (data, sizeInBytes);

    // Anything that does not parse, or is not a full state, leaves the current state untouched.
    if (xml == nullptr || ! InstrumentState::isFullState (*xml))
        return;

    settings.setEditorSizePercent (xml->getIntAttribute (StateIds::editorSize, (int) settings.defaultSize.getValue()));
    // An index outside the pads would send the editor to a pad that does not exist.
    settings.setActivePad (juce::jlimit (0, numPads - 1, xml->getIntAttribute (StateIds::activePad, settings.activePadIndex)));
    settings.setLoadedDrumKitName (xml->getStringAttribute (StateIds::loadedDrumKitName));

    // Editor settings are restored even when the instrument child is missing, in which case the
    // pads stay as they are.
    const auto instrumentTree = juce::ValueTree::fromXml (*xml).getChildWithName (StateIds::batterix);

    if (instrumentTree.isValid())
        restoreFromTree (instrumentTree);
}

// A tree restores it as a kit, keeping relative paths; null starts a new kit with every pad reset
// and given its default note.
void BatterixAudioProcessor::restoreInternally (const juce::ValueTree* instrumentTree)
{
    bool stateChanged = false;

    if (instrumentTree != nullptr)
    {
        stateChanged = restorePads (*instrumentTree, true);
    }
    else
    {
        for (int i = 0; i < numPads; ++i)
        {
            stateChanged = resetPad (i) || stateChanged;
            stateChanged = applyPadNote (i, PadNotes::defaultNoteOf (i)) || stateChanged;
        }
    }

    // Parameters tell the host of their own changes; groups and notes are no parameters.
    if (stateChanged)
        tellHostStateChanged();

    // The editor returns to the first pad, and listeners to settings are told through the change
    // message.
    settings.activePadIndex = 0;
    settings.sendChangeMessage();
}

// Sets the fields that getStateInformation checks, then calls it on this same thread so that it
// writes the kit file; the scratch block stays empty.
bool BatterixAudioProcessor::saveDrumKit (const juce::File& file)
{
    kitFileToSave = file;
    kitWriteSucceeded = false;
    kitSaveThread = juce::Thread::getCurrentThreadId();
    saveKitPending = true;

    juce::MemoryBlock scratch;
    getStateInformation (scratch);
    // Cleared again, so a later call to getStateInformation never writes the kit.
    saveKitPending = false;

    if (! kitWriteSucceeded)
        showWarning (warningTitle, kitNotSavedText);

    return kitWriteSucceeded;
}

bool BatterixAudioProcessor::saveDrumKitWithSamples (const juce::File& file)
{
    const auto instrumentTree = InstrumentState::createInstrumentTree (InstrumentState::copyParameters (parameters),
                                                                       padsTree);
    juce::String error;
    // On failure KitCollect::write fills error, and the message is appended to the warning.
    if (KitCollect::write (instrumentTree, file, error))
        return true;

    UserDialogs::get().showWarning (warningTitle, kitWithSamplesNotSavedText + error);
    return false;
}

bool BatterixAudioProcessor::loadDrumKit (const juce::File& file)
{
    // Relative sample paths in the kit are taken from the folder the kit file is in.
    return restoreKit (DrumKitFile::read (file), file.getParentDirectory());
}

// For a kit held in memory the folder comes from the caller, since there is no file to take it
// from.
bool BatterixAudioProcessor::loadDrumKit (const void* kitFileBytes, size_t numBytes, const juce::File& kitFolder)
{
    return restoreKit (DrumKitFile::read (kitFileBytes, numBytes), kitFolder);
}

bool BatterixAudioProcessor::restoreKit (const juce::ValueTree& saved, const juce::File& kitFolder)
{
    // Only an invalid tree fails; a kit whose samples are missing still loads and returns true.
    if (! saved.isValid())
        return false;

    const auto kit = KitSamplePaths::resolved (saved, kitFolder);
    restoreInternally (&kit);
    return true;
}

bool BatterixAudioProcessor::openDrumKit (const juce::File& source, juce::String& error, juce::String& importReport)
{
    importReport.clear();

    // A native kit file is tried first; if it fails, error says whether the file is missing or is
    // not a kit.
    if (! KitImport::isForeignKit (source))
    {
        if (loadDrumKit (source))
            return true;

        error = source.existsAsFile() ? source.getFullPathName() + " is not a drum-kit file"
                                      : "no such file: " + source.getFullPathName();
        return false;
    }

    const auto kit = KitImport::import (source, error);
    // KitImport::import fills error itself when it returns nothing.
    if (! kit.has_value())
        return false;

    // The imported kit starts from the default parameters, not from the current ones.
    loadDrumKitTree (kit->toInstrumentTree (InstrumentState::defaultParameters (parameters)));

    // importReport is set only when something in the imported kit was not kept; otherwise it stays
    // cleared.
    if (! kit->notKept.isEmpty())
        importReport = kit->report();
    return true;
}

void BatterixAudioProcessor::loadDrumKitTree (const juce::ValueTree& instrumentTree)
{
    restoreInternally (&instrumentTree);
}

void BatterixAudioProcessor::newDrumKit()
{
    restoreInternally (nullptr);
}

bool BatterixAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only the main output must be stereo; the layout of the other buses is not checked.
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}
