/*
 * Checks how the processor saves and restores its host state. The state is a block with a
 * four-byte tag, a little-endian length and one line of XML: a FullState root whose attributes
 * hold editor size, active pad and kit name, and a Batterix child holding PARAMETERS and padsData.
 * Snapshot records everything a restore may change, so each test can compare before and after.
 * Helpers build non-default or golden processors and assemble XML text for hand-made states.
 * ScriptedUserDialogs, installed for the scope of each test, collects every warning.
 * DISABLED_Regenerate writes the frozen fixture files that the golden tests compare with.
 */
#include "StateTestHelpers.h"
#include "state/UserDialogs.h"

#include <set>
#include <thread>

using namespace state_tests;

namespace
{
    // Everything a restore may change, to compare before and after.
    struct Snapshot
    {
        // Pads and sound flags are stored in pad order, so two snapshots are equal only when every
        // pad matches at the same index.
        explicit Snapshot (BatterixAudioProcessor& p)
            : values (parameterValues (p)),
              editorSize (p.settings.editorSizePercent),
              activePad (p.settings.activePadIndex),
              kitName (p.settings.loadedDrumKitName)
        {
            for (int pad = 0; pad < numPads; ++pad)
            {
                pads.push_back (padRecord (p, pad));
                sounds.push_back (padHasSound (p, pad));
            }
        }

        // Parameter id to value; comparing whole maps also catches an id that is missing or extra.
        std::map<juce::String, float> values;
        std::vector<PadRecord> pads;
        std::vector<bool> sounds;
        int editorSize, activePad;
        juce::String kitName;
    };

    // Each part is compared on its own, so a failure names which part differed and the context
    // names the case.
    void expectSame (const Snapshot& a, const Snapshot& b, const juce::String& context)
    {
        EXPECT_EQ (a.values, b.values) << context;
        EXPECT_EQ (a.pads, b.pads) << context;
        EXPECT_EQ (a.sounds, b.sounds) << context;
        EXPECT_EQ (a.editorSize, b.editorSize) << context;
        EXPECT_EQ (a.activePad, b.activePad) << context;
        EXPECT_EQ (a.kitName, b.kitName) << context;
    }

    // A processor far from a fresh one, without needing any sample to load.
    void makeNonDefault (BatterixAudioProcessor& processor)
    {
        for (int pad = 0; pad < numPads; ++pad)
            setNonDefaultParameters (processor, pad);
        // Pad 0 differs from a fresh pad by its record alone.
        setPadRecord (processor, 0, { "Kept", true, "/samples/kept.wav", {} });
        processor.settings.setEditorSizePercent (150);
        processor.settings.activePadIndex = 4;
        processor.settings.setLoadedDrumKitName ("Before");
    }

    // Puts the whole document on one line, as saved text has it. Callers start attributes with a
    // space, and content goes between the tags unchanged.
    juce::String fullStateText (const juce::String& attributes, const juce::String& content)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <FullState" + attributes + ">" + content + "</FullState>";
    }

    // Builds sixteen padData children numbered 1 to 16, all empty, in the form the default state
    // saves. Restoring them clears every pad.
    juce::String emptyPadsText()
    {
        juce::String text ("<padsData>");
        for (int i = 1; i <= 16; ++i)
            text << "<padData" << i << " padText=\"\" padCustomText=\"0\" padFile=\"\" padFileRel=\"\"/>";
        return text + "</padsData>";
    }

    // Returns a copy of FullState/Batterix/PARAMETERS. It returns null when the text does not
    // parse or either element is absent. The copy outlives the parsed document, which is freed on
    // return.
    std::unique_ptr<juce::XmlElement> parameterElements (const juce::MemoryBlock& state)
    {
        auto xml = juce::parseXML (stateText (state));
        if (xml == nullptr)
            return {};
        auto* batterix = xml->getChildByName ("Batterix");
        if (batterix == nullptr || batterix->getChildByName ("PARAMETERS") == nullptr)
            return {};
        return std::make_unique<juce::XmlElement> (*batterix->getChildByName ("PARAMETERS"));
    }

    // Every pad parameter exactly once, each PARAM with an id and a value and nothing else.
    void expectEveryParameterSaved (const juce::MemoryBlock& state)
    {
        const auto params = parameterElements (state);
        ASSERT_NE (params, nullptr);
        // The loop below requires each pad id exactly once. Together with this count of 240, that
        // leaves no room for a duplicate or a foreign child.
        EXPECT_EQ (params->getNumChildElements(), 240);

        std::set<juce::String> ids;
        for (auto* p : params->getChildIterator())
        {
            EXPECT_EQ (p->getTagName(), "PARAM");
            // Exactly two attributes, in the order id then value.
            EXPECT_EQ (p->getNumAttributes(), 2) << p->toString();
            EXPECT_EQ (p->getAttributeName (0), "id");
            EXPECT_EQ (p->getAttributeName (1), "value") << p->getStringAttribute ("id");
            ids.insert (p->getStringAttribute ("id"));
        }

        // ids is a set, so duplicates would collapse into one entry; the child count above is what
        // catches them.
        for (int pad = 0; pad < numPads; ++pad)
            for (const auto& kind : padParameterKinds)
                EXPECT_EQ (ids.count (padParameterId (kind.kind, pad)), 1u) << padParameterId (kind.kind, pad);
    }

    // Returns -1000 when no PARAM with that id exists. No expectation here uses that value, so an
    // absent id fails instead of passing as zero.
    float savedValue (const juce::MemoryBlock& state, const juce::String& id)
    {
        const auto params = parameterElements (state);
        auto* p = params != nullptr ? params->getChildByAttribute ("id", id) : nullptr;
        return p != nullptr ? (float) p->getDoubleAttribute ("value") : -1000.0f;
    }

    // Builds the processor the golden fixtures are written from and compared with.
    // TheGoldenStateStillLoads expects 150, 5 and this kit name back.
    void makeGoldenProcessor (BatterixAudioProcessor& processor)
    {
        makeGoldenPads (processor);
        processor.settings.setEditorSizePercent (150);
        processor.settings.activePadIndex = 5;
        processor.settings.setLoadedDrumKitName ("Fixture kit");
    }

    // Reads a fixture as raw bytes. A missing file leaves the block empty, and the callers' size
    // checks then fail.
    juce::MemoryBlock readFixture (const juce::String& name)
    {
        juce::MemoryBlock block;
        fixtureFolder().getChildFile (name).loadFileAsData (block);
        return block;
    }
}

// A fresh processor's block holds 4 tag bytes, a 4-byte length, the text and one zero byte. So the
// length field equals the block size minus 9.
TEST (PluginState, DefaultStateIsWrappedXmlOnOneLineWithTheGoldenText)
{
    BatterixAudioProcessor processor;
    const auto block = saveState (processor);

    // More than 9 bytes means some text lies between the 8-byte header and the final zero.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = stateText (block);
    // The text must stay on one line, as the golden file stores it.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <FullState editorSize=\"100\" activePad=\"0\" "
                                  "loadedDrumKitName=\"new drumkit\"><Batterix><PARAMETERS><PARAM id=\"Attack0\" value=\"0.0\"/>"))
        << text.substring (0, 300);
    EXPECT_TRUE (text.endsWith ("<padData16 padText=\"\" padCustomText=\"0\" padFile=\"\" padFileRel=\"\"/></padsData>"
                                "</Batterix></FullState>"));

    // Hosts keep this text in their projects and kit files share its content.
    const auto golden = fixtureFolder().getChildFile ("default-state.xml");
    ASSERT_TRUE (golden.existsAsFile());
    // Any change to the default output, even in whitespace or attribute order, fails here until
    // the fixture is written again.
    EXPECT_EQ (text, golden.loadFileAsString());

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 1);
    const auto* batterix = xml->getFirstChildElement();
    EXPECT_EQ (batterix->getTagName(), "Batterix");
    EXPECT_EQ (batterix->getNumAttributes(), 0) << "FileType belongs to kit files only";
    // Exactly PARAMETERS then padsData, in that order, with one padData per pad.
    ASSERT_EQ (batterix->getNumChildElements(), 2);
    EXPECT_EQ (batterix->getChildElement (0)->getTagName(), "PARAMETERS");
    EXPECT_EQ (batterix->getChildElement (1)->getTagName(), "padsData");
    EXPECT_EQ (batterix->getChildElement (1)->getNumChildElements(), 16);
    expectEveryParameterSaved (block);
}

// Each pad gets its own file, written with pad-dependent arguments, so a sample landing on the
// wrong pad changes the render.
TEST (PluginState, RoundTripIntoAFreshInstanceReproducesEverything)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor original;
    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto file = writeSample (temp / ("sample " + juce::String (pad) + ".wav"), pad, 3000 + 100 * pad);
        EXPECT_TRUE (original.loadPadSample (pad, file.getFullPathName(), "sample " + juce::String (pad)));
        setNonDefaultParameters (original, pad);
    }

    // Custom names go into the pads tree directly, together with the custom flag, so both
    // properties must round-trip.
    for (int pad : { 2, 9, 15 })
    {
        auto child = getPadChild (original.padsTree, pad);
        child.setProperty (PadsTreeIds::padText, "Custom " + juce::String (pad), nullptr);
        child.setProperty (PadsTreeIds::padCustomText, true, nullptr);
    }

    original.settings.setEditorSizePercent (175);
    original.settings.setActivePad (9);
    // The kit name has non-ASCII text and < >, which the XML must escape and give back.
    original.settings.setLoadedDrumKitName (juce::String::fromUTF8 ("Kit \xc3\xa9t\xc3\xa9 <1>"));

    const auto block = saveState (original);

    BatterixAudioProcessor restored;
    restoreState (restored, block);

    expectSame (Snapshot (original), Snapshot (restored), "restored");
    EXPECT_TRUE (dialogs.warnings.isEmpty());
    // Saving the restored instance gives the same bytes, so one save and restore neither loses nor
    // reorders anything.
    EXPECT_EQ (saveState (restored), block) << "byte for byte";

    // Rendering checks the loaded audio, not just the records. The peak above zero rules out two
    // silent buffers comparing equal.
    const auto a = renderAllPads (original);
    const auto b = renderAllPads (restored);
    EXPECT_GT (testing_support::peak (a), 0.0f);
    EXPECT_TRUE (buffersIdentical (a, b));
}

// Every block below must be rejected whole: the earlier snapshot stays equal and settings send no
// change.
TEST (PluginState, MalformedOrForeignBlocksChangeNothing)
{
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    BatterixAudioProcessor processor;
    makeNonDefault (processor);
    const Snapshot before (processor);

    BatterixAudioProcessor other;
    const auto valid = saveState (other);
    auto truncated = valid;
    // Half the bytes, so the length field claims more text than the block holds.
    truncated.setSize (valid.getSize() / 2);
    auto wrongMagic = valid;
    // Alters the third byte of the four-byte tag.
    static_cast<char*> (wrongMagic.getData())[2] = '1';
    auto zeroLength = valid;
    // Overwrites the 32-bit length field at byte offset 4.
    static_cast<juce::uint32*> (zeroLength.getData())[1] = 0;
    auto negativeLength = valid;
    // Read as signed 32 bits this length is negative; read as unsigned it exceeds the block.
    static_cast<juce::uint32*> (negativeLength.getData())[1] = 0xfffffff0u;
    // Only the header, with no text after it.
    const juce::MemoryBlock eightBytes (valid.getData(), 8);
    juce::MemoryBlock empty;

    // Wraps text in a valid header, so these cases get past the header checks to the XML ones.
    const auto wrapped = [] (const juce::String& text) { return wrapXmlText (text); };

    struct Case { const char* name; juce::MemoryBlock block; };
    // Both "other root" and "root in other case" fail: a Batterix root with FileType is rejected
    // at this entry point, and so is a lowercase fullstate root.
    const Case cases[] = {
        { "empty", empty },
        { "8 bytes", eightBytes },
        { "wrong magic", wrongMagic },
        { "zero length", zeroLength },
        { "negative length", negativeLength },
        { "truncated", truncated },
        { "not XML", wrapped ("this is no XML at all") },
        { "other root", wrapped ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Batterix FileType=\"DrumKit\">"
                                 "<PARAMETERS/>" + emptyPadsText() + "</Batterix>") },
        { "root in other case", wrapped (fullStateText (" editorSize=\"60\"", "").replace ("FullState", "fullstate")) },
        { "plain XML text, not wrapped", juce::MemoryBlock (stateText (valid).toRawUTF8(),
                                                            stateText (valid).getNumBytesAsUTF8()) },
    };

    // Only warnings raised by the restores below count.
    dialogs.warnings.clear();

    for (const auto& c : cases)
    {
        ChangeCounter changes (processor.settings);
        // An empty MemoryBlock may hold no data pointer. A pointer to an empty literal keeps this
        // a zero size with a non-null pointer; null pointers are tried separately below.
        const auto* data = c.block.getSize() > 0 ? c.block.getData() : static_cast<const void*> ("");
        processor.setStateInformation (data, (int) c.block.getSize());
        // Runs the message loop for 20 ms, so an asynchronous change notice would still arrive
        // before the count is read.
        testing_support::runMessageLoopFor (20);

        expectSame (before, Snapshot (processor), c.name);
        EXPECT_EQ (changes.count, 0) << c.name;
    }

    // The internal restores are not reachable through the host's entry point.
    const juce::ValueTree kitTree ("Batterix");
    processor.setStateInformation (nullptr, -1);
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (nullptr, (int) valid.getSize());
    // Uses the address of a ValueTree with size -1; it must not be taken as a tree.
    processor.setStateInformation (&kitTree, -1);
    // Valid bytes, but passed with a negative size.
    processor.setStateInformation (valid.getData(), -(int) valid.getSize());
    testing_support::runMessageLoopFor (20);
    expectSame (before, Snapshot (processor), "negative size or null pointer");

    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

// Each block lacks one part and only the parts present are applied. A missing PARAMETERS leaves
// values alone, while a PARAMETERS that omits some ids resets those to defaults; a missing
// padsData leaves pads alone.
TEST (PluginState, PartialTreesApplyOnlyThePartsPresent)
{
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    const juce::String header (" editorSize=\"80\" activePad=\"3\" loadedDrumKitName=\"Partial\"");

    {
        SCOPED_TRACE ("FullState without Batterix");
        BatterixAudioProcessor processor;
        makeNonDefault (processor);
        Snapshot expected (processor);
        // Only the header's three values are expected to change.
        expected.editorSize = 80;
        expected.activePad = 3;
        expected.kitName = "Partial";

        restoreState (processor, wrapXmlText (fullStateText (header, "")));
        expectSame (expected, Snapshot (processor), "no Batterix");
    }

    {
        SCOPED_TRACE ("Batterix without padsData: the pads are not touched, missing parameters take defaults");
        BatterixAudioProcessor processor;
        makeNonDefault (processor);
        const auto padsBefore = Snapshot (processor).pads;

        // Only Vol0 and LP3 are listed. Every other parameter must equal a fresh processor's, not
        // the non-default values set before.
        restoreState (processor, wrapXmlText (fullStateText (header, "<Batterix><PARAMETERS>"
                                                                     "<PARAM id=\"Vol0\" value=\"0.25\"/>"
                                                                     "<PARAM id=\"LP3\" value=\"1000.0\"/>"
                                                                     "</PARAMETERS></Batterix>")));
        const Snapshot after (processor);
        EXPECT_EQ (after.pads, padsBefore);
        BatterixAudioProcessor fresh;
        auto expectedValues = parameterValues (fresh);
        expectedValues["Vol0"] = 0.25f;
        expectedValues["LP3"] = 1000.0f;
        EXPECT_EQ (after.values, expectedValues);
        EXPECT_EQ (after.editorSize, 80);
    }

    {
        SCOPED_TRACE ("Batterix without PARAMETERS: the pads are emptied, the parameters not touched");
        BatterixAudioProcessor processor;
        makeNonDefault (processor);
        const auto valuesBefore = parameterValues (processor);
        // The sixteen empty padData children clear every pad. With no PARAMETERS, the values set
        // by makeNonDefault stay.
        restoreState (processor, wrapXmlText (fullStateText (header, "<Batterix>" + emptyPadsText() + "</Batterix>")));

        for (int pad = 0; pad < numPads; ++pad)
            EXPECT_EQ (padRecord (processor, pad), PadRecord {});
        EXPECT_EQ (parameterValues (processor), valuesBefore);
    }

    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

// Pads follow child position, not tag names. padData16 comes first, so it is pad 1; padData15 down
// to padData3 are pads 2 to 14; somethingElse is pad 15; and there is no 16th child. Only the
// first and last children name files, so the warnings are for pads 1 and 15.
TEST (PluginState, PadsAreRestoredByPositionNotByName)
{
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    BatterixAudioProcessor processor;

    // Children in reverse order and one of them missing: the first child is pad 1.
    juce::String pads ("<padsData>");
    pads << "<padData16 padText=\"x\" padCustomText=\"1\" padFile=\"/nonexistent/first.wav\" padFileRel=\"\"/>";
    for (int i = 15; i >= 3; --i)
        pads << "<padData" << i << " padText=\"\" padCustomText=\"0\" padFile=\"\" padFileRel=\"\"/>";
    pads << "<somethingElse padFile=\"/nonexistent/last.wav\"/></padsData>";

    restoreState (processor, wrapXmlText (fullStateText ({}, "<Batterix>" + pads + "</Batterix>")));

    ASSERT_EQ (dialogs.warnings.size(), 2);
    EXPECT_EQ (dialogs.warnings[0].message, "Can not find sample file for Pad 1, Path not valid!");
    EXPECT_EQ (dialogs.warnings[1].message, "Can not find sample file for Pad 15, Path not valid!");
}

// Records are set in the order 11, 2, 13, 6, yet warnings come in pad order, one-based: 3, 12, 14.
// Pad 13's relative path counts as missing too.
TEST (PluginState, MissingSamplesGiveOneBoxEachInPadOrderAndThosePadsKeepTheirNamesAndPathsSilently)
{
    testing_support::TempFolder temp;
    const auto present = writeSample (temp / "present.wav", 4);
    const auto gone = temp / "gone.wav";

    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    BatterixAudioProcessor original;
    for (int pad = 0; pad < numPads; ++pad)
        setNonDefaultParameters (original, pad);
    setPadRecord (original, 11, { "late", false, gone.getFullPathName(), {} });
    setPadRecord (original, 2, { "early", true, (temp / "deleted/kick.wav").getFullPathName(), {} });
    setPadRecord (original, 13, { "relative", false, "samples/snare.wav", {} });
    setPadRecord (original, 6, { "here", false, present.getFullPathName(), {} });
    const auto block = saveState (original);

    BatterixAudioProcessor restored;
    // Pad 2's volume is changed before the restore. The final parameter comparison then shows the
    // state's value replacing it even on a pad whose sample is missing.
    param (restored, PadParameter::volume, 2).setValueNotifyingHost (0.0f);
    restoreState (restored, block);

    ASSERT_EQ (dialogs.warnings.size(), 3);
    const int expectedPads[] = { 3, 12, 14 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (dialogs.warnings[i].title, "Batterix - missing file!");
        EXPECT_EQ (dialogs.warnings[i].message,
                   "Can not find sample file for Pad " + juce::String (expectedPads[i]) + ", Path not valid!");
    }

    // The three missing pads keep their saved records, make no sound and are flagged as missing.
    for (int pad : { 2, 11, 13 })
    {
        EXPECT_EQ (padRecord (restored, pad), padRecord (original, pad)) << pad;
        EXPECT_FALSE (padHasSound (restored, pad));
        EXPECT_TRUE (restored.isPadSampleMissing (pad));
    }

    // The pad whose file exists loads; every pad, silent or not, keeps its saved parameters.
    EXPECT_EQ (padRecord (restored, 6), (PadRecord { "here", false, present.getFullPathName(), {} }));
    EXPECT_TRUE (padHasSound (restored, 6));
    EXPECT_EQ (parameterValues (restored), parameterValues (original));
}

// The cases cross two sources, a host state or a kit file, with two targets: a fresh instance, or
// one with every parameter first set to 0.5. The values must come from the source, not from what
// was there.
TEST (PluginState, ParametersOfEmptyAndMissingSamplePadsComeBackExactlyFromAStateAndAKit)
{
    testing_support::TempFolder temp;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    // Pads 0 to 3 hold samples, 4 to 7 name files that are gone, the rest are empty;
    // every pad has its own values, pad 9 sends to Output 5 with a low volume.
    BatterixAudioProcessor original;
    for (int pad = 0; pad < numPads; ++pad)
    {
        setNonDefaultParameters (original, pad);
        if (pad < 4)
            ASSERT_TRUE (original.loadPadSample (pad, writeSample (temp / ("s" + juce::String (pad) + ".wav"), pad).getFullPathName(), "s"));
        else if (pad < 8)
            setPadRecord (original, pad, { "gone", false, (temp / ("gone" + juce::String (pad) + ".wav")).getFullPathName(), {} });
    }
    // Both values are normalized and set through the host interface.
    param (original, PadParameter::outChannel, 9).setValueNotifyingHost (4.0f / 15.0f);
    param (original, PadParameter::volume, 9).setValueNotifyingHost (0.1f);
    const auto expectedValues = parameterValues (original);
    const auto state = saveState (original);
    const auto kit = temp / "kit.bxkt";
    ASSERT_TRUE (original.saveDrumKit (kit));

    struct Case { const char* name; bool fromKit; bool intoChangedInstance; };
    const Case cases[] = {
        { "host state into a fresh instance", false, false },
        { "host state into an instance with other values", false, true },
        { "kit into a fresh instance", true, false },
        { "kit into an instance with other values", true, true },
    };

    for (const auto& c : cases)
    {
        BatterixAudioProcessor restored;
        if (c.intoChangedInstance)
            for (int pad = 0; pad < numPads; ++pad)
                for (const auto& kind : padParameterKinds)
                    param (restored, kind.kind, pad).setValueNotifyingHost (0.5f);

        // Warnings are counted per case: four, one for each of pads 4 to 7.
        dialogs.warnings.clear();
        if (c.fromKit)
            ASSERT_TRUE (restored.loadDrumKit (kit)) << c.name;
        else
            restoreState (restored, state);

        EXPECT_EQ (parameterValues (restored), expectedValues) << c.name;
        EXPECT_EQ (dialogs.warnings.size(), 4) << c.name << ": one box per missing sample";
        for (int pad = 4; pad < numPads; ++pad)
        {
            // The missing ones keep their names and paths (a kit's relative path too).
            const auto gone = (temp / ("gone" + juce::String (pad) + ".wav"));
            // A kit also stores each path relative to its folder. The kit sits in temp beside the
            // gone files, so that path is just the file name; a host state stores none.
            const auto expected = pad < 8 ? PadRecord { "gone", false, gone.getFullPathName(), c.fromKit ? gone.getFileName() : juce::String() }
                                          : PadRecord {};
            EXPECT_EQ (padRecord (restored, pad), expected) << c.name << ", pad " << pad;
            EXPECT_FALSE (padHasSound (restored, pad)) << c.name << ", pad " << pad;
        }

        // Saved and restored again, nothing moves.
        const auto again = saveState (restored);
        BatterixAudioProcessor second;
        restoreState (second, again);
        EXPECT_EQ (saveState (second), again) << c.name;
        EXPECT_EQ (parameterValues (second), expectedValues) << c.name;
    }
}

// Pad 4 first holds a good sample, then the state names a text file for it. The restore must drop
// the old sound but keep the state's name, custom flag and path.
TEST (PluginState, AFileThatCannotBeDecodedSilencesThePadWhichKeepsWhatTheStateSays)
{
    testing_support::TempFolder temp;
    const auto good = writeSample (temp / "good.wav", 5);
    const auto bad = temp / "bad.wav";
    bad.replaceWithText ("not audio");

    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    BatterixAudioProcessor processor;
    EXPECT_TRUE (processor.loadPadSample (4, good.getFullPathName(), "good"));

    juce::String pads ("<padsData>");
    for (int i = 1; i <= 16; ++i)
        pads << "<padData" << i << " padText=\"" << (i == 5 ? "saved" : "") << "\" padCustomText=\"" << (i == 5 ? "1" : "0")
             << "\" padFile=\"" << (i == 5 ? bad.getFullPathName() : juce::String()) << "\" padFileRel=\"\"/>";
    // The loop leaves padsData open, so the closing tag is added here.
    restoreState (processor, wrapXmlText (fullStateText ({}, "<Batterix>" + pads + "</padsData></Batterix>")));

    ASSERT_EQ (dialogs.warnings.size(), 1);
    // A file that exists but fails to decode gets a different title and message from a missing
    // one.
    EXPECT_EQ (dialogs.warnings[0].title, "Warning!");
    EXPECT_EQ (dialogs.warnings[0].message, "Unsupported sample format!");
    // Not the sound of the session before, under the name of this one.
    EXPECT_EQ (padRecord (processor, 4), (PadRecord { "saved", true, bad.getFullPathName(), {} }));
    EXPECT_FALSE (padHasSound (processor, 4));
}

TEST (PluginState, EveryParameterKeepsItsIdAndValueAfterRestoringATreeThatLackedSome)
{
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    BatterixAudioProcessor processor;
    setNonDefaultParameters (processor, 3);
    saveState (processor); // every value flushed into JUCE's tree: the case where JUCE loses them

    // Vol3 twice (the first counts), Pan4 without a value, an unknown id, no padsData.
    restoreState (processor, wrapXmlText (fullStateText ({}, "<Batterix><PARAMETERS>"
                                                             "<PARAM id=\"Vol3\" value=\"0.25\"/>"
                                                             "<PARAM id=\"Pan4\"/>"
                                                             "<PARAM id=\"Bogus\" value=\"3\"/>"
                                                             "<PARAM id=\"Vol3\" value=\"1.5\"/>"
                                                             "<OTHER id=\"Pitch2\" value=\"5\"/>"
                                                             "</PARAMETERS></Batterix>")));

    // Vol3 keeps the first of its two entries, and Pan4 without a value comes back as 0. Pitch2,
    // given under a tag other than PARAM, also comes back as 0. LP3 was never listed, so it drops
    // from pad 3's non-default value to 20000.
    const auto first = saveState (processor);
    expectEveryParameterSaved (first);
    EXPECT_EQ (savedValue (first, "Vol3"), 0.25f);
    EXPECT_EQ (savedValue (first, "Pan4"), 0.0f);
    EXPECT_EQ (savedValue (first, "Pitch2"), 0.0f);
    EXPECT_EQ (savedValue (first, "LP3"), 20000.0f);
    EXPECT_EQ (parameterValues (processor).at ("Vol3"), 0.25f);

    // Even if the parameter tree itself loses values (a tree handed straight to JUCE),
    // the saved state still carries them all.
    juce::ValueTree partial ("PARAMETERS");
    partial.appendChild (juce::ValueTree ("PARAM", { { "id", "Vol7" }, { "value", 0.5 } }), nullptr);
    // Hands JUCE a tree that names Vol7 alone.
    processor.parameters.replaceState (partial);
    const auto second = saveState (processor);
    expectEveryParameterSaved (second);
    EXPECT_EQ (savedValue (second, "Vol7"), 0.5f);
    // Vol3 now comes back as 1.0, not the 0.25 restored before, yet the save still lists every id.
    EXPECT_EQ (savedValue (second, "Vol3"), 1.0f);

    EXPECT_TRUE (dialogs.warnings.isEmpty());
}

// Each case restores only FullState attributes into a processor with active pad 4 and the given
// default size. The cases expect the size clamped to 60..200: 250 gives 200, 30 gives 60, a
// non-number 60. Without a size, the default applies, clamped the same way. The active pad is
// clamped to 0..15 and stays 4 when absent; a missing name becomes empty.
TEST (PluginState, EditorSizeActivePadAndKitNameComeFromTheBlock)
{
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    struct Case { const char* attributes; int defaultSize; int expectedSize; int expectedPad; const char* expectedName; };
    const Case cases[] = {
        { " editorSize=\"125\" activePad=\"7\" loadedDrumKitName=\"Rock\"", 100, 125, 7, "Rock" },
        { " editorSize=\"250\" activePad=\"15\"", 100, 200, 15, "" },
        { " editorSize=\"30\" activePad=\"0\"", 100, 60, 0, "" },
        { " editorSize=\"big\"", 100, 60, 4, "" },
        { " activePad=\"2\" loadedDrumKitName=\"x\"", 75, 75, 2, "x" },
        { "", 250, 200, 4, "" },
        { " activePad=\"99\"", 100, 100, 15, "" },
        { " activePad=\"-3\"", 100, 100, 0, "" },
    };

    for (const auto& c : cases)
    {
        BatterixAudioProcessor processor;
        processor.settings.activePadIndex = 4;
        processor.settings.defaultSize = c.defaultSize;
        // Each restore must send exactly one change notice, however many fields change.
        ChangeCounter changes (processor.settings);

        restoreState (processor, wrapXmlText (fullStateText (c.attributes, "")));
        testing_support::runMessageLoopFor (20);

        EXPECT_EQ (processor.settings.editorSizePercent, c.expectedSize) << c.attributes;
        // The editor bounds must follow the restored percent.
        EXPECT_EQ (processor.settings.editorBounds, Settings::boundsForPercent (c.expectedSize)) << c.attributes;
        EXPECT_EQ (processor.settings.activePadIndex, c.expectedPad) << c.attributes;
        EXPECT_EQ (processor.settings.loadedDrumKitName, c.expectedName) << c.attributes;
        EXPECT_EQ (changes.count, 1) << c.attributes;
        EXPECT_EQ ((int) processor.settings.defaultSize.getValue(), c.defaultSize) << "the user's default stays";
    }
}

// Restores the frozen binary fixture after writeFixtureSamples has run. It must raise no warnings,
// give sound on pads 0 to 3 and match makeGoldenProcessor's values.
TEST (PluginState, TheGoldenStateStillLoads)
{
    writeFixtureSamples();
    const auto golden = readFixture ("golden-state.bin");
    ASSERT_GT (golden.getSize(), 9u);

    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    BatterixAudioProcessor processor;
    restoreState (processor, golden);

    EXPECT_TRUE (dialogs.warnings.isEmpty());
    EXPECT_EQ (processor.settings.editorSizePercent, 150);
    EXPECT_EQ (processor.settings.activePadIndex, 5);
    EXPECT_EQ (processor.settings.loadedDrumKitName, "Fixture kit");
    // A pad name with markup characters, quotes and non-ASCII text must come back unescaped.
    EXPECT_EQ (padRecord (processor, 2).text, juce::String::fromUTF8 ("Hi-hat <open> & \"\xc3\xbc\""));
    EXPECT_TRUE (padRecord (processor, 1).customText);
    for (int pad = 0; pad < 4; ++pad)
        EXPECT_TRUE (padHasSound (processor, pad)) << pad;

    BatterixAudioProcessor expected;
    makeGoldenProcessor (expected);
    EXPECT_EQ (parameterValues (processor), parameterValues (expected));

    EXPECT_EQ (saveState (processor), golden) << "restored and saved again, byte for byte";
}

// The scripted dialogs record the thread a warning arrives on. NativeUserDialogs is called from a
// thread that is not the message thread.
TEST (PluginState, AWarningOffTheMessageThreadIsPassedToTheMessageThreadWithoutBlocking)
{
    ScriptedUserDialogs scripted;
    ScopedUserDialogs scoped (scripted);
    bool shownOnMessageThread = false;
    scripted.onWarning = [&] (const ScriptedUserDialogs::Warning&)
    {
        shownOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    };

    // What the plug-in uses: a host restoring on its own thread must not wait for the user.
    NativeUserDialogs native;
    juce::WaitableEvent returned;
    std::thread hostThread ([&] { native.showWarning ("Batterix - missing file!", "off the message thread"); returned.signal(); });
    // The call must return within 2 seconds while no message loop runs here, so it cannot be
    // waiting for the message thread.
    EXPECT_TRUE (returned.wait (2000));
    hostThread.join();
    // The warning has not been shown yet; it is still queued.
    EXPECT_TRUE (scripted.warnings.isEmpty()) << "not shown on the calling thread";

    // Running the message loop delivers it, and the callback has recorded that it ran on the
    // message thread.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return scripted.warnings.size() == 1; }));
    EXPECT_TRUE (shownOnMessageThread);
    EXPECT_EQ (scripted.warnings[0].title, "Batterix - missing file!");
    EXPECT_EQ (scripted.warnings[0].message, "off the message thread");
}

// Writes the frozen files in tests/fixtures from the current code. Run only on purpose:
//   unit_tests --gtest_also_run_disabled_tests --gtest_filter='*Regenerate*'
TEST (PluginStateFixtures, DISABLED_Regenerate)
{
    // Overwrites default-state.xml, golden-state.bin and golden-kit.bxkt. Afterwards the fixture
    // tests compare against the current output, so they pass by construction.
    const auto folder = fixtureFolder();
    folder.createDirectory();

    {
        BatterixAudioProcessor fresh;
        ASSERT_TRUE (folder.getChildFile ("default-state.xml").replaceWithText (stateText (saveState (fresh))));
    }

    BatterixAudioProcessor processor;
    makeGoldenProcessor (processor);
    const auto block = saveState (processor);
    ASSERT_TRUE (folder.getChildFile ("golden-state.bin").replaceWithData (block.getData(), block.getSize()));
    ASSERT_TRUE (processor.saveDrumKit (folder.getChildFile ("golden-kit.bxkt")));
}
