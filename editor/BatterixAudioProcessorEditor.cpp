/*
 * Builds the plug-in window and turns its main-menu choices into kit and size commands on the
 * processor and the settings. The constructor lays out the child components, takes the editor's
 * size from the settings and starts a 100 ms timer. The timer shows warnings the processor held
 * back and closes the main menu once the pointer has left the editor. Menu choices come back
 * asynchronously through mainMenuResult, which dispatches to the kit commands or setSizePercent.
 * Each editor's look becomes the process-wide default while it is open, tracked by a process-wide
 * list of open looks.
 */
#include "BatterixAudioProcessorEditor.h"

#include "EditorSizes.h"
#include "../plugin/BatterixAudioProcessor.h"
#include "../state/KitImport.h"
#include "../state/UserDialogs.h"

#include <BinaryData.h>

namespace
{
    // Proportions of the editor's own size.
    constexpr int outerMargin = 2;
    // The unit is one hundredth of the editor's height; the insets marked "in units" are multiples
    // of it, so at 500 px high one unit is 5 px.
    constexpr float unitOfHeight = 0.01f;
    constexpr float headerOfHeight = 0.08f;
    constexpr float logoPieceOfWidth = 0.3f;
    constexpr float logoInsetX = 6.0f, logoInsetY = 2.0f; // in units
    constexpr float infoPieceOfWidth = 0.4f;
    constexpr float infoInsetX = 3.0f;                    // in units
    constexpr float menuButtonOfWidth = 0.04f;
    constexpr float makerPieceOfWidth = 0.16f;
    constexpr float headerPanelInsetX = 0.007f;
    constexpr double headerPanelInsetY = 0.002;
    constexpr float headerPanelCorner = 5.0f;

    // Loads SVG data and recolours its white parts. It returns nullptr if the data cannot be
    // parsed, and callers then leave their button without images.
    std::unique_ptr<juce::Drawable> makeRecolouredDrawable (const char* data, int size, juce::Colour newWhite)
    {
        auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);
        if (drawable != nullptr)
            drawable->replaceColour (juce::Colours::white, newWhite);
        return drawable;
    }

    //==============================================================================
    // Every open editor makes its look the process-wide default, and the default must
    // never be a look that has gone: when an editor closes, the default passes to the
    // most recently opened editor still open, and after the last one back to what it
    // was before the first. Message thread only.
    struct EditorLooks
    {
        // Looks of the open editors in the order they opened; the last one is the newest.
        juce::Array<juce::LookAndFeel*> open;
        // A weak reference, so a default that was deleted meanwhile reads back as nullptr instead
        // of dangling.
        juce::WeakReference<juce::LookAndFeel> defaultBefore;
    };

    // A function-local static, built on first use and shared by every editor in the process.
    EditorLooks& editorLooks()
    {
        static EditorLooks looks;
        return looks;
    }

    // The earlier default is saved only when the first editor opens; later editors would only see
    // a look from the list.
    void editorLookOpened (juce::LookAndFeel& look)
    {
        auto& looks = editorLooks();
        if (looks.open.isEmpty())
            looks.defaultBefore = &juce::LookAndFeel::getDefaultLookAndFeel();

        looks.open.add (&look);
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
    }

    // Must run before the look is destroyed, or the default would point at a dead object.
    void editorLookClosing (juce::LookAndFeel& look)
    {
        auto& looks = editorLooks();
        // The look leaves the list before the check, so the fallback below can never pick the look
        // that is going.
        looks.open.removeFirstMatchingValue (&look);

        // Someone else's default stays as it is.
        if (&juce::LookAndFeel::getDefaultLookAndFeel() != &look)
            return;

        // With editors still open, the newest remaining look takes over; otherwise the saved one
        // is restored, which is nullptr if it has gone.
        juce::LookAndFeel::setDefaultLookAndFeel (looks.open.isEmpty() ? looks.defaultBefore.get() : looks.open.getLast());
    }
}

// Members are built in their declaration order, not this list's order: look and infoLabel exist
// before editorPage and preferencesPanel receive them.
BatterixAudioProcessorEditor::BatterixAudioProcessorEditor (BatterixAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      settings (&p.settings),
      popupMenuLook (&p.settings),
      infoLabel (p, look),
      editorPage (p, look, infoLabel),
      preferencesPanel (p.settings, infoLabel)
{
    // Registered before any child is added, so children created from here on find this look as the
    // default.
    editorLookOpened (look);

    addAndMakeVisible (makerLogo);
    addAndMakeVisible (infoLabel);

    addAndMakeVisible (logoButton);
    // The logo is drawn in the accent colour and the menu icon in light grey. setImages takes its
    // own copy, so the temporary drawable can go at the end of the if.
    if (auto logo = makeRecolouredDrawable (BinaryData::batterixRavuLogo_svg, BinaryData::batterixRavuLogo_svgSize, look.accent))
        logoButton.setImages (logo.get());
    // The product logo toggles the preferences panel; the panel starts hidden because it is added
    // with addChildComponent.
    logoButton.onClick = [this] { preferencesPanel.setVisible (! preferencesPanel.isVisible()); };

    addAndMakeVisible (preferencesButton);
    if (auto icon = makeRecolouredDrawable (BinaryData::menuicon_svg, BinaryData::menuicon_svgSize, look.lightGrey))
        preferencesButton.setImages (icon.get());
    preferencesButton.onClick = [this] { showMainMenu(); };

    addAndMakeVisible (editorPage);
    addChildComponent (preferencesPanel);

    // A stored size outside the range is clamped before it is written back, so the settings and
    // the window always agree.
    sizePercent = Settings::clampSizePercent (settings->editorSizePercent);
    const auto bounds = settings->setEditorSizePercent (sizePercent);
    setSize (bounds.width, bounds.height);

    // This one timer serves both timerCallback duties: warnings waiting for a display and the menu
    // watch.
    startTimer (menuCheckIntervalMs);
}

BatterixAudioProcessorEditor::~BatterixAudioProcessorEditor()
{
    // Stopping the timer first keeps timerCallback from running while members are being torn down.
    stopTimer();

    // An open main menu draws with popupMenuLook, a member about to be destroyed, so it is closed
    // first.
    if (mainMenuShowing)
        juce::PopupMenu::dismissAllActiveMenus();

    editorLookClosing (look);
}

void BatterixAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto h = getHeight();

    g.fillAll (look.backgroundGrey);

    // Both insets are fractions of the height; at 500 px high, (int) 3.5 and (int) 1.0 reduce the
    // header by 3 px on each side and 1 px on the top and bottom.
    const auto panel = headerArea.reduced ((int) ((float) h * headerPanelInsetX), (int) ((double) h * headerPanelInsetY));
    g.setColour (look.darkGrey);
    g.fillRoundedRectangle (panel.toFloat(), headerPanelCorner);
}

void BatterixAudioProcessorEditor::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto unit = h * unitOfHeight;
    const auto wholeUnit = (int) unit;

    // Worked at 1200 x 500: the header is 40 px high, the logo gets 360 px inset by 30 x 10, the
    // info label 480 px inset by 15 x 5, and the menu button 48 px. The maker's logo takes 192 px
    // from the right end, inset by 5.
    auto area = getLocalBounds().reduced (outerMargin, outerMargin);
    auto header = area.removeFromTop ((int) (h * headerOfHeight));
    headerArea = header;

    logoButton.setBounds (header.removeFromLeft ((int) (w * logoPieceOfWidth))
                              .reduced ((int) (unit * logoInsetX), (int) (unit * logoInsetY)));
    infoLabel.setBounds (header.removeFromLeft ((int) (w * infoPieceOfWidth)).reduced ((int) (unit * infoInsetX), wholeUnit));
    preferencesButton.setBounds (header.removeFromLeft ((int) (w * menuButtonOfWidth)));
    makerLogo.setBounds (header.removeFromRight ((int) (w * makerPieceOfWidth)).reduced (wholeUnit, wholeUnit));

    editorPage.setBounds (area);
    // The preferences panel covers exactly the page area, so while it is visible it hides the
    // page.
    preferencesPanel.setBounds (area);

    // The settings always describe the open editor.
    sizePercent = Settings::clampSizePercent (sizePercent);
    // This also runs when the host resizes the window; the size percent stays the same and the
    // settings are brought back in line with it.
    settings->setEditorSizePercent (sizePercent);
}

void BatterixAudioProcessorEditor::timerCallback()
{
    // On screen means on a display: the box can be shown now.
    if (isShowing())
        showHeldWarnings();

    // menuOpen is raised by showMainMenu; while it is down, the pointer is not checked.
    if (! settings->menuOpen)
        return;

    // The pointer is polled every 100 ms; while it is inside the editor's screen rectangle, the
    // menu stays open.
    if (getScreenBounds().contains (juce::Desktop::getMousePosition()))
        return;

    // The flag is cleared first so later ticks stop checking; dismissAllActiveMenus closes every
    // open popup menu, not only ours.
    settings->menuOpen = false;
    juce::PopupMenu::dismissAllActiveMenus();
}

juce::PopupMenu BatterixAudioProcessorEditor::createMainMenu()
{
    juce::PopupMenu sizeMenu;
    for (int i = 0; i < EditorSizes::numSizes; ++i)
    {
        const auto percent = EditorSizes::percents[(size_t) i];
        // Item ids run from firstSizeItem upwards in the order of EditorSizes::percents; the tick
        // marks the entry equal to the current size percent.
        sizeMenu.addItem (firstSizeItem + i, EditorSizes::itemText (percent), true, percent == sizePercent);
    }

    juce::PopupMenu menu;
    // The menu is drawn with popupMenuLook, not the editor's default look.
    menu.setLookAndFeel (&popupMenuLook);
    menu.addItem (newKitItem, "New DrumKit");
    menu.addItem (loadKitItem, "Load DrumKit");
    menu.addItem (saveKitItem, "Save DrumKit");
    menu.addItem (saveKitWithSamplesItem, "Save DrumKit with Samples...");
    menu.addSeparator();
    menu.addSubMenu ("Size", sizeMenu);
    return menu;
}

void BatterixAudioProcessorEditor::showMainMenu()
{
    // The panel is hidden first, so the menu never opens over it.
    if (preferencesPanel.isVisible())
        preferencesPanel.setVisible (false);

    auto menu = createMainMenu();
    // menuOpen is set for the timer's pointer watch, and mainMenuShowing tells the destructor that
    // a menu may still be open.
    settings->menuOpen = true;
    mainMenuShowing = true;

    // forComponent hands the callback nullptr if this editor is deleted before the menu returns.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&preferencesButton),
                        juce::ModalCallbackFunction::forComponent (mainMenuResult, this));
}

void BatterixAudioProcessorEditor::mainMenuResult (int result, BatterixAudioProcessorEditor* editor)
{
    // A null editor means the window closed while the menu was up, and nothing is left to act on.
    if (editor == nullptr)
        return;

    editor->mainMenuShowing = false;

    // A result of 0, a menu closed without a choice, matches no branch. Results 100 to 107 are
    // mapped back to their percentage by index.
    if (result == newKitItem)
        editor->newKit();
    else if (result == loadKitItem)
        editor->loadKit();
    else if (result == saveKitItem)
        editor->saveKit();
    else if (result == saveKitWithSamplesItem)
        editor->saveKitWithSamples();
    else if (result >= firstSizeItem && result < firstSizeItem + EditorSizes::numSizes)
        editor->setSizePercent (EditorSizes::percents[(size_t) (result - firstSizeItem)]);
}

void BatterixAudioProcessorEditor::showHeldWarnings()
{
    // takeAll empties the store, so each warning is shown at most once, however many editors are
    // open.
    const auto held = processor.heldWarnings->takeAll();

    if (held.isEmpty())
        return;

    // Not from inside the timer callback: the box runs a modal loop of its own.
    const auto box = HeldWarnings::combine (held);
    // Only a weak pointer is captured, so a dialog still open does not keep the warnings object
    // alive after the processor has gone.
    const std::weak_ptr<HeldWarnings> heldFor = processor.heldWarnings;
    juce::MessageManager::callAsync ([box, heldFor] { UserDialogs::get().showWarning (box.title, box.message, heldFor); });
}

// Shared by the Size menu and any caller; the window size comes from the bounds the settings
// return.
void BatterixAudioProcessorEditor::setSizePercent (int percent)
{
    sizePercent = Settings::clampSizePercent (percent);
    const auto bounds = settings->setEditorSizePercent (sizePercent);
    setSize (bounds.width, bounds.height);
}

// Resets the processor's kit and names it newKitName in the settings.
void BatterixAudioProcessorEditor::newKit()
{
    processor.newDrumKit();
    settings->setLoadedDrumKitName (newKitName);
    infoText.func = settings->loadedDrumKitName;
}

void BatterixAudioProcessorEditor::loadKit()
{
    // The chooser blocks until the user answers, and the host may delete the editor meanwhile; the
    // SafePointer turns null if that happens.
    const juce::Component::SafePointer<BatterixAudioProcessorEditor> editor (this);
    const auto file = UserDialogs::get().chooseFileOrFolderToOpen (loadKitTitle, settings->lastDirectory, loadKitFilePatterns);

    // The host may close the window while the chooser is up.
    if (! file.has_value() || editor == nullptr)
        return;

    // The folder is remembered before loading, so the next chooser opens there even if this load
    // fails.
    settings->lastDirectory = file->getParentDirectory();

    // An audio file stands for the folder of audio files it is in.
    const auto source = file->hasFileExtension (".wav;.aif;.aiff;.flac;.ogg;.mp3") ? file->getParentDirectory() : *file;

    // A .bxkt file that is not a kit is passed over quietly, as it always was; a kit
    // from elsewhere that cannot be imported says why.
    juce::String error, importReport;
    // When loading fails and the source is not a foreign kit, the code does not return here; it
    // goes on to name the kit after the source.
    if (! processor.openDrumKit (source, error, importReport) && KitImport::isForeignKit (source))
    {
        UserDialogs::get().showWarning (kitNotLoadedTitle, error);
        return;
    }

    // A successful import can still carry a report, which is shown as a warning with its own
    // title.
    if (importReport.isNotEmpty())
        UserDialogs::get().showWarning (kitImportedTitle, importReport);

    // A Hydrogen kit is named by its folder.
    settings->setLoadedDrumKitName (source.getFileName() == "drumkit.xml" ? source.getParentDirectory().getFileName()
                                                                          : source.getFileNameWithoutExtension());

    infoText.func = loadingKitText;
    infoLabel.showInfo (infoText);
}

void BatterixAudioProcessorEditor::saveKit()
{
    // Both save commands share saveKitAs and differ only in the processor call they pass in.
    saveKitAs (saveKitTitle, [this] (const juce::File& file) { return processor.saveDrumKit (file); });
}

void BatterixAudioProcessorEditor::saveKitWithSamples()
{
    saveKitAs (saveKitWithSamplesTitle, [this] (const juce::File& file) { return processor.saveDrumKitWithSamples (file); });
}

// The save callback returns false when writing failed; then the kit name and the info message are
// left as they were.
void BatterixAudioProcessorEditor::saveKitAs (const juce::String& title, const std::function<bool (const juce::File&)>& save)
{
    const juce::Component::SafePointer<BatterixAudioProcessorEditor> editor (this);
    const auto file = UserDialogs::get().chooseFileToSave (title, settings->lastDirectory, kitFilePatterns);

    if (! file.has_value() || editor == nullptr)
        return;

    // The chosen folder is remembered even when the save then fails.
    settings->lastDirectory = file->getParentDirectory();

    // A kit that could not be written has been reported by the processor; the kit
    // name keeps naming what was loaded or saved last.
    if (! save (*file))
        return;

    // The saved file's name without its extension becomes the kit name shown at rest, for example
    // "Rock" for Rock.bxkt.
    settings->setLoadedDrumKitName (file->getFileNameWithoutExtension());

    infoText.func = savingKitText;
    infoLabel.showInfo (infoText);
}
