/*
 * Tests the preferences panel against a real processor and the settings file on disk. They cover
 * the two-way mapping between size-menu items and percentages, how the stored default size is
 * shown and written back, the layout and painting, the about text and the hover report. Each test
 * starts and ends with the settings file deleted, so a read made before any write finds no key.
 * makePanel builds the processor, the info label and the panel in order of dependence, and they
 * are always taken down in the reverse order.
 */
#include <gtest/gtest.h>

#include "GuiTestHelpers.h"
#include "editor/BatterixAudioProcessorEditor.h"
#include "editor/EditorSizes.h"
#include "editor/InfoLabelButton.h"
#include "editor/PreferencesComp.h"
#include "plugin/BatterixAudioProcessor.h"
#include "look/ALookAndFeel.h"
#include "support/TestSupport.h"

using testing_support::runMessageLoopFor;
using testing_support::runMessageLoopUntil;

namespace
{
    // A fresh Settings object is made only to ask where the file lives; nothing is loaded or saved
    // through it here.
    juce::File settingsFile()
    {
        Settings settings;
        return settings.getSettingsFile();
    }

    // What the settings file on disk holds for the key; -1 when it has no such key.
    int storedDefaultSize()
    {
        // Reads the file directly rather than through Settings, so a test sees what was really
        // written to disk and not a value held in memory.
        const auto xml = juce::XmlDocument::parse (settingsFile());
        if (xml == nullptr)
            return -1;
        // Each stored key is a VALUE element whose name attribute is the key and whose val
        // attribute is the value.
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "DefaultSize")
                return value->getIntAttribute ("val");
        return -1;
    }

    // Writes through a separate Settings object, so the panel made afterwards has to read the
    // value back from disk.
    void writeDefaultSize (int percent)
    {
        Settings settings;
        settings.defaultSize = percent;
        settings.saveSettings();
    }

    // The fixture keeps the look as a plain member and the processor, info label and panel behind
    // pointers, so one test can build and destroy several panels in turn.
    class PreferencesTest : public ::testing::Test
    {
    protected:
        // Deleting the file first means the defaults apply and storedDefaultSize() returns -1
        // until something is saved.
        void SetUp() override { settingsFile().deleteFile(); }
        // The panel refers to the processor's settings and to the info label, and the label refers
        // to the processor, so they are reset in that order.
        void TearDown() override
        {
            // The look is cleared before the panel goes, so no component is left pointing at it.
            if (panel != nullptr)
                panel->setLookAndFeel (nullptr);
            panel.reset();
            infoLabel.reset();
            processor.reset();
            settingsFile().deleteFile();
        }

        // The default 1196 × 456 is the panel size used by the layout and paint tests below.
        // Calling makePanel again replaces the processor and info label while the old panel still
        // refers to them, so a test that calls it more than once resets the panel first.
        PreferencesComp& makePanel (int width = 1196, int height = 456)
        {
            // A new processor each time makes the panel read its settings afresh.
            processor = std::make_unique<BatterixAudioProcessor>();
            infoLabel = std::make_unique<InfoLabelButton> (*processor, look);
            // The panel gets the processor's own settings, so a change of selection is written to
            // the same object that is then saved.
            panel = std::make_unique<PreferencesComp> (processor->settings, *infoLabel);
            // In the editor the panel draws with the editor's look, the process-wide default.
            panel->setLookAndFeel (&look);
            // The panel's children are placed by this setBounds call, and the layout tests check
            // them right after it.
            panel->setBounds (0, 0, width, height);
            return *panel;
        }

        // Declared first, the look outlives every component that draws with it.
        ALookAndFeel look;
        std::unique_ptr<BatterixAudioProcessor> processor;
        std::unique_ptr<InfoLabelButton> infoLabel;
        std::unique_ptr<PreferencesComp> panel;
    };
}

// Items 0 to 7 stand for 60 to 200 % in steps of 20, and any index outside that range falls back
// to 100 %.
TEST (PreferencesSizes, ItemIndexAndPercentageMapBothWays)
{
    // Indices -1, 8 and 1000 check both sides of the valid range.
    const std::pair<int, int> indexToPercent[] {
        { 0, 60 }, { 1, 80 }, { 2, 100 }, { 3, 120 }, { 4, 140 }, { 5, 160 }, { 6, 180 }, { 7, 200 },
        { -1, 100 }, { 8, 100 }, { 1000, 100 },
    };
    for (auto [index, percent] : indexToPercent)
        EXPECT_EQ (PreferencesComp::percentForItemIndex (index), percent) << index;

    // A percentage not on the list, such as 75, 0, 250, 59 or -60, maps to item 2, which is 100 %.
    const std::pair<int, int> percentToIndex[] {
        { 60, 0 }, { 80, 1 }, { 100, 2 }, { 120, 3 }, { 140, 4 }, { 160, 5 }, { 180, 6 }, { 200, 7 },
        { 75, 2 }, { 0, 2 }, { 250, 2 }, { 59, 2 }, { -60, 2 },
    };
    for (auto [percent, index] : percentToIndex)
        EXPECT_EQ (PreferencesComp::itemIndexForPercent (percent), index) << percent;
}

// When the panel opens it shows the stored default and writes it back once, after the fact. An
// unlisted value is shown and written as 100 %: for example, 75 is shown as item 2 and later saved
// as 100.
TEST_F (PreferencesTest, ShowsTheStoredDefaultAndWritesItBackOnceAfterOpening)
{
    // stored is what goes on disk beforehand, shownIndex is the item the box must show, and
    // written is what the file must hold once the write-back has run.
    struct Case { int stored, shownIndex, written; };
    // The cases cover a listed value, unlisted values below and above the range, and the lowest
    // item.
    for (const auto& c : { Case { 140, 4, 140 }, Case { 75, 2, 100 }, Case { 250, 2, 100 }, Case { 60, 0, 60 } })
    {
        SCOPED_TRACE (c.stored);
        // Each pass starts from a deleted file, so what one case wrote cannot leak into the next.
        settingsFile().deleteFile();
        writeDefaultSize (c.stored);
        // A guard that the helper really wrote the key, so the checks that follow test the panel
        // and not the write.
        ASSERT_EQ (storedDefaultSize(), c.stored);

        // makePanel replaces the processor, so the new panel reads the value just written.
        auto& p = makePanel();
        // The box holds one item per listed percentage, eight in all.
        ASSERT_EQ (p.getDefaultSizeBox().getNumItems(), 8);
        EXPECT_EQ (p.getDefaultSizeBox().getSelectedItemIndex(), c.shownIndex);
        EXPECT_EQ (p.getDefaultSizeBox().getText(), EditorSizes::itemText (EditorSizes::percents[(size_t) c.shownIndex]));

        // The selection's change message comes later, on the message thread.
        EXPECT_EQ (storedDefaultSize(), c.stored);
        // Waits up to 2000 ms of message loop for the asynchronous write-back. For the 75 case the
        // file must end up holding 100.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return storedDefaultSize() == c.written; }, 2000)) << storedDefaultSize();
        EXPECT_EQ ((int) processor->settings.defaultSize.getValue(), c.written);

        // Tears down in the same order as TearDown, so the next pass can build a new panel.
        panel->setLookAndFeel (nullptr);
        panel.reset();
        infoLabel.reset();
        processor.reset();
    }
}

// Choosing a size saves it at once through the settings, but the open editor keeps its size; only
// an editor created afterwards opens at the new default.
TEST_F (PreferencesTest, ChoosingASizeSavesItAtOnceButLeavesTheOpenEditorAlone)
{
    // A real editor contains the preferences panel, so this test uses the editor's own box rather
    // than makePanel.
    BatterixAudioProcessor owner;
    BatterixAudioProcessorEditor editor (owner);
    auto& box = editor.getPreferencesPanel().getDefaultSizeBox();
    // Lets the panel's asynchronous write-back run. SetUp deleted the file, so the 100 checked
    // next comes from that write-back.
    runMessageLoopFor (100);
    ASSERT_EQ (storedDefaultSize(), 100);

    // With sendNotificationSync the change handler runs inside this call, so the file is already
    // updated on the next line without running the message loop.
    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (storedDefaultSize(), 60) << "saved at once";
    EXPECT_EQ ((int) owner.settings.defaultSize.getValue(), 60);
    // 1200 is the editor's width at 100 %. It stays the same, and so does editorSizePercent.
    EXPECT_EQ (editor.getWidth(), 1200);
    EXPECT_EQ (owner.settings.editorSizePercent, 100);

    // A second processor reads the saved default of 60 %, so its editor opens at 720 × 300, which
    // is 60 % of 1200 × 500.
    BatterixAudioProcessor next;
    std::unique_ptr<juce::AudioProcessorEditor> nextEditor (next.createEditor());
    EXPECT_EQ (nextEditor->getWidth(), 720);
    EXPECT_EQ (nextEditor->getHeight(), 300);
    nextEditor.reset();

    // Another choice is saved at once too: item 6 is 180 %.
    box.setSelectedItemIndex (6, juce::sendNotificationSync);
    EXPECT_EQ (storedDefaultSize(), 180);
}

// The about text must equal the class's own string and a fixed literal, be multi-line and centred;
// the size label is right-aligned beside its box.
TEST_F (PreferencesTest, AboutTextCarriesVersionAddressAndRightsNotice)
{
    auto& p = makePanel();
    const auto text = p.getAboutText().getText();
    // The literal is read as UTF-8, so the escaped bytes in it count as text.
    EXPECT_EQ (text, PreferencesComp::aboutString());
    EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 ("v0.6.0.8071\n\nhttps://morvanelabs.example\n\n"
                                                            "VST Plug-In Technology by Steinberg\n\n"
                                                            "\xc2\xa9 2026 Morvane Labs. All rights reserved.")));
    EXPECT_TRUE (p.getAboutText().isMultiLine());
    EXPECT_EQ (p.getAboutText().getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (p.getDefaultSizeLabel().getText(), "default size:");
    EXPECT_EQ (p.getDefaultSizeLabel().getJustificationType(), juce::Justification::centredRight);
}

// The expected numbers fit a font of 3 % of the panel height (456 × 0.03 = 13.68) and a top strip
// of 10 %, truncated to 45. The about text fills the right half: 598 = 1196 / 2 wide and 456 − 45
// = 411 high.
TEST_F (PreferencesTest, LaysOutTheSizeBoxAndTheAboutTextInTheirHalves)
{
    auto& p = makePanel (1196, 456);
    EXPECT_FLOAT_EQ (p.getFontHeight(), 13.68f);
    EXPECT_FLOAT_EQ (p.getDefaultSizeLabel().getFont().getHeight(), 13.68f);
    EXPECT_EQ (p.getAboutText().getBounds(), juce::Rectangle<int> (598, 45, 598, 411));

    // Grid cells of 149.5 x 20.55 below the 45-pixel top strip.
    const auto label = p.getDefaultSizeLabel().getBounds();
    // 149.5 = 598 / 4 and 20.55 = 411 / 20; since bounds are whole pixels, the checks allow one
    // pixel either way.
    const auto box = p.getDefaultSizeBox().getBounds();
    EXPECT_EQ (label.getX(), 0);
    EXPECT_EQ (label.getY(), 45);
    EXPECT_NEAR (label.getWidth(), 149.5, 1.0);
    EXPECT_NEAR (label.getHeight(), 20.55, 1.0);
    EXPECT_NEAR (box.getX(), 149.5, 1.0);
    EXPECT_EQ (box.getY(), 45);
    EXPECT_NEAR (box.getWidth(), 149.5, 1.0);
    EXPECT_NEAR (box.getHeight(), 20.55, 1.0);

    // At 716 × 272 the same rules give 272 × 0.03 = 8.16, a strip of 27, and a right half of 358
    // wide and 245 high.
    p.setBounds (0, 0, 716, 272);
    EXPECT_FLOAT_EQ (p.getFontHeight(), 8.16f);
    EXPECT_EQ (p.getAboutText().getBounds(), juce::Rectangle<int> (358, 27, 358, 245));
}

// Paints into a snapshot and checks the fill colour at the corners, the divider at x = 598 between
// 10 % and 90 % of the height, and that the about text is drawn mostly towards the centre.
TEST_F (PreferencesTest, PaintsTranslucentBlackWithAThinDivider)
{
    auto& p = makePanel (1196, 456);
    const auto image = p.createComponentSnapshot (p.getLocalBounds());
    gui_test::saveSnapshot (image, "preferences-100");

    // The fill has alpha 0xe6 and the divider is opaque; the snapshot keeps the alpha, so colours
    // are compared as they are, not blended over anything.
    const juce::Colour fill (0xe6000000), divider (0xff555555);
    EXPECT_EQ (image.getPixelAt (5, 5), fill);
    EXPECT_EQ (image.getPixelAt (1190, 450), fill);
    // 10 % of 456 is 45.6, so row 46 is the first row inside the divider and row 44 the last one
    // above it.
    EXPECT_EQ (image.getPixelAt (598, 46), divider) << "from 10 % of the height";
    EXPECT_EQ (image.getPixelAt (598, 400), divider) << "to 90 %";
    EXPECT_EQ (image.getPixelAt (598, 44), fill);
    EXPECT_EQ (image.getPixelAt (598, 411), fill);
    // Columns 597 and 600 carry the fill, so the divider is no more than two pixels wide.
    EXPECT_EQ (image.getPixelAt (597, 200), fill);
    EXPECT_EQ (image.getPixelAt (600, 200), fill);

    // The about text is drawn, centred in the right half.
    const auto lit = [] (juce::Colour c) { return c.getBrightness() > 0.5f; };
    // The pixels that count as lit are those with brightness above 0.5.
    const auto inRight = gui_test::countPixels (image, { 600, 45, 596, 411 }, lit);
    EXPECT_GT (inRight, 200);
    // The 100-pixel band around x = 850, the middle of the right half, must hold more than a
    // quarter of the lit pixels, which a left-aligned text would fail.
    EXPECT_GT (gui_test::countPixels (image, { 850, 45, 100, 411 }, lit), inRight / 4) << "centred";
}

// Hovering over the size box reports the active pad in the info label, numbered from 1, with the
// function and value lines left empty.
TEST_F (PreferencesTest, HoveringTheSizeBoxShowsTheActivePad)
{
    auto& p = makePanel();
    // Set after the panel is built, so the report reads the index when the hover happens.
    processor->settings.activePadIndex = 6;
    auto& box = p.getDefaultSizeBox();
    // The event is sent straight to the box, so no real pointer or window is needed.
    box.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {},
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY, &box, &box, juce::Time::getCurrentTime(),
                                     { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 1, false));
    // activePadIndex 6 is reported as "PAD 7".
    EXPECT_EQ (infoLabel->getObjectLabel().getText(), "PAD 7");
    EXPECT_EQ (infoLabel->getFuncLabel().getText(), "");
    EXPECT_EQ (infoLabel->getValueLabel().getText(), "");
}
