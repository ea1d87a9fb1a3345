#pragma once

#include "SampleMemory.h"
#include "Waveform.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>
#include <memory>

// A pad's sample, decoded whole into memory, with the pad's parameters and the
// value smoothers its voices share. Constructed (and so decoded) on the message
// thread; from then on the audio thread only reads `data`. Its destructor frees
// the sample and stops the waveform reader: it must run on the message thread.
class ASamplerSound final : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ASamplerSound>;

    static constexpr int trailingSilenceFrames = 4;
    static constexpr float defaultRampSeconds = 0.004f;

    // Longest sample kept: its frames and the silence after them must fit an int.
    static constexpr juce::int64 maxFrames = std::numeric_limits<int>::max() - trailingSilenceFrames;

    // A header may claim far more audio than its file holds (a recording cut short, a
    // damaged or hostile file). Memory is taken only for what the file can hold: in an
    // uncompressed file one frame per frame's bytes, in a compressed one at most this
    // many frames per byte (lossless silence comes to a few hundred).
    static constexpr juce::int64 maxFramesPerCompressedByte = 4096;
    static juce::int64 framesTheFileCanHold (const juce::AudioFormatReader& reader, juce::int64 fileBytes);

    // Float files may go past full scale, but a sample beyond +24 dB is damage, not
    // headroom: it is clamped here so that one bad file cannot blast the host's mix.
    static constexpr float maxSampleMagnitude = 16.0f;

    // "pad3": the name the synthesisers find a pad's sound by.
    static juce::String nameForPad (int padIndex);

    // Message thread. The sample is read from the file, or from a source holding a
    // file's bytes (the file's name then only picks the format, as its extension would).
    ASamplerSound (juce::AudioProcessorValueTreeState& parameters, int padIndex, const juce::File& file,
                   const juce::BigInteger& notes, int note,
                   juce::AudioFormatManager& formatManager, juce::AudioThumbnailCache& thumbnailCache);
    ASamplerSound (juce::AudioProcessorValueTreeState& parameters, int padIndex,
                   std::unique_ptr<juce::InputSource> source, const juce::File& file,
                   const juce::BigInteger& notes, int note,
                   juce::AudioFormatManager& formatManager, juce::AudioThumbnailCache& thumbnailCache);

    // The reader for the source's bytes: the format their content names, else the one
    // the file's extension names (SampleFormats::createReader).
    static std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formatManager,
                                                                  juce::InputSource& source, const juce::File& file);
    ~ASamplerSound() override;

    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;

    // Audio thread (start of every note) and constructor: the smoothers jump to their targets.
    void resetSmoothers() noexcept;

    bool hasData() const noexcept { return data != nullptr; }

    // The memory the decoded sample takes.
    std::size_t getSampleMemoryBytes() const noexcept
    {
        return data != nullptr ? (std::size_t) data->getNumChannels() * (std::size_t) data->getNumSamples() * sizeof (float) : 0;
    }

    juce::AudioFormatManager& formatManager;
    const juce::File file;
    Waveform waveform;
    const juce::String name;
    const int padIndex;
    SampleMemory dataMemory; // outlives data, which refers to it
    std::unique_ptr<juce::AudioBuffer<float>> data;
    double sourceSampleRate = 0.0;
    const juce::BigInteger midiNotes;
    const int midiNote;
    int length = 0;
    double lengthSeconds = 0.0;
    float rampSeconds = defaultRampSeconds;

    juce::AudioParameterFloat* volumeParam = nullptr;
    juce::AudioParameterFloat* panParam = nullptr;
    juce::AudioParameterFloat* pitchParam = nullptr;
    juce::AudioParameterFloat* startParam = nullptr;
    juce::AudioParameterFloat* endParam = nullptr;
    juce::AudioParameterFloat* lowPassParam = nullptr;
    juce::AudioParameterFloat* highPassParam = nullptr;
    juce::AudioParameterFloat* attackParam = nullptr;
    juce::AudioParameterFloat* holdParam = nullptr;
    juce::AudioParameterFloat* decayParam = nullptr;
    juce::AudioParameterBool* envelopeOnParam = nullptr;
    juce::AudioParameterFloat* velToAmpParam = nullptr;

    // Shared by every voice playing this sound; each voice advances them per sample.
    juce::SmoothedValue<float> volumeSmoother, panSmoother, lowPassSmoother, highPassSmoother;

    juce::AudioProcessorValueTreeState& parameters;

private:
    void loadData (std::unique_ptr<juce::InputSource> source);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ASamplerSound)
};
