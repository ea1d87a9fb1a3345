#include "UserDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    std::atomic<UserDialogs*> installedHandler { nullptr };
}

UserDialogs& UserDialogs::get()
{
    if (auto* handler = installedHandler.load())
        return *handler;

    static NativeUserDialogs native;
    return native;
}

void UserDialogs::install (UserDialogs* handler)
{
    installedHandler = handler;
}

void NativeUserDialogs::showWarning (const juce::String& title, const juce::String& message)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::NativeMessageBox::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message);
        return;
    }

    // Blocking here could deadlock a host that holds the message thread while it waits
    // for this one. The box goes to whichever dialogs are in use once the message
    // thread gets to it.
    juce::MessageManager::callAsync ([title, message] { UserDialogs::get().showWarning (title, message); });
}

std::optional<juce::File> NativeUserDialogs::chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                               const juce::String& filePatterns)
{
    juce::FileChooser chooser (title, initialLocation, filePatterns, true);
    if (chooser.browseForFileToOpen())
        return chooser.getResult();
    return std::nullopt;
}

std::optional<juce::File> NativeUserDialogs::chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                                               const juce::String& filePatterns)
{
    juce::FileChooser chooser (title, initialLocation, filePatterns, true);
    if (chooser.browseForFileToSave (true))
        return chooser.getResult();
    return std::nullopt;
}

void ScriptedUserDialogs::showWarning (const juce::String& title, const juce::String& message)
{
    const juce::ScopedLock sl (warningLock);
    warnings.add ({ title, message });
    if (onWarning)
        onWarning (warnings.getLast());
}

std::optional<juce::File> ScriptedUserDialogs::chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                                 const juce::String& filePatterns)
{
    return answer ({ false, title, initialLocation, filePatterns });
}

std::optional<juce::File> ScriptedUserDialogs::chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                                                 const juce::String& filePatterns)
{
    return answer ({ true, title, initialLocation, filePatterns });
}

std::optional<juce::File> ScriptedUserDialogs::answer (ChooserRequest request)
{
    chooserRequests.add (std::move (request));
    if (chooserAnswers.isEmpty())
        return std::nullopt;
    return chooserAnswers.removeAndReturn (0);
}
