/*
 * Loads per-instance settings from the user's properties file and keeps the editor's size, the
 * active pad and the loaded kit's name. The constructor first checks the settings file with
 * SafeXml and moves a refused one aside. Only then does it hand the options to JUCE, whose
 * getUserSettings reads the file. The stored default size and sample folder then fill the two
 * Values, and the editor size is derived from the default size. The destructor writes both values
 * back.
 */
#include "Settings.h"
#include "SafeXml.h"

namespace
{
    // Settings are stored per user, as XML, and JUCE saves them three seconds after a change.
    juce::PropertiesFile::Options settingsFileOptions (const juce::String& folderName)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Batterix lite";
        options.filenameSuffix = ".ini";
        options.folderName = folderName;
        options.osxLibrarySubFolder = {};
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.processLock = nullptr;
        return options;
    }

    // JUCE reads the file with its own parser, which a damaged file can freeze (see
    // SafeXml). A file our check refuses is put aside, and the defaults apply.
    void setAsideUnreadableFile (const juce::File& file)
    {
        juce::MemoryBlock bytes;

        // A missing, unreadable or empty file stays where it is and is left to JUCE.
        if (! file.existsAsFile() || ! file.loadFileAsData (bytes) || bytes.isEmpty())
            return;

        // The renamed file sits beside the original, so the next getUserSettings finds no file and
        // starts from the defaults.
        if (SafeXml::parseBytes (bytes.getData(), bytes.getSize()) == nullptr)
            file.moveFileTo (file.getSiblingFile (file.getFileName() + ".unreadable"));
    }
}

Settings::Settings (const juce::String& folderName)
    : lastDirectory (juce::File::getSpecialLocation (juce::File::userDesktopDirectory))
{
    const auto options = settingsFileOptions (folderName);
    // This must run before setStorageParameters and getUserSettings, since those open the file
    // with JUCE's own parser.
    setAsideUnreadableFile (options.getDefaultFile());
    properties.setStorageParameters (options);

    auto* file = properties.getUserSettings();
    defaultSize = file->getIntValue (defaultSizeKey, defaultSizePercent);
    userSampleDirectory = file->getValue (userSampleDirectoryKey,
                                          juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName());

    // A stored size outside 60 to 200 percent is clamped for this instance; the stored value
    // itself stays as read.
    editorSizePercent = clampSizePercent ((int) defaultSize.getValue());
    editorBounds = boundsForPercent (editorSizePercent);
}

Settings::~Settings()
{
    saveSettings();
}

int Settings::clampSizePercent (int percent) noexcept
{
    return juce::jlimit (minSizePercent, maxSizePercent, percent);
}

Settings::EditorBounds Settings::boundsForPercent (int percent) noexcept
{
    // Example: 150 percent gives 1800 by 750; 30 is clamped to 60 and gives 720 by 300.
    const auto scale = (float) clampSizePercent (percent) * 0.01f;
    return { juce::roundToInt (scale * (float) baseEditorWidth), juce::roundToInt (scale * (float) baseEditorHeight) };
}

Settings::EditorBounds Settings::setEditorSizePercent (int percent)
{
    editorSizePercent = clampSizePercent (percent);
    editorBounds = boundsForPercent (editorSizePercent);
    return editorBounds;
}

void Settings::setActivePad (int padIndex)
{
    activePadIndex = padIndex;
    // Listeners learn of the new pad; the index is not checked.
    sendChangeMessage();
}

void Settings::setLoadedDrumKitName (const juce::String& name)
{
    loadedDrumKitName = name;
}

void Settings::saveSettings()
{
    auto* file = properties.getUserSettings();
    // Only the default size and the sample folder are saved; editor size, active pad and kit name
    // last only for this instance.
    file->setValue (defaultSizeKey, (int) defaultSize.getValue());
    file->setValue (userSampleDirectoryKey, userSampleDirectory.getValue());
    file->save();
}

juce::File Settings::getSettingsFile()
{
    return properties.getUserSettings()->getFile();
}
