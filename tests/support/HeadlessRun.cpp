/*
 * Starts a program with posix_spawn under a cleaned environment, collects its stdout and stderr in
 * separate temporary files, and records whether it started, finished, exited or was ended by a
 * signal. runWithoutDisplay fills a HeadlessRun, describe turns that result into a one-line reason
 * for test failure messages, and errLinesStartingWith picks tagged lines out of stderr.
 */
#include "HeadlessRun.h"
#include "TestSupport.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace testing_support
{
    juce::String HeadlessRun::describe() const
    {
        // The checks run from least to most complete outcome, so a run that was killed at the time
        // limit is never reported as an exit status.
        if (! started)
            return "did not start";
        if (! finished)
            return "still running at the time limit; stderr:\n" + err;
        if (signal != 0)
            return "ended by signal " + juce::String (signal) + " (" + juce::String (strsignal (signal)) + "); stderr:\n" + err;
        return "exit status " + juce::String (exitCode) + "; stderr:\n" + err;
    }

    juce::StringArray HeadlessRun::errLinesStartingWith (const juce::String& prefix) const
    {
        juce::StringArray lines;
        for (const auto& line : juce::StringArray::fromLines (err))
            if (line.startsWith (prefix))
                lines.add (line);
        return lines;
    }

    HeadlessRun runWithoutDisplay (const juce::StringArray& arguments, const juce::StringArray& extraEnvironment, int timeoutMs)
    {
        std::vector<std::string> environment;
        for (auto** variable = environ; *variable != nullptr; ++variable)
        {
            const juce::String entry (*variable);
            if (! entry.startsWith ("DISPLAY=") && ! entry.startsWith ("XAUTHORITY="))
                environment.emplace_back (*variable);
        }

        // Without DISPLAY, X clients (JUCE among them) try ":0": a server there would
        // give the child a display after all.
        if (juce::File ("/tmp/.X11-unix/X0").exists())
            environment.emplace_back ("DISPLAY=:4095");

        // Extras are added after the filtered copy, so a caller can still give DISPLAY or
        // XAUTHORITY back on purpose.
        for (const auto& extra : extraEnvironment)
            environment.emplace_back (extra.toStdString());

        std::vector<std::string> argumentStrings;
        for (const auto& argument : arguments)
            argumentStrings.push_back (argument.toStdString());

        // The pointers refer into argumentStrings and environment, which are fully built and not
        // changed again, so the pointers stay valid through the posix_spawn call.
        std::vector<char*> argv, envp;
        for (auto& a : argumentStrings)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        TempFolder temp;
        const auto outFile = (temp / "stdout").getFullPathName().toStdString();
        const auto errFile = (temp / "stderr").getFullPathName().toStdString();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // stdin is /dev/null, so a child that reads input gets end of file rather than waiting.
        // The outputs go to files rather than pipes, so a talkative child cannot block on a full
        // pipe while this side only polls waitpid.
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen (&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

        HeadlessRun run;
        pid_t pid = 0;
        // posix_spawn does not search PATH, so arguments[0] must be a path to the executable.
        run.started = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy (&actions);

        if (! run.started)
            return run;

        int status = 0;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                run.finished = true;
                break;
            }

            // Polls every 20 ms. On timeout the child is killed and then reaped with a blocking
            // waitpid, and finished stays false, so exitCode and signal keep their defaults.
            if (juce::Time::getMillisecondCounter() > deadline)
            {
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
                break;
            }

            juce::Thread::sleep (20);
        }

        if (run.finished)
        {
            if (WIFEXITED (status))
                run.exitCode = WEXITSTATUS (status);
            else if (WIFSIGNALED (status))
                run.signal = WTERMSIG (status);
        }

        // Read only after the child has ended, so both files are complete.
        run.out = (temp / "stdout").loadFileAsString();
        run.err = (temp / "stderr").loadFileAsString();
        return run;
    }
}
