#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace testing_support
{
    // A folder that is deleted with the object.
    struct TempFolder
    {
        TempFolder();
        ~TempFolder();
        juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }
        juce::File folder;
    };

    // Runs the message loop until the condition holds or the time is up; true if it held.
    bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

    // Delivers pending asynchronous messages.
    void runMessageLoopFor (int milliseconds);

    // Writes a WAV file (float channels, 24-bit) from the buffer.
    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample = 24);

    // The same through any of JUCE's writers (AIFF, FLAC, Ogg Vorbis), whatever the file's name.
    void writeAudio (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                     double sampleRate, int bitsPerSample = 16, int quality = 0);

    // A buffer filled by generator (channel, sample) -> value.
    juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples,
                                         const std::function<float (int, int)>& generator);

    // Largest absolute sample of the buffer, over all channels.
    float peak (const juce::AudioBuffer<float>& buffer);

    // What must never leave the instrument: samples that are not finite, denormal,
    // or past a bound far beyond 16 pads at full volume.
    inline constexpr float outputBound = 256.0f;
    enum class SampleFault { none, notFinite, denormal, outOfBounds };
    SampleFault classifyOutputSample (float sample);

    // Limits the size of files this process may write, as a full disk would; writes
    // past it fail instead of raising SIGXFSZ.
    struct ScopedFileSizeLimit
    {
        explicit ScopedFileSizeLimit (rlim_t bytes)
        {
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            getrlimit (RLIMIT_FSIZE, &previous);
            rlimit limited = previous;
            limited.rlim_cur = bytes;
            setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~ScopedFileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };
}
