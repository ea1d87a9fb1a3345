#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The seam through which the instrument talks to the user in blocking dialogs:
// warning boxes and file choosers. The plug-in uses the native dialogs; tests and
// command-line tools install their own handler so nothing ever blocks there.
// Message thread, except showWarning: any thread.
class UserDialogs
{
public:
    virtual ~UserDialogs() = default;

    // A warning box with one OK button. Called off the message thread (some hosts
    // restore state on a thread of their own), the native dialogs show the box on the
    // message thread later and let the calling thread go on at once.
    virtual void showWarning (const juce::String& title, const juce::String& message) = 0;

    // An empty optional when the user dismissed the chooser.
    virtual std::optional<juce::File> chooseFileToOpen (const juce::String& title,
                                                        const juce::File& initialLocation,
                                                        const juce::String& filePatterns) = 0;

    virtual std::optional<juce::File> chooseFileToSave (const juce::String& title,
                                                        const juce::File& initialLocation,
                                                        const juce::String& filePatterns) = 0;

    // The handler in use: the native dialogs unless one was installed.
    static UserDialogs& get();

    // Installs a handler for the whole process (nullptr restores the native one).
    // The caller keeps ownership and must uninstall it before destroying it.
    static void install (UserDialogs* handler);
};

// Native blocking message boxes and file choosers.
class NativeUserDialogs final : public UserDialogs
{
public:
    void showWarning (const juce::String& title, const juce::String& message) override;
    std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& filePatterns) override;
    std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& filePatterns) override;
};

// Records every request and answers file choosers from queues: for tests and tools.
class ScriptedUserDialogs final : public UserDialogs
{
public:
    struct Warning { juce::String title, message; };
    struct ChooserRequest { bool forSaving; juce::String title; juce::File initialLocation; juce::String filePatterns; };

    void showWarning (const juce::String& title, const juce::String& message) override;
    std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& filePatterns) override;
    std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& filePatterns) override;

    // Answers for the next choosers, in order; an empty optional dismisses one.
    // With no answer queued, a chooser is dismissed.
    juce::Array<std::optional<juce::File>> chooserAnswers;

    juce::Array<Warning> warnings;
    juce::Array<ChooserRequest> chooserRequests;

    // Called for every warning when set, for tools that print them.
    std::function<void (const Warning&)> onWarning;

private:
    // Warnings may come from a host's restore thread.
    juce::CriticalSection warningLock;

    std::optional<juce::File> answer (ChooserRequest request);
};

// Installs a handler for a scope: tests and tools.
class ScopedUserDialogs final
{
public:
    explicit ScopedUserDialogs (UserDialogs& handler) { UserDialogs::install (&handler); }
    ~ScopedUserDialogs() { UserDialogs::install (nullptr); }

    JUCE_DECLARE_NON_COPYABLE (ScopedUserDialogs)
};
