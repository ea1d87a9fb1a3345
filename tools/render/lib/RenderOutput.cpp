/*
 * Collects the rendered blocks into hidden temporary files, one mix file and optionally one stereo
 * stem per bus, and moves them over their targets only in commit(). openMix() and openStems()
 * create Targets through openTarget(), which picks a Wav24Writer for 24-bit WAV, or a JUCE WAV or
 * FLAC writer otherwise. write() sums or copies each block into the mix, feeds every stem and
 * tracks the mix peak and which stems carry sound; writeTo() converts to integers when the writer
 * needs it. commit() finishes every kept file before moving any, and discardAll(), also run by the
 * destructor, closes and drops every temporary.
 */
#include "RenderOutput.h"
#include "IntegerSamples.h"
#include "SampleScan.h"
#include "Wav24Writer.h"


namespace
{
    constexpr int channelsPerBus = 2;
    constexpr float carriesSoundThreshold = 1.0f / 16777216.0f; // below half a 24-bit step

    // The peak is the largest magnitude over all samples of the given channels; an empty range
    // gives 0.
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
    // An output that was never committed leaves no file: its temporaries are closed and dropped
    // here.
    discardAll();
}

bool RenderOutput::isFlac (const juce::File& file)
{
    return file.hasFileExtension (".flac");
}

juce::String RenderOutput::stemFileName (int busIndex, const juce::String& extension)
{
    // busIndex counts from 0 and the number from 1, two digits wide: bus 0 gives "output-01.wav",
    // bus 15 "output-16.wav".
    return "output-" + juce::String (busIndex + 1).paddedLeft ('0', 2) + extension;
}

std::unique_ptr<RenderOutput::Target> RenderOutput::openTarget (const juce::File& file, int numChannels, juce::String& error)
{
    // The checks run in order from the cheapest, so a folder, a missing parent folder or a
    // read-only existing file is named plainly before any temporary is made.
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

    if (! flac && ! format.floatSamples && Wav24Writer::canWrite (numChannels))
    {
        // The raw pointer is taken before the stream is moved into the Wav24Writer, which owns it
        // from then on.
        target->stream = stream.get();
        target->wav24 = std::make_unique<Wav24Writer> (std::move (stream), format.sampleRate, numChannels);
        return target;
    }

    juce::AudioFormat& audioFormat = flac ? static_cast<juce::AudioFormat&> (flacFormat) : wavFormat;
    // Float is possible only for WAV; a FLAC file is always 24-bit.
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
    // Without multichannel the mix is a stereo file whatever the number of source channels.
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
        // The folder is created only when absent; it stays even if a stem cannot be opened
        // afterwards.
        const auto created = folder.createDirectory();
        if (created.failed())
        {
            error = "cannot create " + folder.getFullPathName() + ": " + created.getErrorMessage();
            return false;
        }
    }

    // One stem per pair of channels: 32 source channels give 16 stems, bus b taking channels 2b
    // and 2b+1.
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

bool RenderOutput::writeTo (Target& target, const float* const* channels, int numChannels, int numSamples)
{
    // Any write failure goes through failedWriting(), which records the reason and returns false.
    if (target.wav24 != nullptr)
        return target.wav24->write (channels, numSamples) || failedWriting (target);

    auto& writer = *target.writer;

    // Float writers, and more channels than the pointer array holds, take the float samples
    // directly.
    if (writer.isFloatingPoint() || numChannels > maxChannels)
        return writer.writeFromFloatArrays (channels, numChannels, numSamples) || failedWriting (target);

    const auto needed = (size_t) numChannels * (size_t) numSamples;
    if (intSamples.size() < needed)
        intSamples.resize (needed);

    // The array is one longer than the channel limit and zero-filled, so the channel list handed
    // to the writer always ends in a null pointer.
    const int* ints[maxChannels + 1] = {};

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // intSamples grows only; channel ch occupies numSamples ints starting at ch * numSamples.
        auto* dest = intSamples.data() + (size_t) ch * (size_t) numSamples;
        IntegerSamples::fromFloat (dest, channels[ch], numSamples);
        ints[ch] = dest;
    }

    return writer.write (ints, numSamples) || failedWriting (target);
}

bool RenderOutput::write (const juce::AudioBuffer<float>& audio, juce::uint64 soundingChannels)
{
    const auto numSamples = audio.getNumSamples();

    // The mix is written before the stems; a failing mix write returns before any stem gets this
    // block.
    if (mix != nullptr)
    {
        if (mixAllChannels)
        {
            mixPeak = juce::jmax (mixPeak, peakOf (audio, 0, audio.getNumChannels()));
            if (! writeTo (*mix, audio.getArrayOfReadPointers(), audio.getNumChannels(), numSamples))
                return false;
        }
        else
        {
            // Left channels of all buses into the left of the mix, right into right.
            if (mixBuffer.getNumSamples() < numSamples)
                mixBuffer.setSize (channelsPerBus, numSamples, false, false, true);

            // With 32 channels, side 0 sums channels 0, 2, ..., 30 and side 1 sums 1, 3, ..., 31.
            for (int side = 0; side < channelsPerBus; ++side)
            {
                // A silent channel adds nothing: adding zero changes no sample.
                auto* sum = mixBuffer.getWritePointer (side);
                juce::FloatVectorOperations::clear (sum, numSamples);

                // A channel is added only if its sounding bit is set (channels 64 and up have no
                // bit and always pass) and carriesAnything accepts its samples.
                for (int ch = side; ch < audio.getNumChannels(); ch += channelsPerBus)
                    if ((ch >= 64 || ((soundingChannels >> ch) & 1) != 0) && carriesAnything (audio.getReadPointer (ch), numSamples))
                        juce::FloatVectorOperations::add (sum, audio.getReadPointer (ch), numSamples);
            }

            // The buffer wraps mixBuffer's memory at this block's length, since mixBuffer may be
            // longer from an earlier block.
            juce::AudioBuffer<float> mixed (mixBuffer.getArrayOfWritePointers(), channelsPerBus, numSamples);
            mixPeak = juce::jmax (mixPeak, peakOf (mixed, 0, channelsPerBus));
            if (! writeTo (*mix, mixed.getArrayOfReadPointers(), channelsPerBus, numSamples))
                return false;
        }
    }

    for (auto& stem : stems)
    {
        // The stem reads the bus's two channels in place, starting at its first source channel;
        // the const_cast only fits the constructor's signature and nothing writes through it.
        const juce::AudioBuffer<float> bus (const_cast<float* const*> (audio.getArrayOfReadPointers()) + stem->firstSourceChannel,
                                            channelsPerBus, numSamples);

        // Once any block of a bus peaks above the threshold, its stem is kept by commit(); a bus
        // that never does is dropped.
        if (! stem->carriesSound && peakOf (bus, 0, channelsPerBus) > carriesSoundThreshold)
            stem->carriesSound = true;

        if (! writeTo (*stem, bus.getArrayOfReadPointers(), channelsPerBus, numSamples))
            return false;
    }

    return true;
}

bool RenderOutput::failedWriting (const Target& target)
{
    const auto status = target.stream->getStatus();
    // A stream whose status shows no error still yields a message naming the file.
    writeError = "cannot write " + target.file.getFullPathName()
                 + (status.failed() ? ": " + status.getErrorMessage() : juce::String());
    return false;
}

juce::Result RenderOutput::finish (Target& target)
{
    // A WAV writer puts its final header in place on flush; a full disk shows in
    // the stream's status here at the latest.
    bool finished = true;
    if (target.wav24 != nullptr)
        finished = target.wav24->finish();
    else if (! isFlac (target.file))
        target.writer->flush();

    // A header that could not be finished counts as a failure even when the stream reports none.
    auto status = target.stream->getStatus();
    if (status.wasOk() && ! finished)
        status = juce::Result::fail ("the file's header could not be written");
    target.writer.reset();
    target.wav24.reset();
    // The stream pointer is cleared because resetting the writer above closed and deleted the
    // stream.
    target.stream = nullptr;
    return status;
}

bool RenderOutput::commit (juce::String& error)
{
    // The mix goes in first, so getWrittenFiles() lists it first; silent stems are left out and
    // disappear with discardAll().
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

    // Files are moved in the same order, and each one is recorded as written only after its move
    // succeeds.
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
        mix->closeFile();
    for (auto& stem : stems)
        stem->closeFile();

    mix.reset();
    stems.clear();
}
