#pragma once

// Layer editor/: the editor window, its page, preferences, info label. Top of the GUI.

#include "EditorPage.h"
#include "InfoLabelButton.h"
#include "../pads/InfoText.h"
#include "MorvaneLabsLogo.h"
#include "PreferencesComp.h"
#include "../look/ALookAndFeel.h"
#include "../look/PopupMenuLook.h"
#include "../state/Settings.h"

#include <juce_audio_processors/juce_audio_processors.h>

class BatterixAudioProcessor;
class Settings;

// The plug-in's window: a header (product logo, info label, main-menu button,
// maker's logo) over the editor page, with the preferences panel lying over the
// page when the product logo is clicked. Its size is one of eight steps chosen in
// the main menu. Message thread only.
class BatterixAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                           public juce::Timer
{
public:
    // Result ids of the main menu; 0 is a menu closed without a choice.
    enum MainMenuItem
    {
        newKitItem = 1,
        loadKitItem = 2,
        saveKitItem = 3,
        saveKitWithSamplesItem = 4,
        firstSizeItem = 100 // to 107, one per size, smallest first
    };

    static constexpr int menuCheckIntervalMs = 100;

    static inline const juce::String newKitName { "new drum kit" };
    static inline const juce::String kitFilePatterns { "*.bxkt" };
    // Kits of ours and from elsewhere; an audio file stands for its folder.
    static inline const juce::String loadKitFilePatterns { "*.bxkt;*.xml;*.h2drumkit;*.sfz;*.wav;*.aif;*.aiff;*.flac;*.ogg;*.mp3" };
    static inline const juce::String kitNotLoadedTitle { "Batterix - drum kit not loaded" };
    static inline const juce::String kitImportedTitle { "Batterix - drum kit imported" };
    static inline const juce::String loadKitTitle { "Load Drum Kit" };
    static inline const juce::String saveKitTitle { "Save Drum Kit" };
    static inline const juce::String saveKitWithSamplesTitle { "Save Drum Kit with Samples" };
    static inline const juce::String loadingKitText { "Loading DrumKit..." };
    static inline const juce::String savingKitText { "Saving DrumKit..." };

    explicit BatterixAudioProcessorEditor (BatterixAudioProcessor& processor);
    ~BatterixAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Closes every open menu once the pointer has left the editor after a menu opened;
    // once the editor is on screen, shows the warnings that found no display before.
    void timerCallback() override;

    // The main menu: kit commands and the "Size" sub-menu with the current size ticked.
    juce::PopupMenu createMainMenu();

    // Opens the main menu under the menu button, inside the editor.
    void showMainMenu();

    // Applies a main-menu result; does nothing when the editor has gone meanwhile.
    static void mainMenuResult (int result, BatterixAudioProcessorEditor* editor);

    // Clamps to 60..200, stores the size in the settings and resizes the window at once.
    void setSizePercent (int percent);

    int getSizePercent() const noexcept { return sizePercent; }
    juce::Rectangle<int> getHeaderArea() const noexcept { return headerArea; }
    ALookAndFeel& getLook() noexcept { return look; }
    juce::DrawableButton& getLogoButton() noexcept { return logoButton; }
    juce::DrawableButton& getPreferencesButton() noexcept { return preferencesButton; }
    InfoLabelButton& getInfoLabel() noexcept { return infoLabel; }
    const InfoText& getInfoText() const noexcept { return infoText; }
    MorvaneLabsLogo& getMakerLogo() noexcept { return makerLogo; }
    EditorPage& getEditorPage() noexcept { return editorPage; }
    PreferencesComp& getPreferencesPanel() noexcept { return preferencesPanel; }

private:
    void newKit();
    void loadKit();
    void saveKit();
    void saveKitWithSamples();
    void saveKitAs (const juce::String& title, const std::function<bool (const juce::File&)>& save);

    // The processor's held warnings in one box; they are then no longer held.
    void showHeldWarnings();

    // The base's processor, with its own type: the editor reaches the instrument's members.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow-field")
    BatterixAudioProcessor& processor;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    Settings* settings;
    ALookAndFeel look;
    PopupMenuLook popupMenuLook;
    juce::Rectangle<int> headerArea;
    juce::DrawableButton logoButton { "Batterix Logo", juce::DrawableButton::ImageFitted };
    juce::DrawableButton preferencesButton { "Preferences Button", juce::DrawableButton::ImageFitted };
    InfoLabelButton infoLabel;
    InfoText infoText;
    MorvaneLabsLogo makerLogo;
    EditorPage editorPage;
    PreferencesComp preferencesPanel;
    int sizePercent = Settings::defaultSizePercent;

    // Our main menu draws with popupMenuLook, which goes with the editor.
    bool mainMenuShowing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatterixAudioProcessorEditor)
};
