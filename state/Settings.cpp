#include "Settings.h"

namespace
{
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
}

Settings::Settings (const juce::String& folderName)
    : lastDirectory (juce::File::getSpecialLocation (juce::File::userDesktopDirectory))
{
    properties.setStorageParameters (settingsFileOptions (folderName));

    auto* file = properties.getUserSettings();
    defaultSize = file->getIntValue (defaultSizeKey, defaultSizePercent);
    userSampleDirectory = file->getValue (userSampleDirectoryKey,
                                          juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName());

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
    sendChangeMessage();
}

void Settings::setLoadedDrumKitName (const juce::String& name)
{
    loadedDrumKitName = name;
}

void Settings::saveSettings()
{
    auto* file = properties.getUserSettings();
    file->setValue (defaultSizeKey, (int) defaultSize.getValue());
    file->setValue (userSampleDirectoryKey, userSampleDirectory.getValue());
    file->save();
}

juce::File Settings::getSettingsFile()
{
    return properties.getUserSettings()->getFile();
}
