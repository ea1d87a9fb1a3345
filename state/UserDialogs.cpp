#include "UserDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>

namespace
{
    std::atomic<UserDialogs*> installedHandler { nullptr };

    // JUCE's alert windows and file choosers take the monitor they open on without
    // checking that there is one: with no display they crash the host.
    bool hasDisplay()
    {
        jassert (juce::MessageManager::existsAndIsCurrentThread());
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    // One line per warning; a headless host's log may hold many programs' lines.
    void printWarning (const juce::String& title, const juce::String& message)
    {
        const auto line = "Batterix lite: " + title + " " + message.replaceCharacters ("\r\n", "  ") + "\n";
        std::fputs (line.toRawUTF8(), stderr);
        std::fflush (stderr);
    }
}

void HeldWarnings::add (const UserWarning& warning)
{
    const juce::ScopedLock sl (lock);
    warnings.addIfNotAlreadyThere (warning);
}

juce::Array<UserWarning> HeldWarnings::takeAll()
{
    const juce::ScopedLock sl (lock);
    juce::Array<UserWarning> taken;
    taken.swapWith (warnings);
    return taken;
}

UserWarning HeldWarnings::combine (const juce::Array<UserWarning>& warnings)
{
    if (warnings.isEmpty())
        return {};

    const auto& title = warnings.getFirst().title;
    const bool sameTitle = std::all_of (warnings.begin(), warnings.end(),
                                        [&] (const UserWarning& w) { return w.title == title; });

    juce::StringArray lines;
    for (const auto& w : warnings)
        lines.add (sameTitle ? w.message : w.title + " " + w.message);

    return { sameTitle ? title : juce::String ("Warning!"), lines.joinIntoString ("\n") };
}

UserDialogs& UserDialogs::get()
{
    if (auto* handler = installedHandler.load())
        return *handler;

    static NativeUserDialogs native;
    return native;
}

UserDialogs* UserDialogs::install (UserDialogs* handler)
{
    return installedHandler.exchange (handler);
}

void NativeUserDialogs::showWarning (const juce::String& title, const juce::String& message,
                                     std::weak_ptr<HeldWarnings> heldFor)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (hasDisplay())
        {
            juce::NativeMessageBox::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message);
            return;
        }

        printWarning (title, message);

        if (const auto held = heldFor.lock())
            held->add ({ title, message });

        return;
    }

    // Blocking here could deadlock a host that holds the message thread while it waits
    // for this one. The box goes to whichever dialogs are in use once the message
    // thread gets to it.
    const auto posted = juce::MessageManager::callAsync ([title, message, heldFor]
    {
        UserDialogs::get().showWarning (title, message, heldFor);
    });

    // No message loop to hand it to (a program without one): at least the line.
    if (! posted)
        printWarning (title, message);
}

std::optional<juce::File> NativeUserDialogs::chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                               const juce::String& filePatterns)
{
    if (! hasDisplay())
        return std::nullopt;

    juce::FileChooser chooser (title, initialLocation, filePatterns, true);
    if (chooser.browseForFileToOpen())
        return chooser.getResult();
    return std::nullopt;
}

std::optional<juce::File> NativeUserDialogs::chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                                               const juce::String& filePatterns)
{
    if (! hasDisplay())
        return std::nullopt;

    juce::FileChooser chooser (title, initialLocation, filePatterns, true);
    if (chooser.browseForFileToSave (true))
        return chooser.getResult();
    return std::nullopt;
}

std::optional<juce::File> NativeUserDialogs::chooseFileOrFolderToOpen (const juce::String& title, const juce::File& initialLocation,
                                                                       const juce::String& filePatterns)
{
    // A desktop's own chooser (zenity, kdialog) picks either files or folders; JUCE's
    // own picks both, and where the desktop's is used a file in the folder stands for it.
    if (! hasDisplay())
        return std::nullopt;

    juce::FileChooser chooser (title, initialLocation, filePatterns, true);
    if (chooser.showDialog (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                            | juce::FileBrowserComponent::canSelectDirectories, nullptr))
        return chooser.getResult();
    return std::nullopt;
}

void ScriptedUserDialogs::showWarning (const juce::String& title, const juce::String& message,
                                       std::weak_ptr<HeldWarnings>)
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
