#include "SampleFormats.h"

#include <algorithm>

namespace
{
    constexpr juce::uint32 chunkName (const char* name) noexcept
    {
        return (juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8)
             | ((juce::uint32) (juce::uint8) name[2] << 16) | ((juce::uint32) (juce::uint8) name[3] << 24);
    }

    // Neither reader knows this chunk: it skips it.
    constexpr char skippedChunkName[] = "bxSk";

    // The walks below follow JUCE 7.0.5's WavAudioFormatReader and AiffAudioFormatReader
    // step by step (positions, sizes, padding), so that every chunk a reader visits is
    // found; the readers may stop earlier than these walks, never later.
    std::vector<juce::int64> walkWav (juce::InputStream& in, bool& tooMany)
    {
        std::vector<juce::int64> found;
        juce::uint64 end = 0;
        juce::int64 dataLength = 0;
        bool isRF64 = false;

        const auto firstChunkType = (juce::uint32) in.readInt();

        if (firstChunkType == chunkName ("RF64"))
        {
            in.skipNextBytes (4);
            isRF64 = true;
        }
        else if (firstChunkType == chunkName ("RIFF"))
        {
            const auto len = (juce::uint64) (juce::uint32) in.readInt();
            end = len + (juce::uint64) in.getPosition();
        }
        else
        {
            return found;
        }

        const auto startOfRiffChunk = in.getPosition();

        if ((juce::uint32) in.readInt() != chunkName ("WAVE"))
            return found;

        if (isRF64 && (juce::uint32) in.readInt() == chunkName ("ds64"))
        {
            const auto length = (juce::uint32) in.readInt();

            if (length < 28)
                return found;

            const auto chunkEnd = in.getPosition() + length + (length & 1);
            end = (juce::uint64) in.readInt64() + (juce::uint64) startOfRiffChunk;
            dataLength = in.readInt64();
            in.setPosition (chunkEnd);
        }

        while ((juce::uint64) in.getPosition() < end && ! in.isExhausted())
        {
            const auto chunkStart = in.getPosition();
            const auto chunkType = (juce::uint32) in.readInt();
            const auto length = (juce::uint32) in.readInt();
            auto chunkEnd = in.getPosition() + length + (length & 1);

            if (chunkType == chunkName ("data"))
            {
                if (isRF64 && dataLength > 0)
                    chunkEnd = in.getPosition() + dataLength + (dataLength & 1);
            }
            else if (chunkType != chunkName ("fmt "))
            {
                if (found.size() == SampleFormats::maxMetadataChunks)
                {
                    tooMany = true;
                    break;
                }

                found.push_back (chunkStart);
            }

            in.setPosition (chunkEnd);
        }

        return found;
    }

    std::vector<juce::int64> walkAiff (juce::InputStream& in, bool& tooMany)
    {
        std::vector<juce::int64> found;

        if ((juce::uint32) in.readInt() != chunkName ("FORM"))
            return found;

        const auto len = in.readIntBigEndian();
        const auto end = in.getPosition() + len;
        const auto formType = (juce::uint32) in.readInt();

        if (formType != chunkName ("AIFF") && formType != chunkName ("AIFC"))
            return found;

        while (in.getPosition() < end)
        {
            const auto chunkStart = in.getPosition();
            const auto chunkType = (juce::uint32) in.readInt();
            const auto length = (juce::uint32) in.readIntBigEndian();
            const auto chunkEnd = in.getPosition() + length;

            if (chunkType != chunkName ("FVER") && chunkType != chunkName ("COMM") && chunkType != chunkName ("SSND"))
            {
                if (found.size() == SampleFormats::maxMetadataChunks)
                {
                    tooMany = true;
                    break;
                }

                found.push_back (chunkStart);
            }

            if (in.isExhausted())
                break;

            in.setPosition (chunkEnd + (chunkEnd & 1));
        }

        return found;
    }

    // The wrapped stream, with the names of the chunks starting at the given
    // positions replaced. Owns the wrapped stream until released.
    class ChunkRenamingStream final : public juce::InputStream
    {
    public:
        ChunkRenamingStream (juce::InputStream* sourceToUse, std::vector<juce::int64> chunkStarts)
            : source (sourceToUse), renamed (std::move (chunkStarts))
        {
        }

        juce::InputStream* releaseSource() { return source.release(); }

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            const auto start = source->getPosition();
            const auto numRead = source->read (destBuffer, maxBytesToRead);

            if (numRead <= 0)
                return numRead;

            const auto readEnd = start + numRead;
            auto* bytes = static_cast<char*> (destBuffer);

            // Chunk names that overlap the bytes just read.
            for (auto it = std::lower_bound (renamed.begin(), renamed.end(), start - 3);
                 it != renamed.end() && *it < readEnd; ++it)
            {
                for (int i = 0; i < 4; ++i)
                {
                    const auto position = *it + i;

                    if (position >= start && position < readEnd)
                        bytes[position - start] = skippedChunkName[i];
                }
            }

            return numRead;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        const std::vector<juce::int64> renamed;
    };

    // A reader of the base format that sees the stream without its metadata chunks.
    template <typename Format>
    juce::AudioFormatReader* createAudioOnlyReader (Format& format, juce::InputStream* sourceStream,
                                                    bool deleteStreamIfOpeningFails, bool isAiff)
    {
        if (sourceStream == nullptr)
            return nullptr;

        const auto start = sourceStream->getPosition();
        bool tooMany = false;
        auto chunks = isAiff ? walkAiff (*sourceStream, tooMany) : walkWav (*sourceStream, tooMany);
        sourceStream->setPosition (start);

        if (tooMany)
        {
            if (deleteStreamIfOpeningFails)
                delete sourceStream;

            return nullptr;
        }

        std::sort (chunks.begin(), chunks.end());
        auto* wrapper = new ChunkRenamingStream (sourceStream, std::move (chunks));

        if (auto* reader = format.Format::createReaderFor (wrapper, false))
            return reader;

        // The base reader failed and left the wrapper to us.
        wrapper->releaseSource();
        delete wrapper;

        if (deleteStreamIfOpeningFails)
            delete sourceStream;

        return nullptr;
    }

    class AudioOnlyWavFormat final : public juce::WavAudioFormat
    {
    public:
        juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override
        {
            return createAudioOnlyReader<juce::WavAudioFormat> (*this, sourceStream, deleteStreamIfOpeningFails, false);
        }

        // Reads the whole header through the mapped file: not taken.
        juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File&) override { return nullptr; }
        juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream*) override { return nullptr; }
    };

    class AudioOnlyAiffFormat final : public juce::AiffAudioFormat
    {
    public:
        juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override
        {
            return createAudioOnlyReader<juce::AiffAudioFormat> (*this, sourceStream, deleteStreamIfOpeningFails, true);
        }

        juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File&) override { return nullptr; }
        juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream*) override { return nullptr; }
    };
}

namespace SampleFormats
{
    void registerAll (juce::AudioFormatManager& formatManager)
    {
        formatManager.registerFormat (new AudioOnlyWavFormat(), true);
        formatManager.registerFormat (new AudioOnlyAiffFormat(), false);
        formatManager.registerFormat (new juce::FlacAudioFormat(), false);
        formatManager.registerFormat (new juce::OggVorbisAudioFormat(), false);
        formatManager.registerFormat (new juce::MP3AudioFormat(), false);
    }

    std::vector<juce::int64> findMetadataChunks (juce::InputStream& stream, bool isAiff)
    {
        const auto start = stream.getPosition();
        bool tooMany = false;
        auto chunks = isAiff ? walkAiff (stream, tooMany) : walkWav (stream, tooMany);
        stream.setPosition (start);
        return chunks;
    }
}
