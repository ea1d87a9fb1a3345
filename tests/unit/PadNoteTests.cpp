/*
 * Tests which pads a MIDI note plays, how a pad's note is stored in states and kits, and how note
 * learn picks a pad's note. The mapping tests build a rig of four pads, each routed to its own
 * stereo bus. They render timed note-ons and judge each bus: silent, silent from a choke point, or
 * bit-identical to that pad hit alone on its default note. The state tests read and write the note
 * attribute directly, round-trip states and drum kits, and count host notifications through
 * HostNotices. The learn test drives startNoteLearn, processBlock and applyLearnedNote in that
 * order.
 */
#include "StateTestHelpers.h"
#include "support/RenderFixture.h"
#include "engine/PadNotes.h"
#include "state/UserDialogs.h"

#include <utility>

using namespace state_tests;

// Pad notes: which pads a note plays, what states and kits carry of them, learn.
namespace
{
    // Each sine sample is as long as a render, so a hit at sample 0 still has material to play to
    // the end of the buffer.
    constexpr double rate = 44100.0;
    constexpr int length = 6000;
    constexpr int numRigPads = 4; // pads 1 to 4, each on its own bus (pad i on Output i + 1)

    // One note-on for renderHits, placed at a sample offset inside the render.
    struct Hit
    {
        int note, sample;
    };

    // One row of the mapping table: its note moves are applied before its choke groups, then its
    // hits are rendered into a fresh rig.
    struct MapCase
    {
        const char* what;
        std::vector<std::pair<int, int>> notes;  // (pad, note) moved from the default
        std::vector<std::pair<int, int>> groups; // (pad, choke group)
        std::vector<Hit> hits;
        std::vector<int> soundingPads;           // whose bus sounds; the other rig pads' buses are silent
        std::vector<std::pair<int, int>> chokedPadsAt; // (pad, sample from which its bus is silent)
    };

    // Every rig pad gets a sine of its own frequency, 300 Hz for pad 0 up to 810 Hz for pad 3, so
    // one pad's sound can never match another's bus by accident.
    std::unique_ptr<testing_support::RenderFixture> makeRig()
    {
        auto rig = std::make_unique<testing_support::RenderFixture> (rate, 256);

        for (int pad = 0; pad < numRigPads; ++pad)
        {
            // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
            // returning void.
            EXPECT_TRUE (rig->loadSample (pad, testing_support::sineBuffer (2, length, 300.0 + 170.0 * pad, rate), rate));
            // Choice index pad puts pad i on Output i + 1, so bus i carries pad i alone.
            rig->setParameter (PadParameter::outChannel, pad, (float) pad);
        }

        return rig;
    }

    juce::AudioBuffer<float> renderHits (testing_support::RenderFixture& rig, const std::vector<Hit>& hits)
    {
        std::vector<testing_support::TimedMidi> events;
        // The channel cycles with the hit's index: hit 0 is on channel 1 and hit 16 wraps back to
        // channel 1. Velocity is always 110, so the comparison render can reproduce each event
        // exactly.
        for (const auto& hit : hits)
            events.push_back ({ hit.sample, juce::MidiMessage::noteOn (1 + (int) events.size() % 16, hit.note, (juce::uint8) 110) });
        return rig.render (length, events);
    }

    // Bus b is the stereo pair of channels 2b and 2b + 1. A bus counts as silent only if both
    // channels are exactly zero from sample from to the end.
    bool busIsSilent (const juce::AudioBuffer<float>& out, int bus, int from = 0)
    {
        return out.getMagnitude (2 * bus, from, out.getNumSamples() - from) == 0.0f
            && out.getMagnitude (2 * bus + 1, from, out.getNumSamples() - from) == 0.0f;
    }

    // Compares the two channels of a bus bit for bit with memcmp, so any difference fails, even a
    // tiny one. Both buffers must be at least as long as a.
    bool busesEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int bus)
    {
        for (int ch = 2 * bus; ch < 2 * bus + 2; ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    // The current note of each of the numPads pads, in pad order.
    std::vector<int> notesOf (const BatterixAudioProcessor& processor)
    {
        std::vector<int> notes;
        for (int pad = 0; pad < numPads; ++pad)
            notes.push_back (processor.getPadNote (pad));
        return notes;
    }

    // Pad p defaults to note 36 + p: pad 0 is on 36, pad 2 on 38, and pad 15 on 51.
    std::vector<int> defaultNotes()
    {
        std::vector<int> notes;
        for (int pad = 0; pad < numPads; ++pad)
            notes.push_back (36 + pad);
        return notes;
    }

    // Every pad loaded; pad 1 on 38 with pad 3 (its default), pad 2 on 53, pad 16 on 0.
    void makeMovedKit (BatterixAudioProcessor& processor, const testing_support::TempFolder& temp)
    {
        // Each pad gets a distinct 12000-sample file, so a render shows which pad played.
        for (int pad = 0; pad < numPads; ++pad)
        {
            const auto file = writeSample (temp / ("s" + juce::String (pad) + ".wav"), pad, 12000);
            EXPECT_TRUE (processor.loadPadSample (pad, file.getFullPathName(), "s" + juce::String (pad)));
        }

        // Note 38 is pad 2's default, so after this line pads 0 and 2 share a note.
        processor.setPadNote (0, 38);
        processor.setPadNote (1, 53);
        processor.setPadNote (15, 0);
        processor.setPadChokeGroup (0, 2);
    }

    // A hit on each note from 0 to 127, one every 40 samples, all 32 channels.
    juce::AudioBuffer<float> renderEveryNote (BatterixAudioProcessor& processor)
    {
        // The last note, 127, starts at 5080, and total is 9216, which leaves 4136 samples of
        // tail. That makes 18 blocks of 512.
        constexpr int blockSize = 512, total = 128 * 40 + 4096;
        processor.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> result (processor.getTotalNumOutputChannels(), total);

        for (int start = 0; start < total; start += blockSize)
        {
            const auto n = juce::jmin (blockSize, total - start);
            // The block aliases result's channels at offset start, so processBlock writes straight
            // into the result.
            juce::AudioBuffer<float> block (result.getArrayOfWritePointers(), result.getNumChannels(), start, n);
            juce::MidiBuffer midi;
            // A note at sample note * 40 goes into the block that contains that sample, at the
            // offset within it. Note 13, for example, starts at 520 and lands in the block
            // starting at 512, at offset 8.
            for (int note = 0; note < 128; ++note)
                if (note * 40 >= start && note * 40 < start + n)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note * 40 - start);
            processor.processBlock (block, midi);
        }

        return result;
    }

    // The state's text with pad 3's element given extra attributes.
    juce::MemoryBlock withPad3Attributes (const juce::MemoryBlock& state, const juce::String& attributes)
    {
        // The attributes are spliced into the opening tag as text rather than set through XML, so
        // they can include things an XML writer would not produce, such as a repeated attribute.
        auto text = stateText (state);
        EXPECT_TRUE (text.contains ("<padData3 "));
        return wrapXmlText (text.replace ("<padData3 ", "<padData3 " + attributes + " "));
    }

    // Registers itself on the processor for its whole lifetime and counts only notifications that
    // flag a non-parameter state change.
    struct HostNotices final : juce::AudioProcessorListener
    {
        explicit HostNotices (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~HostNotices() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++stateChanges;
        }

        // Returns the count so far and resets it to zero, so each check sees only the changes made
        // since the previous take.
        int take() { return std::exchange (stateChanges, 0); }

        juce::AudioProcessor& processor;
        int stateChanges = 0;
    };

    void processWithMidi (BatterixAudioProcessor& processor, const juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels(), 256);
        // processBlock takes the MIDI buffer by non-const reference, so it gets a copy and the
        // caller's buffer stays unchanged. The audio is discarded.
        auto copy = midi;
        processor.processBlock (block, copy);
    }
}

TEST (PadNotes, EachNotePlaysEveryPadOnItAsIfHitAlone)
{
    // In the first choke row, pad 2 is hit on 38 at sample 0 and pads 0 and 1 on 60 at 1000, all
    // three in group 1, so pad 2 must be silent from sample 1100. In "a note nobody plays", 52
    // lies past the last default note, 51, and 35 below the first.
    const MapCase cases[] = {
        { "default map", {}, {}, { { 36, 0 }, { 39, 100 } }, { 0, 3 }, {} },
        { "a pad's old note plays nothing once it moved", { { 0, 53 }, { 1, 35 } }, {}, { { 36, 0 }, { 37, 0 } }, {}, {} },
        { "moved pads on their new notes", { { 0, 53 }, { 1, 35 } }, {}, { { 53, 0 }, { 35, 200 } }, { 0, 1 }, {} },
        { "three pads on one note, three buses", { { 0, 38 }, { 1, 38 } }, {}, { { 38, 50 } }, { 0, 1, 2 }, {} },
        { "pads sharing a note in one choke group sound together and choke the group's other pads",
          { { 0, 60 }, { 1, 60 } }, { { 0, 1 }, { 1, 1 }, { 2, 1 } }, { { 38, 0 }, { 60, 1000 } }, { 0, 1, 2 }, { { 2, 1000 + 100 } } },
        { "a hit on another pad of the group chokes both pads of a shared note",
          { { 0, 60 }, { 1, 60 } }, { { 0, 1 }, { 1, 1 }, { 2, 1 } }, { { 60, 0 }, { 38, 1000 } }, { 0, 1, 2 }, { { 0, 1000 + 100 }, { 1, 1000 + 100 } } },
        { "a note nobody plays", { { 0, 53 } }, {}, { { 70, 0 }, { 52, 10 }, { 35, 20 } }, {}, {} },
        { "notes 0 and 127", { { 0, 0 }, { 3, 127 } }, {}, { { 0, 0 }, { 127, 30 } }, { 0, 3 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new rig for each case, so no note, group or voice carries over from the previous row.
        auto rig = makeRig();
        for (const auto& [pad, note] : c.notes)
            rig->processor.setPadNote (pad, note);
        for (const auto& [pad, group] : c.groups)
            rig->processor.setPadChokeGroup (pad, group);

        const auto out = renderHits (*rig, c.hits);

        for (int pad = 0; pad < numRigPads; ++pad)
        {
            const auto sounds = std::find (c.soundingPads.begin(), c.soundingPads.end(), pad) != c.soundingPads.end();
            const auto choke = std::find_if (c.chokedPadsAt.begin(), c.chokedPadsAt.end(), [pad] (auto& p) { return p.first == pad; });

            // A bus must sound exactly when its pad is listed. A choked pad is also listed,
            // because it sounds before its choke point.
            EXPECT_EQ (busIsSilent (out, pad), ! sounds) << "pad " << pad + 1;
            if (choke != c.chokedPadsAt.end())
            {
                EXPECT_TRUE (busIsSilent (out, pad, choke->second)) << "pad " << pad + 1 << " choked";
            }
            else if (sounds)
            {
                // The pad's bus holds exactly its hit alone: the same sample hit on its default
                // note at the same place in a rig where nothing else plays.
                const auto hit = std::find_if (c.hits.begin(), c.hits.end(),
                                               [&] (const Hit& h) { return h.note == rig->processor.getPadNote (pad); });
                ASSERT_NE (hit, c.hits.end());
                auto alone = makeRig();
                std::vector<testing_support::TimedMidi> event {
                    { hit->sample, juce::MidiMessage::noteOn (1 + (int) (hit - c.hits.begin()) % 16, 36 + pad, (juce::uint8) 110) }
                };
                EXPECT_TRUE (busesEqual (out, alone->render (length, event), pad)) << "pad " << pad + 1 << " as if hit alone";
            }
        }

        // Buses above the four rig pads have no pad routed to them and must stay silent in every
        // case.
        for (int bus = numRigPads; bus < numPads; ++bus)
            EXPECT_TRUE (busIsSilent (out, bus)) << "bus " << bus + 1;
    }
}

TEST (PadNotes, AMovedNoteFadesThePadsSoundingHitAndIsIgnoredOutsideTheMidiRange)
{
    auto rig = makeRig();

    // A hit sounding on the old note fades when the pad moves: the next hit on the new
    // note then chokes whatever the pad plays, as a retrigger does.
    rig->render (100, { { 0, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110) } });
    // The hit on pad 0's default note leaves one voice playing after the 100-sample render.
    EXPECT_EQ (rig->numActiveVoices (0), 1);
    rig->processor.setPadNote (0, 50);
    rig->render (512);
    // After the move to 50, a 512-sample render is enough for pad 0's voice to be gone.
    EXPECT_EQ (rig->numActiveVoices (0), 0);

    // Notes below 0 or above 127 are refused, and the pad keeps 50.
    for (const int bad : { -1, 128, 1000 })
    {
        rig->processor.setPadNote (0, bad);
        EXPECT_EQ (rig->processor.getPadNote (0), 50) << bad;
    }
}

TEST (PadNoteState, TheAttributeIsAWholeNumberFrom0To127GivenOnceElseThePadsDefault)
{
    struct Case { const char* text; int note; };
    // Only plain decimal digits are accepted, leading zeros included, with a value of 127 or less.
    // Anything else, such as a sign, decimal point, exponent, whitespace, hex or overflow, falls
    // back to pad 2's default of 38.
    const Case cases[] = {
        { "0", 0 }, { "127", 127 }, { "53", 53 }, { "036", 36 }, { "0000", 0 },
        { "", 38 }, { "128", 38 }, { "-1", 38 }, { "+40", 38 }, { "40.0", 38 }, { "4e1", 38 }, { " 40", 38 },
        { "40 ", 38 }, { "C1", 38 }, { "0x28", 38 }, { "99999999999999999999", 38 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree pad ("padData3");
        pad.setProperty (PadsTreeIds::note, juce::String (c.text), nullptr);
        EXPECT_EQ (readPadNote (pad, 2), c.note) << "\"" << c.text << "\"";
    }

    EXPECT_EQ (readPadNote (juce::ValueTree ("padData3"), 2), 38) << "absent";
    // An invalid tree still gives the default for the pad index passed in: 36 + 15 = 51.
    EXPECT_EQ (readPadNote (juce::ValueTree(), 15), 51) << "no pad at all";

    // Given twice, as an element read from a file can have it: neither is taken.
    const auto twice = juce::parseXML ("<padData3 note=\"40\" padText=\"x\" note=\"41\"/>");
    ASSERT_NE (twice, nullptr);
    EXPECT_EQ (readPadNote (juce::ValueTree::fromXml (*twice), 2), 38);

    // Written after the pad's other properties; the default leaves the pad as it was before notes.
    auto pad = createPadsTree().getChild (2);
    writePadNote (pad, 2, 60);
    // The note is appended after the pad's existing properties.
    EXPECT_EQ (pad.getPropertyName (pad.getNumProperties() - 1), PadsTreeIds::note);
    EXPECT_EQ (pad[PadsTreeIds::note].toString(), "60");

    // Writing the default, or an out-of-range note, after 60 removes the attribute, so the pad
    // compares equal to a fresh one.
    for (const int defaultOrBad : { 38, 128, -1 })
    {
        writePadNote (pad, 2, 60);
        writePadNote (pad, 2, defaultOrBad);
        EXPECT_TRUE (pad.isEquivalentTo (createPadsTree().getChild (2))) << defaultOrBad;
    }
}

TEST (PadNoteState, StatesAndKitsBringBackMovedNotesAndPadsOnTheirDefaultSaveAsBefore)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor original;
    makeMovedKit (original, temp);
    // The notes makeMovedKit sets: pad 0 on 38, pad 1 on 53 and pad 15 on 0. Every other pad stays
    // on 36 + pad.
    auto expected = defaultNotes();
    expected[0] = 38;
    expected[1] = 53;
    expected[15] = 0;
    ASSERT_EQ (notesOf (original), expected);

    const auto state = saveState (original);
    const auto xml = juce::parseXML (stateText (state));
    ASSERT_NE (xml, nullptr);
    const auto* pads = xml->getChildByName ("Batterix")->getChildByName ("padsData");
    EXPECT_EQ (pads->getChildElement (1)->getStringAttribute ("note"), "53");
    EXPECT_EQ (pads->getChildElement (15)->getStringAttribute ("note"), "0");
    // Pad 2 has no attribute even though pad 0 now shares its note 38, since only notes that
    // differ from a pad's default are written.
    EXPECT_FALSE (pads->getChildElement (2)->hasAttribute ("note")) << "a pad on its default note";
    // 240 parameters, which is 16 pads times 15 kinds; the notes are not among them.
    EXPECT_EQ (xml->getChildByName ("Batterix")->getChildByName ("PARAMETERS")->getNumChildElements(), 240);

    const auto reference = renderEveryNote (original);

    BatterixAudioProcessor restored;
    // Every pad is moved first, so the check proves the restore also resets the pads whose state
    // carries no note attribute.
    for (int pad = 0; pad < numPads; ++pad)
        restored.setPadNote (pad, 100 + pad); // a restore decides every pad's note
    restoreState (restored, state);
    EXPECT_EQ (notesOf (restored), expected);
    EXPECT_EQ (saveState (restored), state) << "byte for byte";
    // Every note from 0 to 127 renders identically after the restore, so the restored map plays as
    // the original did.
    EXPECT_TRUE (buffersIdentical (renderEveryNote (restored), reference));

    const auto kit = temp / "moved.bxkt";
    ASSERT_TRUE (original.saveDrumKit (kit));
    BatterixAudioProcessor fromKit;
    // Pad 4 must return to its default, 40, because the kit carries no note for it.
    fromKit.setPadNote (4, 99);
    ASSERT_TRUE (fromKit.loadDrumKit (kit));
    EXPECT_EQ (notesOf (fromKit), expected);
    ASSERT_TRUE (fromKit.saveDrumKit (temp / "again.bxkt"));
    // A kit loaded and saved again yields the same text.
    EXPECT_EQ ((temp / "again.bxkt").loadFileAsString(), kit.loadFileAsString());
    EXPECT_TRUE (buffersIdentical (renderEveryNote (fromKit), reference));
    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

TEST (PadNoteState, OldStatesAndKitsPutEveryPadOnItsDefaultNoteAndSaveByteForByte)
{
    writeFixtureSamples();
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    juce::MemoryBlock goldenState;
    fixtureFolder().getChildFile ("golden-state.bin").loadFileAsData (goldenState);
    const auto goldenKit = fixtureFolder().getChildFile ("golden-kit.bxkt");

    BatterixAudioProcessor processor;
    // Presets pad p to 127 - p, so any pad the restore fails to reset would show up.
    for (int pad = 0; pad < numPads; ++pad)
        processor.setPadNote (pad, 127 - pad);

    // The golden state carries no moved notes, so the restore puts every pad on 36 + pad and
    // saving it reproduces the fixture bytes.
    restoreState (processor, goldenState);
    EXPECT_EQ (notesOf (processor), defaultNotes());
    EXPECT_EQ (saveState (processor), goldenState);

    for (int pad = 0; pad < numPads; ++pad)
        processor.setPadNote (pad, 60);

    ASSERT_TRUE (processor.loadDrumKit (goldenKit));
    EXPECT_EQ (notesOf (processor), defaultNotes());
    ASSERT_TRUE (processor.saveDrumKit (temp / "again.bxkt"));

    BatterixAudioProcessor neverMoved;
    ASSERT_TRUE (neverMoved.loadDrumKit (goldenKit));
    ASSERT_TRUE (neverMoved.saveDrumKit (temp / "plain.bxkt"));
    // Having every pad on 60 before the load makes no difference to the saved kit: it matches the
    // save of an instance that never moved a note.
    EXPECT_EQ ((temp / "again.bxkt").loadFileAsString(), (temp / "plain.bxkt").loadFileAsString());
}

TEST (PadNoteState, ABadNoteReadsAsThePadsDefaultAndNothingElseOfThePadIsLost)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor original;
    makeMovedKit (original, temp);
    // Pad 2 gets a choke group, parameters and a sample, so the check can show that a bad note
    // loses none of them.
    original.setPadChokeGroup (2, 5);
    setNonDefaultParameters (original, 2);
    const auto state = saveState (original);
    const auto pad3 = padRecord (original, 2);
    const auto values = parameterValues (original);

    // Every variant is invalid: out of range, negative, a note name, empty, given twice, or
    // overflowing.
    for (const auto* attributes : { "note=\"128\"", "note=\"-3\"", "note=\"D1\"", "note=\"\"", "note=\"40\" note=\"41\"",
                                    "note=\"99999999999999999999\"" })
    {
        BatterixAudioProcessor restored;
        // Pad 2 is preset to 90, so reading 38 shows the bad note fell back to the default and did
        // not keep the preset.
        restored.setPadNote (2, 90);
        restoreState (restored, withPad3Attributes (state, attributes));

        EXPECT_EQ (restored.getPadNote (2), 38) << attributes;
        EXPECT_EQ (padRecord (restored, 2), pad3) << attributes;
        EXPECT_TRUE (padHasSound (restored, 2)) << attributes;
        EXPECT_EQ (restored.getPadChokeGroup (2), 5) << attributes;
        EXPECT_EQ (parameterValues (restored), values) << attributes;
        EXPECT_EQ (restored.getPadNote (1), 53) << attributes << ": the other pads keep theirs";
    }

    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

TEST (PadNoteState, ClearPadKeepsTheNoteNewDrumKitReturnsTheDefaultsAndAChangeTellsTheHost)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor processor;
    makeMovedKit (processor, temp);
    HostNotices host (processor);

    processor.setPadNote (4, 61);
    // Exactly one state-change notice for one real change of note.
    EXPECT_EQ (host.take(), 1);
    processor.setPadNote (4, 61);
    processor.setPadNote (4, 128);
    processor.setPadNote (16, 40);
    // Pad 16 is beyond the last pad index, 15, so it does not exist.
    EXPECT_EQ (host.take(), 0) << "no change, a note outside 0-127, a pad that does not exist";

    // The pad's place on the controller stays when it is emptied.
    processor.clearPad (1);
    EXPECT_FALSE (padHasSound (processor, 1));
    EXPECT_EQ (processor.getPadNote (1), 53);
    const auto clearedXml = juce::parseXML (stateText (saveState (processor)));
    EXPECT_EQ (clearedXml->getChildByName ("Batterix")->getChildByName ("padsData")->getChildElement (1)->getStringAttribute ("note"), "53");

    // New DrumKit puts every pad back on its default. The check only asks for at least one notice,
    // since more than one may arrive.
    processor.newDrumKit();
    EXPECT_EQ (notesOf (processor), defaultNotes());
    EXPECT_GE (host.take(), 1);

    BatterixAudioProcessor fresh;
    EXPECT_EQ (saveState (processor), saveState (fresh)) << "New DrumKit leaves what a new instance has";
}

TEST (PadNoteLearn, TheNextNoteComingInBecomesThePadsNoteButTheEditorsOwnPadsDoNot)
{
    BatterixAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    HostNotices host (processor);

    // -1 means no pad is waiting to learn.
    EXPECT_EQ (processor.applyLearnedNote(), -1) << "no pad waits";

    processor.startNoteLearn (2);
    EXPECT_EQ (processor.getNoteLearnPad(), 2);

    // A pad clicked in the editor reaches the block through the keyboard state.
    processor.keyboardState.noteOn (1, 40, 0.8f);
    processWithMidi (processor, {});
    processor.keyboardState.noteOff (1, 40, 0.0f);
    juce::MidiBuffer offsAndControllers;
    offsAndControllers.addEvent (juce::MidiMessage::noteOff (1, 44), 0);
    offsAndControllers.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 1);
    offsAndControllers.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 0), 2); // a note-off by another name
    // A note-off, a controller and a note-on with velocity 0 are all ignored by learn, as is the
    // keyboard-state note from the editor.
    processWithMidi (processor, offsAndControllers);
    EXPECT_EQ (processor.applyLearnedNote(), -1);
    EXPECT_EQ (processor.getNoteLearnPad(), 2) << "still waiting";

    juce::MidiBuffer incoming;
    // Two note-ons in one block, at samples 17 and 40, both on channel 10. Only the first, 53, is
    // learned.
    incoming.addEvent (juce::MidiMessage::noteOn (10, 53, (juce::uint8) 90), 17);
    incoming.addEvent (juce::MidiMessage::noteOn (10, 57, (juce::uint8) 90), 40);
    processWithMidi (processor, incoming);
    // Applying returns the pad that learned, ends the learn, and sends one state-change notice.
    EXPECT_EQ (processor.applyLearnedNote(), 2);
    EXPECT_EQ (processor.getPadNote (2), 53) << "the first note of the block";
    EXPECT_EQ (processor.getNoteLearnPad(), -1);
    EXPECT_EQ (host.take(), 1);

    // Cancelled, nothing is learned, also from a note that came in before the cancel.
    processor.startNoteLearn (5);
    juce::MidiBuffer another;
    another.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 90), 0);
    processWithMidi (processor, another);
    processor.cancelNoteLearn();
    EXPECT_EQ (processor.applyLearnedNote(), -1);
    // Note 70 arrived before the cancel but is discarded, so pad 5 stays on its default 41.
    EXPECT_EQ (processor.getPadNote (5), 41);

    // A new learn replaces the waiting pad and forgets its note.
    processor.startNoteLearn (6);
    processWithMidi (processor, another);
    processor.startNoteLearn (7);
    EXPECT_EQ (processor.applyLearnedNote(), -1);
    processWithMidi (processor, incoming);
    EXPECT_EQ (processor.applyLearnedNote(), 7);
    EXPECT_EQ (processor.getPadNote (7), 53);
    // The 70 captured while pad 6 was waiting is dropped when pad 7 starts learning, so pad 6
    // keeps 42.
    EXPECT_EQ (processor.getPadNote (6), 42);
}
