/*
 * Tests the plugin editor window: the header and body layout and colours at each size step, the
 * size taken from the settings file or from restored state, the main menu's items and results, and
 * the preferences panel that the logo toggles. The fixture deletes the settings file before and
 * after each test. It owns the processor and the editor and destroys the editor first. open()
 * builds a new editor on the current processor, or on a new one if there is none. Tests that need
 * a real window run in a subclass that skips itself when no X display is set, and it finds open
 * popup menus by their runtime type name.
 */
#include <gtest/gtest.h>

#include "GuiTestHelpers.h"
#include "editor/BatterixAudioProcessorEditor.h"
#include "plugin/BatterixAudioProcessor.h"
#include "state/UserDialogs.h"
#include "support/TestSupport.h"
#include "tools/host/PluginHost.h"

#include <typeinfo>

using testing_support::runMessageLoopFor;
using testing_support::runMessageLoopUntil;

namespace
{
    // An X display counts as available only when the DISPLAY variable is not empty.
    bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

    // Settings files written by one test must not reach the next one in the same process.
    void removeSettingsFile()
    {
        // The file is deleted only after the Settings object that named it has been destroyed at
        // the end of the inner block.
        juce::File file;
        {
            Settings settings;
            file = settings.getSettingsFile();
        }
        file.deleteFile();
    }

    // Stores a user default size in the settings file, so the next processor created starts from
    // it.
    void writeDefaultSize (int percent)
    {
        Settings settings;
        settings.defaultSize = percent;
        settings.saveSettings();
    }

    class EditorWindowTest : public ::testing::Test
    {
    protected:
        void SetUp() override { removeSettingsFile(); }
        // The editor goes before the processor because it was built on a reference to that
        // processor.
        void TearDown() override
        {
            editor.reset();
            processor.reset();
            removeSettingsFile();
        }

        // Keeps any processor a test has already set up, so settings changed on it before opening
        // take effect. Only the editor is always new.
        BatterixAudioProcessorEditor& open()
        {
            if (processor == nullptr)
                processor = std::make_unique<BatterixAudioProcessor>();
            editor = std::make_unique<BatterixAudioProcessorEditor> (*processor);
            return *editor;
        }

        std::unique_ptr<BatterixAudioProcessor> processor;
        std::unique_ptr<BatterixAudioProcessorEditor> editor;
    };

    // Expected rectangles for one size step, in editor coordinates. body is shared by the editor
    // page and the preferences panel, and headerPanel is the dark panel drawn inside the header
    // area.
    struct HeaderCase
    {
        int percent;
        juce::Rectangle<int> editor, header, logo, info, menuButton, makerLogo, body, headerPanel;
    };

    juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }
}

//==============================================================================
TEST_F (EditorWindowTest, LaysOutTheHeaderAndBodyAtEachSize)
{
    // Header height scales with the percent: 24, 40 and 80. The body starts right under the
    // header. At 100 percent the header sits at y 2 with height 40, which puts the body at y 42,
    // and its height of 500 − 42 − 2 = 456 leaves a 2 pixel border.
    const HeaderCase cases[] {
        { 60, { 0, 0, 720, 300 }, { 2, 2, 716, 24 }, { 20, 8, 180, 12 }, { 227, 5, 270, 18 }, { 506, 2, 28, 24 },
          { 606, 5, 109, 18 }, { 2, 26, 716, 272 }, { 4, 2, 712, 24 } },
        { 100, { 0, 0, 1200, 500 }, { 2, 2, 1196, 40 }, { 32, 12, 300, 20 }, { 377, 7, 450, 30 }, { 842, 2, 48, 40 },
          { 1011, 7, 182, 30 }, { 2, 42, 1196, 456 }, { 5, 3, 1190, 38 } },
        { 200, { 0, 0, 2400, 1000 }, { 2, 2, 2396, 80 }, { 62, 22, 600, 40 }, { 752, 12, 900, 60 }, { 1682, 2, 96, 80 },
          { 2024, 12, 364, 60 }, { 2, 82, 2396, 916 }, { 9, 4, 2382, 76 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.percent);
        // Each round uses a fresh processor, so its size percent is set before the editor is built
        // from it.
        processor = std::make_unique<BatterixAudioProcessor>();
        processor->settings.setEditorSizePercent (c.percent);
        auto& e = open();

        EXPECT_EQ (e.getLocalBounds(), c.editor);
        EXPECT_EQ (e.getSizePercent(), c.percent);
        EXPECT_EQ (e.getHeaderArea(), c.header);
        EXPECT_EQ (e.getLogoButton().getBounds(), c.logo);
        EXPECT_EQ (e.getInfoLabel().getBounds(), c.info);
        EXPECT_EQ (e.getPreferencesButton().getBounds(), c.menuButton);
        EXPECT_EQ (e.getMakerLogo().getBounds(), c.makerLogo);
        EXPECT_EQ (e.getEditorPage().getBounds(), c.body);
        // The preferences panel covers the same area as the page but stays hidden until it is
        // opened.
        EXPECT_EQ (e.getPreferencesPanel().getBounds(), c.body);
        EXPECT_FALSE (e.getPreferencesPanel().isVisible());
        EXPECT_FALSE (e.isResizable());

        // The dark header panel: its edges, and the editor's background just outside them.
        const auto image = e.createComponentSnapshot (e.getLocalBounds());
        const auto& look = e.getLook();
        const auto p = c.headerPanel;
        const auto midY = p.getCentreY();
        // At 100 percent this is 842 + 48 + 8 = 898. That lies left of the maker logo at 1011, so
        // the sample hits only the dark panel.
        const auto gapX = e.getPreferencesButton().getRight() + 8; // between menu button and maker logo
        EXPECT_EQ (pixel (image, p.getX(), midY), look.darkGrey);
        EXPECT_EQ (pixel (image, p.getX() - 1, midY), look.backgroundGrey);
        EXPECT_EQ (pixel (image, p.getRight() - 1, midY), look.darkGrey);
        EXPECT_EQ (pixel (image, p.getRight(), midY), look.backgroundGrey);
        EXPECT_EQ (pixel (image, gapX, p.getY()), look.darkGrey);
        EXPECT_EQ (pixel (image, gapX, p.getY() - 1), look.backgroundGrey);
        EXPECT_EQ (pixel (image, gapX, p.getBottom() - 1), look.darkGrey);
        EXPECT_EQ (pixel (image, gapX, p.getBottom()), look.backgroundGrey);

        gui_test::saveSnapshot (image, "editor-" + juce::String (c.percent));
        // Reset here because the next round replaces the processor, which this editor still refers
        // to.
        editor.reset();
    }
}

TEST_F (EditorWindowTest, HeaderLogosAndMenuIconAreDrawnInTheirColours)
{
    auto& e = open();
    const auto image = e.createComponentSnapshot (e.getLocalBounds());
    const auto& look = e.getLook();

    // Counts only pixels exactly equal to the colour inside an area of the full-editor snapshot.
    // Anti-aliased edges do not count, hence the loose lower bounds.
    const auto countIn = [&] (juce::Rectangle<int> area, juce::Colour colour) {
        return gui_test::countPixels (image, area, [&] (juce::Colour c) { return c == colour; });
    };

    EXPECT_GT (countIn (e.getLogoButton().getBounds(), look.accent), 100) << "product logo in the accent colour";
    // Any white here would be part of the white-drawn artwork left unrecoloured.
    EXPECT_EQ (countIn (e.getLogoButton().getBounds(), juce::Colours::white), 0);
    EXPECT_GT (countIn (e.getPreferencesButton().getBounds(), look.lightGrey), 20) << "menu icon in light grey";
    EXPECT_EQ (countIn (e.getPreferencesButton().getBounds(), juce::Colours::white), 0);

    // The maker's logo keeps its own greys and fits its piece of the header, centred.
    const auto maker = e.getMakerLogo().getBounds();
    // Anything other than the header's dark grey inside the maker's area counts as logo.
    EXPECT_GT (gui_test::countPixels (image, maker, [&] (juce::Colour c) { return c != look.darkGrey; }), 100);
    const auto* drawable = e.getMakerLogo().getDrawable();
    ASSERT_NE (drawable, nullptr);
    // The drawable's bounds after its placement transform are in the maker logo component's own
    // coordinates. That is why the centre is compared with half the component's width.
    const auto fitted = drawable->getDrawableBounds().transformedBy (drawable->getTransform());
    EXPECT_NEAR (fitted.getCentreX(), maker.getWidth() / 2.0f, 1.0f);
    EXPECT_NEAR (fitted.getHeight(), (float) maker.getHeight(), 1.0f) << "182 x 30 is wider than 600:160, so height fits";
}

TEST_F (EditorWindowTest, OpensAtTheSizeOfItsSettings)
{
    struct Case { int defaultSize, width, height; };
    // A default of 0 means no settings file is written, which gives 100 percent. The values 10 and
    // 250 are clamped to the limits of 60 and 200. The value 75 is kept even though no menu item
    // has it, giving 1200 × 0.75 = 900 by 375.
    for (const auto& c : { Case { 0, 1200, 500 }, Case { 60, 720, 300 }, Case { 250, 2400, 1000 }, Case { 75, 900, 375 },
                           Case { 10, 720, 300 } })
    {
        SCOPED_TRACE (c.defaultSize);
        removeSettingsFile();
        if (c.defaultSize != 0)
            writeDefaultSize (c.defaultSize);

        processor = std::make_unique<BatterixAudioProcessor>();
        auto& e = open();
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        EXPECT_EQ (processor->settings.editorSizePercent, Settings::clampSizePercent (c.defaultSize == 0 ? 100 : c.defaultSize));
        // editorBounds records the size the editor actually opened at.
        EXPECT_EQ (processor->settings.editorBounds, (Settings::EditorBounds { c.width, c.height }));
        editor.reset();
        processor.reset();
    }
}

TEST_F (EditorWindowTest, AnOutOfRangeSizeFromARestoredStateIsClampedWhenTheEditorOpens)
{
    processor = std::make_unique<BatterixAudioProcessor>();
    processor->settings.editorSizePercent = 450; // as an old state could leave it
    auto& e = open();
    // 450 is clamped to the upper limit of 200, and the clamped value is written back into the
    // settings.
    EXPECT_EQ (e.getSizePercent(), 200);
    EXPECT_EQ (e.getWidth(), 2400);
    EXPECT_EQ (processor->settings.editorSizePercent, 200);
}

//==============================================================================
TEST_F (EditorWindowTest, MainMenuHasTheKitCommandsAndTheSizesWithTheCurrentOneTicked)
{
    processor = std::make_unique<BatterixAudioProcessor>();
    // 120 percent is the fourth size item, so only index 3 of the submenu should be ticked.
    processor->settings.setEditorSizePercent (120);
    auto& e = open();
    auto menu = e.createMainMenu();

    struct Item { int id; juce::String text; bool separator, ticked, enabled, hasSubMenu; };
    // Flattens a menu's top-level items into plain fields. Submenus are only noted, not entered.
    const auto itemsOf = [] (const juce::PopupMenu& m) {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({ item.itemID, item.text, item.isSeparator, item.isTicked, item.isEnabled, item.subMenu != nullptr });
        }
        return items;
    };

    const auto items = itemsOf (menu);
    // Four kit commands, a separator and the Size submenu.
    ASSERT_EQ (items.size(), 6u);
    const std::pair<int, const char*> kitItems[] { { 1, "New DrumKit" }, { 2, "Load DrumKit" }, { 3, "Save DrumKit" },
                                                   { 4, "Save DrumKit with Samples..." } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (items[i].id, kitItems[i].first);
        EXPECT_EQ (items[i].text, kitItems[i].second);
        EXPECT_TRUE (items[i].enabled);
        EXPECT_FALSE (items[i].ticked);
    }
    EXPECT_TRUE (items[4].separator);
    EXPECT_EQ (items[5].text, "Size");
    ASSERT_TRUE (items[5].hasSubMenu);

    // Steps the iterator to the sixth item, the Size entry, to reach its submenu.
    juce::PopupMenu::MenuItemIterator it (menu);
    for (int i = 0; i < 6; ++i)
        it.next();
    const auto sizes = itemsOf (*it.getItem().subMenu);
    ASSERT_EQ (sizes.size(), 8u);
    const char* texts[] { "60%", "80%", "100%", "120%", "140%", "160%", "180%", "200%" };
    for (size_t i = 0; i < 8; ++i)
    {
        // Size item ids run from 100 for 60 percent to 107 for 200 percent, in steps of 20
        // percent.
        EXPECT_EQ (sizes[i].id, 100 + (int) i);
        EXPECT_EQ (sizes[i].text, texts[i]);
        EXPECT_TRUE (sizes[i].enabled);
        EXPECT_EQ (sizes[i].ticked, i == 3) << texts[i];
    }
}

TEST_F (EditorWindowTest, SizeItemsResizeAtOnceAndAreRememberedByTheInstanceOnly)
{
    // The user default is written as 100 so that, after the size items are used, it can be shown
    // unchanged.
    writeDefaultSize (100);
    const auto settingsFile = Settings().getSettingsFile();
    processor = std::make_unique<BatterixAudioProcessor>();
    auto& e = open();
    runMessageLoopFor (100); // the preferences panel writes its shown size back once

    // Every size item is chosen once, starting and ending with 104, so the instance ends at 140
    // percent. Sizes are 1200 by 500 scaled, so 140 percent gives 1680 by 700.
    const struct { int result, percent, width, height; } cases[] {
        { 104, 140, 1680, 700 }, { 100, 60, 720, 300 }, { 107, 200, 2400, 1000 }, { 101, 80, 960, 400 },
        { 103, 120, 1440, 600 }, { 105, 160, 1920, 800 }, { 106, 180, 2160, 900 }, { 102, 100, 1200, 500 },
        { 104, 140, 1680, 700 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        BatterixAudioProcessorEditor::mainMenuResult (c.result, &e);
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        EXPECT_EQ (e.getSizePercent(), c.percent);
        EXPECT_EQ (processor->settings.editorSizePercent, c.percent);
        EXPECT_EQ (processor->settings.editorBounds, (Settings::EditorBounds { c.width, c.height }));
        // c.width − 4 is the body width, with a 2 pixel border on each side: 1196 at 100 percent.
        EXPECT_EQ (e.getEditorPage().getWidth(), c.width - 4) << "laid out again at the new size";
    }

    // Ticked next time, saved with the state, not the user's default.
    const auto menu = e.createMainMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    // Skips items until the first one that has a submenu, which is the Size entry.
    while (it.next() && it.getItem().subMenu == nullptr) {}
    for (juce::PopupMenu::MenuItemIterator sizes (*it.getItem().subMenu); sizes.next();)
        EXPECT_EQ (sizes.getItem().isTicked, sizes.getItem().itemID == 104);

    // Both the in-memory default and the file still hold 100, because the size items change only
    // this instance.
    EXPECT_EQ ((int) processor->settings.defaultSize.getValue(), 100);
    juce::PropertiesFile::Options options;
    EXPECT_EQ (juce::PropertiesFile (settingsFile, options).getIntValue ("DefaultSize"), 100);

    juce::MemoryBlock state;
    // The state saved now carries the 140 percent size over to another processor.
    processor->getStateInformation (state);

    editor.reset();
    // Reuses the same processor, whose settings kept 140 percent.
    auto& next = open();
    EXPECT_EQ (next.getWidth(), 1680);
    EXPECT_EQ (next.getHeight(), 700);
    editor.reset();

    // A separate processor restored from the saved state also opens 1680 wide.
    BatterixAudioProcessor other;
    other.setStateInformation (state.getData(), (int) state.getSize());
    std::unique_ptr<juce::AudioProcessorEditor> restored (other.createEditor());
    EXPECT_EQ (restored->getWidth(), 1680);
}

TEST_F (EditorWindowTest, OtherMenuResultsChangeNothing)
{
    auto& e = open();
    // A known kit name and scripted dialogs make a kit action visible, either as a changed name or
    // as a recorded chooser request.
    processor->settings.setLoadedDrumKitName ("my kit");
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);

    // 0, and values just outside 1 to 4 and 100 to 107, match no command.
    for (int result : { 0, 5, 99, 108, -1, 1000 })
    {
        BatterixAudioProcessorEditor::mainMenuResult (result, &e);
        EXPECT_EQ (e.getWidth(), 1200) << result;
        EXPECT_EQ (processor->settings.loadedDrumKitName, "my kit") << result;
    }
    EXPECT_TRUE (dialogs.chooserRequests.isEmpty());

    // A menu that closes after its editor has gone.
    BatterixAudioProcessorEditor::mainMenuResult (104, nullptr);
    // With a null editor, both a size result and a kit result are ignored, and no chooser is
    // requested.
    BatterixAudioProcessorEditor::mainMenuResult (2, nullptr);
    EXPECT_TRUE (dialogs.chooserRequests.isEmpty());
}

TEST_F (EditorWindowTest, ProductLogoTogglesThePreferencesPanelOverTheBody)
{
    auto& e = open();
    auto& panel = e.getPreferencesPanel();
    ASSERT_FALSE (panel.isVisible());

    // The panel may show only after the message loop runs, so its visibility is polled for up to 2
    // seconds.
    e.getLogoButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel.isVisible(); }, 2000));
    EXPECT_EQ (panel.getBounds(), e.getEditorPage().getBounds());
    EXPECT_EQ (e.getIndexOfChildComponent (&panel), e.getNumChildComponents() - 1) << "lies over the page";

    // The page shows faintly through the panel.
    const auto image = e.createComponentSnapshot (e.getLocalBounds());
    // Adding the body's top-left, (2, 42) at 100 percent, turns page coordinates into editor
    // coordinates. Moving 2 right and 200 down then lands inside the pads panel, on plain panel
    // grey under the preferences panel.
    const auto behindPads = e.getEditorPage().getPadsPanelBounds().translated (2, 42).getTopLeft() + juce::Point<int> (2, 200);
    const auto seen = image.getPixelAt (behindPads.x, behindPads.y);
    // Panel grey with a mostly opaque black laid over it, compared within a tolerance of 2.
    const auto expected = e.getLook().panelGrey.overlaidWith (juce::Colour (0xe6000000));
    EXPECT_TRUE (gui_test::sameColour (seen, expected, 2)) << gui_test::describe (seen);
    gui_test::saveSnapshot (image, "editor-preferences-100");

    e.getLogoButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! panel.isVisible(); }, 2000));
}

//==============================================================================
// Everything that needs the desktop: a real window, real popup menus, the pointer.
class EditorOnScreenTest : public EditorWindowTest
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs an X server (the test command runs under xvfb-run)";
        PluginHost::ignoreXErrors();
        EditorWindowTest::SetUp();
    }

    BatterixAudioProcessorEditor& openOnScreen()
    {
        auto& e = open();
        // Away from where other tests put their windows on the shared virtual screen.
        e.setTopLeftPosition (1350, 650);
        // A window of its own with a title bar, so the editor can take focus.
        e.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        e.setVisible (true);

        // Menus close at once in a process that has no window in focus.
        e.toFront (true);
        // Waits for the process to come to the foreground, then lets 100 ms more of events settle.
        EXPECT_TRUE (runMessageLoopUntil ([] { return juce::Process::isForegroundProcess(); }, 2000));
        runMessageLoopFor (100);
        return e;
    }

    static bool isMenuWindow (const juce::Component& c)
    {
        // Popup menu windows are recognised by "MenuWindow" in their runtime type name, which
        // depends on how the implementation names its types.
        return std::string (typeid (c).name()).find ("MenuWindow") != std::string::npos;
    }

    // Menu windows open as windows of their own or inside an editor.
    static int openMenus()
    {
        int count = 0;
        auto& desktop = juce::Desktop::getInstance();
        // Counts visible menu windows among the desktop windows and their direct children.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* window = desktop.getComponent (i);
            if (window == nullptr)
                continue;
            if (isMenuWindow (*window) && window->isVisible())
                ++count;
            for (auto* child : window->getChildren())
                if (isMenuWindow (*child) && child->isVisible())
                    ++count;
        }
        return count;
    }
};

// One test, so that no other test of ours moves the shared pointer meanwhile.
TEST_F (EditorOnScreenTest, MainMenuOpensInsideTheEditorAndClosesOnceThePointerLeaves)
{
    auto& e = openOnScreen();
    const auto inside = e.getScreenBounds().getCentre();
    // Puts the pointer at the editor's centre and waits until the desktop reports it there.
    juce::Desktop::setMousePosition (inside);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return juce::Desktop::getMousePosition() == inside; }, 2000));

    // Opening the menu hides the preferences.
    e.getPreferencesPanel().setVisible (true);
    e.showMainMenu();
    EXPECT_FALSE (e.getPreferencesPanel().isVisible());
    // The menuOpen flag is raised as soon as the menu is shown.
    EXPECT_TRUE (processor->settings.menuOpen.load());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return openMenus() == 1; }, 2000));

    // Inside the editor, below its menu button.
    juce::Component* menuWindow = nullptr;
    for (auto* c : e.getChildren())
        if (isMenuWindow (*c))
            menuWindow = c;
    ASSERT_NE (menuWindow, nullptr) << "the menu is a child of the editor, not a window of its own";
    EXPECT_FALSE (menuWindow->isOnDesktop());
    // The menu's top is at or below the menu button's bottom, allowing a 1 pixel overlap.
    EXPECT_GE (menuWindow->getY(), e.getPreferencesButton().getBottom() - 1);

    // The pointer still inside: the menu stays.
    runMessageLoopFor (300);
    EXPECT_EQ (openMenus(), 1);
    EXPECT_TRUE (processor->settings.menuOpen.load());

    // The right edge belongs to the outside.
    juce::Desktop::setMousePosition ({ e.getScreenBounds().getRight(), e.getScreenBounds().getCentreY() });
    // The time from leaving until no menu is left is printed for information only. The check
    // bounds it only by the 2 second wait.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return openMenus() == 0; }, 2000));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_FALSE (processor->settings.menuOpen.load()) << "cleared by the editor's timer";
    std::cout << "menu closed " << elapsed << " ms after the pointer left\n";

    // The menu's callback came with no choice: nothing changed.
    runMessageLoopFor (50);
    // Still 1200 wide: a menu closed without a choice changes no size.
    EXPECT_EQ (e.getWidth(), 1200);

    // Closing the editor with its menu open takes the menu, which draws with the
    // editor's look, along.
    juce::Desktop::setMousePosition (inside);
    e.showMainMenu();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return openMenus() == 1; }, 2000));
    // Destroying the editor must leave no menu window at once, without running the message loop.
    editor.reset();
    EXPECT_EQ (openMenus(), 0);
    runMessageLoopFor (200); // the menu's callback finds no editor
}
