#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "../engine/EngineSettings.h"

#include <atomic>

// Per-instance settings and the run-time values that processor and editor share.
// Reads the user's settings file on construction and writes it on destruction.
// Message thread unless said otherwise; the two flags may be touched from any thread.
class Settings final : public EngineSettings,
                       public juce::ChangeBroadcaster
{
public:
    static constexpr int minSizePercent = 60;
    static constexpr int maxSizePercent = 200;
    static constexpr int defaultSizePercent = 100;
    static constexpr int baseEditorWidth = 1200;
    static constexpr int baseEditorHeight = 500;

    static inline const juce::String defaultSizeKey { "DefaultSize" };
    static inline const juce::String userSampleDirectoryKey { "UserSampleDirectory" };
    static inline const juce::String settingsFolderName { "Morvane Labs" };
    static inline const juce::String initialKitName { "new drumkit" };

    struct EditorBounds
    {
        int width = 0, height = 0;
        bool operator== (const EditorBounds& other) const noexcept { return width == other.width && height == other.height; }
    };

    // folderName is where the settings file lives, as JUCE's properties options
    // take it; an absolute path puts the file in that folder instead (tests).
    explicit Settings (const juce::String& folderName = settingsFolderName);
    ~Settings() override;

    static int clampSizePercent (int percent) noexcept;
    static EditorBounds boundsForPercent (int percent) noexcept;

    EditorBounds setEditorSizePercent (int percent);
    void setActivePad (int padIndex);
    void setLoadedDrumKitName (const juce::String& name);
    void saveSettings();

    juce::File getSettingsFile();

    juce::File lastDirectory;
    std::atomic<bool> menuOpen { false };
    juce::Value defaultSize;
    juce::Value userSampleDirectory;
    juce::ApplicationProperties properties;
    EditorBounds editorBounds;
    int editorSizePercent = defaultSizePercent;
    int activePadIndex = 0;
    juce::String loadedDrumKitName { initialKitName };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Settings)
};
