#include "RenderOutput.h"

namespace
{
    constexpr int channelsPerBus = 2;
    constexpr float carriesSoundThreshold = 1.0f / 16777216.0f; // below half a 24-bit step

    float peakOf (const juce::AudioBuffer<float>& audio, int firstChannel, int numChannels)
    {
        float peak = 0.0f;
        for (int ch = firstChannel; ch < firstChannel + numChannels; ++ch)
            peak = juce::jmax (peak, audio.getMagnitude (ch, 0, audio.getNumSamples()));
        return peak;
    }
}

RenderOutput::RenderOutput (Format f) : format (f) {}

RenderOutput::~RenderOutput()
{
    discardAll();
}

bool RenderOutput::isFlac (const juce::File& file)
{
    return file.hasFileExtension (".flac");
}

juce::String RenderOutput::stemFileName (int busIndex, const juce::String& extension)
{
    return "output-" + juce::String (busIndex + 1).paddedLeft ('0', 2) + extension;
}

std::unique_ptr<RenderOutput::Target> RenderOutput::openTarget (const juce::File& file, int numChannels, juce::String& error)
{
    if (file.isDirectory())
    {
        error = "cannot write " + file.getFullPathName() + ": it is a folder";
        return {};
    }

    if (! file.getParentDirectory().isDirectory())
    {
        error = "cannot write " + file.getFullPathName() + ": no such folder";
        return {};
    }

    if (file.exists() && ! file.hasWriteAccess())
    {
        error = "cannot write " + file.getFullPathName() + ": permission denied";
        return {};
    }

    auto target = std::make_unique<Target>();
    target->file = file;
    target->temp = std::make_unique<juce::TemporaryFile> (file, juce::TemporaryFile::useHiddenFile);

    auto stream = std::make_unique<juce::FileOutputStream> (target->temp->getFile());
    if (stream->failedToOpen())
    {
        error = "cannot write " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
        return {};
    }

    const bool flac = isFlac (file);
    juce::AudioFormat& audioFormat = flac ? static_cast<juce::AudioFormat&> (flacFormat) : wavFormat;
    const auto bits = (format.floatSamples && ! flac) ? floatBitDepth : integerBitDepth;

    target->writer.reset (audioFormat.createWriterFor (stream.get(), format.sampleRate, (unsigned int) numChannels,
                                                       bits, {}, 0));
    if (target->writer == nullptr)
    {
        error = "cannot write " + juce::String (numChannels) + " channels at " + juce::String (format.sampleRate)
                + " Hz as " + audioFormat.getFormatName() + ": " + file.getFullPathName();
        return {};
    }

    target->stream = stream.release(); // the writer owns it now
    return target;
}

bool RenderOutput::openMix (const juce::File& target, bool multichannel, int numSourceChannels, juce::String& error)
{
    mixAllChannels = multichannel;
    mix = openTarget (target, multichannel ? numSourceChannels : channelsPerBus, error);
    return mix != nullptr;
}

bool RenderOutput::openStems (const juce::File& folder, const juce::String& extension, int numSourceChannels,
                              juce::String& error)
{
    if (folder.existsAsFile())
    {
        error = "cannot write stems into " + folder.getFullPathName() + ": it is a file";
        return false;
    }

    if (! folder.isDirectory())
    {
        const auto created = folder.createDirectory();
        if (created.failed())
        {
            error = "cannot create " + folder.getFullPathName() + ": " + created.getErrorMessage();
            return false;
        }
    }

    for (int bus = 0; bus < numSourceChannels / channelsPerBus; ++bus)
    {
        auto stem = openTarget (folder.getChildFile (stemFileName (bus, extension)), channelsPerBus, error);
        if (stem == nullptr)
            return false;
        stem->firstSourceChannel = bus * channelsPerBus;
        stems.push_back (std::move (stem));
    }

    return true;
}

bool RenderOutput::write (const juce::AudioBuffer<float>& audio)
{
    const auto numSamples = audio.getNumSamples();

    if (mix != nullptr)
    {
        if (mixAllChannels)
        {
            mixPeak = juce::jmax (mixPeak, peakOf (audio, 0, audio.getNumChannels()));
            if (! mix->writer->writeFromAudioSampleBuffer (audio, 0, numSamples))
                return failedWriting (*mix);
        }
        else
        {
            // Left channels of all buses into the left of the mix, right into right.
            if (mixBuffer.getNumSamples() < numSamples)
                mixBuffer.setSize (channelsPerBus, numSamples, false, false, true);

            for (int side = 0; side < channelsPerBus; ++side)
            {
                mixBuffer.clear (side, 0, numSamples);
                for (int ch = side; ch < audio.getNumChannels(); ch += channelsPerBus)
                    mixBuffer.addFrom (side, 0, audio, ch, 0, numSamples);
            }

            juce::AudioBuffer<float> mixed (mixBuffer.getArrayOfWritePointers(), channelsPerBus, numSamples);
            mixPeak = juce::jmax (mixPeak, peakOf (mixed, 0, channelsPerBus));
            if (! mix->writer->writeFromAudioSampleBuffer (mixed, 0, numSamples))
                return failedWriting (*mix);
        }
    }

    for (auto& stem : stems)
    {
        const juce::AudioBuffer<float> bus (const_cast<float* const*> (audio.getArrayOfReadPointers()) + stem->firstSourceChannel,
                                            channelsPerBus, numSamples);

        if (! stem->carriesSound && peakOf (bus, 0, channelsPerBus) > carriesSoundThreshold)
            stem->carriesSound = true;

        if (! stem->writer->writeFromAudioSampleBuffer (bus, 0, numSamples))
            return failedWriting (*stem);
    }

    return true;
}

bool RenderOutput::failedWriting (const Target& target)
{
    const auto status = target.stream->getStatus();
    writeError = "cannot write " + target.file.getFullPathName()
                 + (status.failed() ? ": " + status.getErrorMessage() : juce::String());
    return false;
}

juce::Result RenderOutput::finish (Target& target)
{
    // A WAV writer puts its final header in place on flush; a full disk shows in
    // the stream's status here at the latest.
    if (! isFlac (target.file))
        target.writer->flush();

    const auto status = target.stream->getStatus();
    target.writer.reset();
    target.stream = nullptr;
    return status;
}

bool RenderOutput::commit (juce::String& error)
{
    std::vector<Target*> toKeep;
    if (mix != nullptr)
        toKeep.push_back (mix.get());
    for (auto& stem : stems)
        if (stem->carriesSound)
            toKeep.push_back (stem.get());

    // Every file is complete before the first one replaces its target.
    for (auto* target : toKeep)
    {
        const auto finished = finish (*target);
        if (finished.failed())
        {
            error = "cannot write " + target->file.getFullPathName() + ": " + finished.getErrorMessage();
            discardAll();
            return false;
        }
    }

    for (auto* target : toKeep)
    {
        if (! target->temp->overwriteTargetFileWithTemporary())
        {
            error = "cannot move the finished file into place: " + target->file.getFullPathName();
            discardAll();
            return false;
        }
        writtenFiles.add (target->file);
    }

    discardAll();
    return true;
}

void RenderOutput::discardAll()
{
    // A TemporaryFile deletes its file when destroyed; the writer must close it first.
    if (mix != nullptr)
        mix->writer.reset();
    for (auto& stem : stems)
        stem->writer.reset();

    mix.reset();
    stems.clear();
}
