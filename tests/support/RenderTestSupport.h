#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <vector>

// Files for renderer tests: kits, MIDI files, reading rendered audio back.
namespace testing_support
{
    struct AudioFile
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        int bitsPerSample = 0;
        bool floatingPoint = false;
        juce::String formatName;
    };

    // Reads a whole WAV or FLAC file; an empty result (no channels) when it cannot.
    AudioFile readAudioFile (const juce::File& file);

    // A drum-kit file with these pad samples (pad index -> path), parameter values
    // (identifier -> value in the parameter's own range) and choke groups (pad index ->
    // group); parameters not given keep their defaults, pads not given are in no group.
    void writeKitFile (const juce::File& file, const std::map<int, juce::String>& padFiles,
                       const std::map<juce::String, float>& parameterValues = {},
                       const std::map<int, int>& chokeGroups = {});

    struct Hit
    {
        int note;
        int velocity;
        double seconds; // from the start; the file runs at 120 BPM, 960 ticks a quarter
    };

    // A type 1 MIDI file: a tempo track at 120 BPM and the hits on channel 10.
    void writeMidiFile (const juce::File& file, const std::vector<Hit>& hits);

    // The hits as a sample-positioned buffer, as the file above plays at this rate.
    juce::MidiBuffer midiBufferFor (const std::vector<Hit>& hits, double sampleRate);

    // Files in the folder whose names start with a dot or contain "_temp": leftovers.
    juce::Array<juce::File> hiddenOrTemporaryFiles (const juce::File& folder);
}
