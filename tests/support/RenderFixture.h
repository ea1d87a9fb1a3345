#pragma once

#include "plugin/BatterixAudioProcessor.h"
#include "TestSupport.h"

#include <functional>
#include <vector>

namespace testing_support
{
    struct TimedMidi
    {
        int sample; // from the start of the render call
        juce::MidiMessage message;
    };

    // Note-on of a pad (note 36 + pad) with a float velocity.
    juce::MidiMessage padHit (int pad, float velocity = 1.0f, int channel = 1);
    juce::MidiMessage padRelease (int pad, int channel = 1);

    // A processor prepared as a host would, with helpers to load pads, set parameters
    // (through the host's notifying setter) and render consecutive blocks.
    class RenderFixture
    {
    public:
        explicit RenderFixture (double hostSampleRate = 44100.0, int maximumBlockSize = 512);

        juce::File writeSample (const juce::String& fileName, const juce::AudioBuffer<float>& audio,
                                double sampleRate, int bitsPerSample = 32);

        // Writes the audio to a file and loads it onto the pad; false when the load fails.
        bool loadSample (int pad, const juce::AudioBuffer<float>& audio, double sampleRate,
                         const juce::String& fileName = {});

        void setParameter (PadParameter kind, int pad, float value);

        // Renders numSamples in blocks of at most blockSize; beforeBlock (block start) runs
        // before each block, on this (the host's) thread. Returns all output channels.
        juce::AudioBuffer<float> render (int numSamples, const std::vector<TimedMidi>& events = {},
                                         const std::function<void (int)>& beforeBlock = {});

        DrumSynth& synth (int pad) { return processor.synthManager[pad]; }
        int numActiveVoices (int pad);

        double hostRate;
        int blockSize;
        TempFolder folder;
        BatterixAudioProcessor processor;

    private:
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block;
        int fileCounter = 0;
    };

    // Generators and measurements for rendered audio.
    juce::AudioBuffer<float> sineBuffer (int numChannels, int numFrames, double frequency, double sampleRate,
                                         float amplitude = 0.5f);
    double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples);
    // Frequency from the mean distance of rising zero crossings.
    double zeroCrossingFrequency (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples,
                                  double sampleRate);
    // Last sample that is not exactly zero on any channel, or -1.
    int lastNonZeroSample (const juce::AudioBuffer<float>& buffer);
    int firstNonZeroSample (const juce::AudioBuffer<float>& buffer, int channel);
}
