#include "ASamplerSound.h"
#include "BufferedFileSource.h"
#include "PadParameters.h"
#include "SampleFormats.h"

#include <cmath>

namespace
{
    template <typename ParameterType>
    ParameterType* findPadParameter (juce::AudioProcessorValueTreeState& parameters, PadParameter kind, int padIndex)
    {
        auto* parameter = dynamic_cast<ParameterType*> (parameters.getParameter (padParameterId (kind, padIndex)));
        jassert (parameter != nullptr);
        return parameter;
    }

    const juce::String soundNamePrefix { "pad" };
}

juce::String ASamplerSound::nameForPad (int padIndex)
{
    return soundNamePrefix + juce::String (padIndex);
}

ASamplerSound::ASamplerSound (juce::AudioProcessorValueTreeState& params, int pad, const juce::File& sampleFile,
                              const juce::BigInteger& notes, int note,
                              juce::AudioFormatManager& formats, juce::AudioThumbnailCache& thumbnailCache)
    : ASamplerSound (params, pad, std::make_unique<BufferedFileSource> (sampleFile), sampleFile,
                     notes, note, formats, thumbnailCache)
{
}

ASamplerSound::ASamplerSound (juce::AudioProcessorValueTreeState& params, int pad,
                              std::unique_ptr<juce::InputSource> source, const juce::File& sampleFile,
                              const juce::BigInteger& notes, int note,
                              juce::AudioFormatManager& formats, juce::AudioThumbnailCache& thumbnailCache)
    : formatManager (formats),
      file (sampleFile),
      waveform (formats, thumbnailCache),
      name (nameForPad (pad)),
      padIndex (pad),
      midiNotes (notes),
      midiNote (note),
      parameters (params)
{
    volumeParam     = findPadParameter<juce::AudioParameterFloat> (parameters, PadParameter::volume, padIndex);
    panParam        = findPadParameter<juce::AudioParameterFloat> (parameters, PadParameter::pan, padIndex);
    pitchParam      = findPadParameter<juce::AudioParameterFloat> (parameters, PadParameter::pitch, padIndex);
    startParam      = findPadParameter<juce::AudioParameterFloat> (parameters, PadParameter::sampleStart, padIndex);
    endParam        = findPadParameter<juce::AudioParameterFloat> (parameters, PadParameter::sampleEnd, padIndex);
    lowPassParam    = findPadParameter<juce::AudioParameterFloat> (parameters, PadParameter::lowPass, padIndex);
    highPassParam   = findPadParameter<juce::AudioParameterFloat> (parameters, PadParameter::highPass, padIndex);
    attackParam     = findPadParameter<juce::AudioParameterFloat> (parameters, PadParameter::attack, padIndex);
    holdParam       = findPadParameter<juce::AudioParameterFloat> (parameters, PadParameter::hold, padIndex);
    decayParam      = findPadParameter<juce::AudioParameterFloat> (parameters, PadParameter::decay, padIndex);
    envelopeOnParam = findPadParameter<juce::AudioParameterBool>  (parameters, PadParameter::isEnvAHD, padIndex);
    velToAmpParam   = findPadParameter<juce::AudioParameterFloat> (parameters, PadParameter::velToAmp, padIndex);

    loadData (std::move (source));
    resetSmoothers();
}

ASamplerSound::~ASamplerSound() = default;

std::unique_ptr<juce::AudioFormatReader> ASamplerSound::createReader (juce::AudioFormatManager& formats,
                                                                     juce::InputSource& source, const juce::File& file)
{
    return SampleFormats::createReader (formats, source, file);
}

void ASamplerSound::loadData (std::unique_ptr<juce::InputSource> source)
{
    std::unique_ptr<juce::AudioFormatReader> reader (createReader (formatManager, *source, file));

    if (reader == nullptr)
        return; // the file went away since the synthesiser checked it: a sound that plays silence

    const auto sourceBytes = [&source]
    {
        const std::unique_ptr<juce::InputStream> stream (source->createInputStream());
        return stream != nullptr ? stream->getTotalLength() : 0;
    }();

    sourceSampleRate = reader->sampleRate;
    const auto playableFrames = juce::jmin (reader->lengthInSamples, framesTheFileCanHold (*reader, sourceBytes));

    if (sourceSampleRate > 0.0 && playableFrames > 0 && playableFrames <= maxFrames && reader->numChannels > 0)
    {
        const auto numChannels = juce::jmin ((int) reader->numChannels, 2);
        const auto numFrames = (int) playableFrames;

        if (! dataMemory.allocate (numChannels, numFrames + trailingSilenceFrames))
            throw std::bad_alloc(); // as the heap would have done

        length = numFrames;
        lengthSeconds = length / sourceSampleRate;
        data = std::make_unique<juce::AudioBuffer<float>> (dataMemory.getChannels(), numChannels, length + trailingSilenceFrames);

        // Frames past the end read as silence, so the data ends in a few silent frames. They
        // are cleared here: a read past the file's end would first clear all it reads.
        reader->read (data.get(), 0, length, 0, true, true);
        data->clear (length, trailingSilenceFrames);

        // A float file can hold NaN or infinite values: they would poison a voice's filters
        // for the rest of its note and reach the host's mix. They play as silence, and
        // values far past full scale are held at maxSampleMagnitude.
        for (int ch = 0; ch < data->getNumChannels(); ++ch)
        {
            auto* samples = data->getWritePointer (ch);

            for (int i = 0; i < data->getNumSamples(); ++i)
                samples[i] = std::isfinite (samples[i]) ? juce::jlimit (-maxSampleMagnitude, maxSampleMagnitude, samples[i])
                                                        : 0.0f;
        }
    }

    waveform.clear();

    // The summary reads what the sound plays: through the sound's own reader, and no
    // further than the sound (past that the file has nothing). Left to pick a decoder
    // by content, the summary once took a short MP3 for a FLAC stream of millions of
    // frames and read it for a minute.
    const auto hashCode = source->hashCode();
    waveform.setReader (new juce::AudioSubsectionReader (reader.release(), 0, juce::jmax ((juce::int64) 0, playableFrames), true),
                        hashCode);
}

juce::int64 ASamplerSound::framesTheFileCanHold (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    static const juce::StringArray uncompressedFormats { juce::WavAudioFormat().getFormatName(),
                                                         juce::AiffAudioFormat().getFormatName() };

    if (fileBytes <= 0)
        return 0;

    if (uncompressedFormats.contains (reader.getFormatName()))
    {
        const auto bytesPerFrame = (juce::int64) reader.numChannels * (((juce::int64) reader.bitsPerSample + 7) / 8);
        return bytesPerFrame > 0 ? fileBytes / bytesPerFrame : 0;
    }

    return fileBytes > std::numeric_limits<juce::int64>::max() / maxFramesPerCompressedByte
               ? std::numeric_limits<juce::int64>::max()
               : fileBytes * maxFramesPerCompressedByte;
}

bool ASamplerSound::appliesToNote (int midiNoteNumber)
{
    return midiNoteNumber >= 0 && midiNotes[midiNoteNumber];
}

bool ASamplerSound::appliesToChannel (int)
{
    return true;
}

void ASamplerSound::resetSmoothers() noexcept
{
    const auto steps = (int) (rampSeconds * sourceSampleRate);

    for (auto* smoother : { &volumeSmoother, &panSmoother, &lowPassSmoother, &highPassSmoother })
        smoother->reset (steps);
}
