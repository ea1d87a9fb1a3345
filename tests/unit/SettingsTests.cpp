/*
 * Tests the Settings object against a settings file in a given folder. A missing file gives
 * defaults and is written only when the object is destroyed. A stored size is clamped to 60–200
 * percent when used but saved back as read. Setting the active pad sends one asynchronous change
 * message, while setting the kit name sends none. Two instances share only the file, and a damaged
 * file is renamed aside. Each test builds its folder under a TempFolder, so nothing leaks between
 * cases.
 */
#include <gtest/gtest.h>

#include "state/Settings.h"
#include "support/TestSupport.h"

namespace
{
    // Both the tests and the Settings object must agree on this file name inside the folder; the
    // first test checks getSettingsFile against it.
    juce::File settingsFileIn (const juce::File& folder)
    {
        return folder.getChildFile ("Batterix lite.ini");
    }

    // Writes a minimal properties file holding a DefaultSize string and a fixed sample directory,
    // so a Settings built on the folder reads them at construction.
    void writeSettings (const juce::File& folder, const juce::String& defaultSize)
    {
        // replaceWithText needs the parent folder to exist first.
        folder.createDirectory();
        settingsFileIn (folder).replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                 "  <VALUE name=\"DefaultSize\" val=\"" + defaultSize + "\"/>\n"
                                                 "  <VALUE name=\"UserSampleDirectory\" val=\"/samples/kits\"/>\n"
                                                 "</PROPERTIES>\n");
    }
}

TEST (Settings, WithoutAFileStartsAtDefaultsAndWritesThemOnDestruction)
{
    testing_support::TempFolder temp;
    const auto folder = temp / "Morvane Labs";
    {
        // The inner scope ends the Settings lifetime before the file is parsed, since the file
        // appears only on destruction.
        Settings settings (folder.getFullPathName());
        EXPECT_EQ (settings.getSettingsFile(), settingsFileIn (folder));
        EXPECT_EQ (settings.editorSizePercent, 100);
        // The bounds follow the rule checked below, 12 by 5 pixels per percent: 100 gives 1200 by
        // 500.
        EXPECT_EQ (settings.editorBounds, (Settings::EditorBounds { 1200, 500 }));
        EXPECT_EQ (settings.activePadIndex, 0);
        EXPECT_EQ (settings.loadedDrumKitName, "new drumkit");
        EXPECT_EQ (settings.baseNote, 36);
        EXPECT_FALSE (settings.padsChanged.load());
        EXPECT_FALSE (settings.menuOpen.load());
        EXPECT_EQ (settings.lastDirectory, juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
        EXPECT_FALSE (settingsFileIn (folder).exists()) << "the constructor never writes";
    }

    auto xml = juce::parseXML (settingsFileIn (folder));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    auto* size = xml->getChildByAttribute ("name", "DefaultSize");
    auto* dir = xml->getChildByAttribute ("name", "UserSampleDirectory");
    ASSERT_NE (size, nullptr);
    ASSERT_NE (dir, nullptr);
    EXPECT_EQ (size->getStringAttribute ("val"), "100");
    // With no file, the sample directory defaults to the desktop, and that path is what gets
    // saved.
    EXPECT_EQ (dir->getStringAttribute ("val"), juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName());
}

TEST (Settings, SizeFromTheFileIsClampedWhenUsedButKeptAsRead)
{
    // Each case gives the stored text, the percent the editor uses, the bounds it yields, and the
    // value written back unchanged.
    struct Case { const char* stored; int expectedPercent; int width, height; int keptValue; };
    const Case cases[] = {
        { "250", 200, 2400, 1000, 250 },
        { "75", 75, 900, 375, 75 },
        { "not a number", 60, 720, 300, 0 },
        { "30", 60, 720, 300, 30 },
        { "175", 175, 2100, 875, 175 },
    };

    for (const auto& c : cases)
    {
        testing_support::TempFolder temp;
        const auto folder = temp / "Morvane Labs";
        writeSettings (folder, c.stored);
        {
            Settings settings (folder.getFullPathName());
            EXPECT_EQ (settings.editorSizePercent, c.expectedPercent) << c.stored;
            EXPECT_EQ (settings.editorBounds, (Settings::EditorBounds { c.width, c.height })) << c.stored;
            EXPECT_EQ ((int) settings.defaultSize.getValue(), c.keptValue) << c.stored;
            EXPECT_EQ (settings.userSampleDirectory.toString(), "/samples/kits");
        }

        auto xml = juce::parseXML (settingsFileIn (folder));
        ASSERT_NE (xml, nullptr);
        // The clamp never reaches the saved value: 250 is used as 200 but written back as 250.
        EXPECT_EQ (xml->getChildByAttribute ("name", "DefaultSize")->getIntAttribute ("val"), c.keptValue) << c.stored;
    }
}

TEST (Settings, SizeRuleForEveryMenuSize)
{
    struct Case { int percent, width, height; };
    // Every size from 60 to 200 maps to 12 by 5 pixels per percent, for example 125 to 1500 by
    // 625. Values outside the range are clamped first: 59 and -5 act as 60, and 1000 acts as 200.
    const Case cases[] = { { 60, 720, 300 }, { 70, 840, 350 }, { 80, 960, 400 }, { 90, 1080, 450 },
                           { 100, 1200, 500 }, { 125, 1500, 625 }, { 150, 1800, 750 }, { 200, 2400, 1000 },
                           { 59, 720, 300 }, { 1000, 2400, 1000 }, { -5, 720, 300 } };

    testing_support::TempFolder temp;
    Settings settings ((temp / "s").getFullPathName());
    for (const auto& c : cases)
    {
        const auto bounds = settings.setEditorSizePercent (c.percent);
        EXPECT_EQ (bounds, (Settings::EditorBounds { c.width, c.height })) << c.percent;
        EXPECT_EQ (settings.editorBounds, bounds);
        EXPECT_EQ (settings.editorSizePercent, juce::jlimit (60, 200, c.percent));
    }
}

TEST (Settings, ActivePadBroadcastsOneChangeAndKitNameNone)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    testing_support::TempFolder temp;
    Settings settings ((temp / "s").getFullPathName());
    Counter counter;
    settings.addChangeListener (&counter);

    settings.setActivePad (7);
    EXPECT_EQ (settings.activePadIndex, 7);
    // Change messages arrive asynchronously, so the count is read only after the message loop has
    // run.
    testing_support::runMessageLoopFor (50);
    EXPECT_EQ (counter.count, 1);

    settings.setLoadedDrumKitName ("Dusty");
    testing_support::runMessageLoopFor (50);
    EXPECT_EQ (settings.loadedDrumKitName, "Dusty");
    // The kit name changes without a broadcast, so the count stays at the one from setActivePad.
    EXPECT_EQ (counter.count, 1);

    settings.removeChangeListener (&counter);
}

TEST (Settings, TwoInstancesShareTheFileNotTheirRuntimeValues)
{
    testing_support::TempFolder temp;
    const auto folder = temp / "Morvane Labs";
    {
        Settings a (folder.getFullPathName());
        Settings b (folder.getFullPathName());
        a.setActivePad (3);
        a.setLoadedDrumKitName ("A kit");
        EXPECT_EQ (b.activePadIndex, 0);
        EXPECT_EQ (b.loadedDrumKitName, "new drumkit");
        b.defaultSize = 150;
    } // b is destroyed first and writes 150; then a writes its own 100: the last to save wins

    Settings c (folder.getFullPathName());
    // The 150 from b has been overwritten by a, which never changed its own default of 100.
    EXPECT_EQ ((int) c.defaultSize.getValue(), 100);
}

// A settings file JUCE's parser would read past or never return from is put aside
// unread, and the defaults apply; a good file stays where it is.
TEST (Settings, ADamagedFileIsPutAsideAndTheDefaultsApply)
{
    const std::string good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                             "  <VALUE name=\"DefaultSize\" val=\"150\"/>\n</PROPERTIES>\n";
    const struct
    {
        const char* what;
        std::string text;
        bool damaged;
    } cases[] {
        { "good", good, false },
        { "not UTF-8", "<?xml version=\"1.0\" encoding=\"UT\xff\xff\"?>\n<PROPERTIES>\n  <VALUE name=\"DefaultSize\" val=\"150\"/>\n</PROPERTIES>\n", true },
        { "a processing instruction in an element", "<PROPERTIES>a<?p?>b<VALUE name=\"DefaultSize\" val=\"150\"/></PROPERTIES>", true },
        { "cut short in a character", good + "\xe2\x82", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testing_support::TempFolder temp;
        const auto folder = temp / "Morvane Labs";
        folder.createDirectory();
        const auto file = settingsFileIn (folder);
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));

        Settings settings (folder.getFullPathName());
        // A damaged file leaves the default 100. The good file's 150 shows it was read.
        EXPECT_EQ (settings.editorSizePercent, c.damaged ? 100 : 150);
        EXPECT_EQ (folder.getChildFile ("Batterix lite.ini.unreadable").existsAsFile(), c.damaged);
    }
}
