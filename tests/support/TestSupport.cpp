/*
 * Small utilities shared by the tests: a per-process temporary folder, helpers that pump the JUCE
 * message loop, writers that turn buffers into audio files, and checks on rendered samples.
 * classifyOutputSample tests for faults in a fixed order and reports the first one that applies.
 */
#include "TestSupport.h"

#include <cmath>
#include <unistd.h>

namespace testing_support
{
    TempFolder::TempFolder()
        // The process id in the name: test processes run in parallel, and two of them
        // must never share (and delete) one folder.
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("batterix-test-" + juce::String ((int) getpid()), {}, false))
    {
        folder.createDirectory();
    }

    TempFolder::~TempFolder()
    {
        folder.deleteRecursively();
    }

    bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            // Short 5 ms slices, so the condition is checked again soon after messages are
            // delivered.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    void runMessageLoopFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
    {
        juce::WavAudioFormat wav;
        writeAudio (file, wav, audio, sampleRate, bitsPerSample);
    }

    void writeAudio (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                     double sampleRate, int bitsPerSample, int quality)
    {
        // FileOutputStream writes at the end of an existing file, so the old file is removed first
        // and the new one starts empty.
        file.deleteFile();
        // The writer owns the stream, and the file is closed when the writer is destroyed at the
        // end of this function.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), sampleRate,
                                                                                 (unsigned int) audio.getNumChannels(),
                                                                                 bitsPerSample, {}, quality));
        jassert (writer != nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples, const std::function<float (int, int)>& generator)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, generator (ch, i));
        return buffer;
    }

    float peak (const juce::AudioBuffer<float>& buffer)
    {
        float result = 0.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            result = juce::jmax (result, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
        return result;
    }

    SampleFault classifyOutputSample (float sample)
    {
        if (! std::isfinite (sample))
            return SampleFault::notFinite;
        // Checked only after finiteness. A float is subnormal when its magnitude is nonzero and
        // below about 1.18e-38.
        if (std::fpclassify (sample) == FP_SUBNORMAL)
            return SampleFault::denormal;
        // Only finite samples that are normal or zero reach the bound check.
        if (std::abs (sample) > outputBound)
            return SampleFault::outOfBounds;
        return SampleFault::none;
    }
}
