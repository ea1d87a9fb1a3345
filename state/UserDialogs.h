#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

// What a warning box says.
struct UserWarning
{
    juce::String title, message;

    bool operator== (const UserWarning& other) const { return title == other.title && message == other.message; }
};

// Warnings about one instrument that found no display to be shown on, kept for the
// next editor of that instrument that opens on one. Any thread.
class HeldWarnings final
{
public:
    // A warning already held is not held twice: a host may restore the same state
    // more than once, and the editor lists each problem once.
    void add (const UserWarning& warning);

    // Every warning held so far, oldest first; none are held afterwards.
    juce::Array<UserWarning> takeAll();

    // The warnings as one box: their shared title (or the general one when they
    // differ) and one line each.
    static UserWarning combine (const juce::Array<UserWarning>& warnings);

private:
    juce::CriticalSection lock;
    juce::Array<UserWarning> warnings;
};

// The seam through which the instrument talks to the user in blocking dialogs:
// warning boxes and file choosers. The plug-in uses the native dialogs; tests and
// command-line tools install their own handler so nothing ever blocks there.
// Whether there is a display to show a dialog on is decided here and nowhere else.
// Message thread, except showWarning: any thread.
class UserDialogs
{
public:
    virtual ~UserDialogs() = default;

    // A warning box with one OK button. Called off the message thread (some hosts
    // restore state on a thread of their own), the native dialogs show the box on the
    // message thread later and let the calling thread go on at once. With no display
    // (a headless host, a render server, a session over ssh) the native dialogs make
    // no box: the warning becomes one line on stderr and, when heldFor is given and
    // still exists, is kept there for the instrument's next editor.
    virtual void showWarning (const juce::String& title, const juce::String& message,
                              std::weak_ptr<HeldWarnings> heldFor = {}) = 0;

    // An empty optional when the user dismissed the chooser.
    virtual std::optional<juce::File> chooseFileToOpen (const juce::String& title,
                                                        const juce::File& initialLocation,
                                                        const juce::String& filePatterns) = 0;

    virtual std::optional<juce::File> chooseFileToSave (const juce::String& title,
                                                        const juce::File& initialLocation,
                                                        const juce::String& filePatterns) = 0;

    // A file matching the patterns, or a folder. By default the file chooser.
    virtual std::optional<juce::File> chooseFileOrFolderToOpen (const juce::String& title,
                                                                const juce::File& initialLocation,
                                                                const juce::String& filePatterns)
    {
        return chooseFileToOpen (title, initialLocation, filePatterns);
    }

    // The handler in use: the native dialogs unless one was installed.
    static UserDialogs& get();

    // Installs a handler for the whole process (nullptr restores the native one) and
    // returns the one installed before (nullptr for the native one). The caller keeps
    // ownership and must uninstall it before destroying it.
    static UserDialogs* install (UserDialogs* handler);
};

// Native blocking message boxes and file choosers where there is a display; without
// one, warnings go to stderr and choosers are dismissed.
class NativeUserDialogs final : public UserDialogs
{
public:
    void showWarning (const juce::String& title, const juce::String& message,
                      std::weak_ptr<HeldWarnings> heldFor = {}) override;
    std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& filePatterns) override;
    std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& filePatterns) override;
    std::optional<juce::File> chooseFileOrFolderToOpen (const juce::String& title, const juce::File& initialLocation,
                                                        const juce::String& filePatterns) override;
};

// Records every request and answers file choosers from queues: for tests and tools.
class ScriptedUserDialogs final : public UserDialogs
{
public:
    using Warning = UserWarning;
    struct ChooserRequest { bool forSaving; juce::String title; juce::File initialLocation; juce::String filePatterns; };

    void showWarning (const juce::String& title, const juce::String& message,
                      std::weak_ptr<HeldWarnings> heldFor = {}) override;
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
    // A scope inside another (a command run by a test that records dialogs) gives the
    // outer handler back, not the native dialogs.
    explicit ScopedUserDialogs (UserDialogs& handler) : previous (UserDialogs::install (&handler)) {}
    ~ScopedUserDialogs() { UserDialogs::install (previous); }

private:
    UserDialogs* const previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedUserDialogs)
};
