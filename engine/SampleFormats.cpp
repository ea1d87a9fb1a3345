/*
 * Registers audio format readers that take only a file's audio. A WAV or AIFF stream is first
 * walked chunk by chunk to find where each chunk other than the audio's starts. It is then handed
 * to the stock reader through a wrapping stream that rewrites those chunks' names as it reads, and
 * a reader whose frame layout fails the whole-frame check is refused. FLAC goes through a reader
 * of its own that drives libFLAC through callbacks and buffers each decoded block in a reservoir.
 * createReader picks a format from the content's first bytes, falling back to the file's
 * extension, and findMetadataChunks runs the same walks for other callers.
 */
#include "SampleFormats.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

namespace
{
    // Packs four characters first byte lowest, the same value readInt gives for those four bytes
    // in a stream. Comparing it with readInt therefore matches bytes in file order, for AIFF's
    // big-endian files as much as for WAV.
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
        // Positions of the header (the four-byte name) of each chunk other than data and fmt, in
        // walk order. end stays 0 for RF64 until ds64 sets it, so an RF64 stream without a ds64
        // chunk yields no chunks.
        std::vector<juce::int64> found;
        juce::uint64 end = 0;
        juce::int64 dataLength = 0;
        bool isRF64 = false;

        const auto firstChunkType = (juce::uint32) in.readInt();

        if (firstChunkType == chunkName ("RF64"))
        {
            // RF64's 32-bit size field is skipped; the sizes come from ds64.
            in.skipNextBytes (4);
            isRF64 = true;
        }
        else if (firstChunkType == chunkName ("RIFF"))
        {
            const auto len = (juce::uint64) (juce::uint32) in.readInt();
            // The walk ends this many bytes after the size field: a size of 1000 read at position
            // 8 gives an end of 1008.
            end = len + (juce::uint64) in.getPosition();
        }
        else
        {
            return found;
        }

        // The position of "WAVE", from which ds64's RIFF size counts.
        const auto startOfRiffChunk = in.getPosition();

        if ((juce::uint32) in.readInt() != chunkName ("WAVE"))
            return found;

        // The readInt runs only for RF64, because && stops early. If the chunk there is not ds64,
        // end stays 0 and the loop below walks nothing.
        if (isRF64 && (juce::uint32) in.readInt() == chunkName ("ds64"))
        {
            const auto length = (juce::uint32) in.readInt();

            // A ds64 shorter than 28 bytes ends the walk with nothing found.
            if (length < 28)
                return found;

            // The end is taken before the 64-bit fields are read, and padded to an even position.
            const auto chunkEnd = in.getPosition() + length + (length & 1);
            end = (juce::uint64) in.readInt64() + (juce::uint64) startOfRiffChunk;
            // Replaces the data chunk's 32-bit size when it is positive.
            dataLength = in.readInt64();
            in.setPosition (chunkEnd);
        }

        // Stops at the RIFF end or when the stream runs out, whichever comes first.
        while ((juce::uint64) in.getPosition() < end && ! in.isExhausted())
        {
            const auto chunkStart = in.getPosition();
            const auto chunkType = (juce::uint32) in.readInt();
            const auto length = (juce::uint32) in.readInt();
            // Chunks are padded to an even length: a length of 7 read with the stream at 108 gives
            // a next chunk at 116.
            auto chunkEnd = in.getPosition() + length + (length & 1);

            if (chunkType == chunkName ("data"))
            {
                if (isRF64 && dataLength > 0)
                    chunkEnd = in.getPosition() + dataLength + (dataLength & 1);
            }
            else if (chunkType != chunkName ("fmt "))
            {
                // At the cap a further chunk sets tooMany and ends the walk. With 4096 positions
                // already found, a 4097th non-audio chunk is what trips it, and the caller refuses
                // the file.
                if (found.size() == SampleFormats::maxMetadataChunks)
                {
                    tooMany = true;
                    break;
                }

                // The header's start is recorded, because the chunk's name is what the renaming
                // stream rewrites.
                found.push_back (chunkStart);
            }

            in.setPosition (chunkEnd);
        }

        return found;
    }

    std::vector<juce::int64> walkAiff (juce::InputStream& in, bool& tooMany)
    {
        // AIFF sizes are big-endian. FVER, COMM and SSND are kept, and every other chunk is
        // listed.
        std::vector<juce::int64> found;

        if ((juce::uint32) in.readInt() != chunkName ("FORM"))
            return found;

        const auto len = in.readIntBigEndian();
        // The end is the position after the FORM size plus that size.
        const auto end = in.getPosition() + len;
        const auto formType = (juce::uint32) in.readInt();

        if (formType != chunkName ("AIFF") && formType != chunkName ("AIFC"))
            return found;

        // Unlike the WAV walk, exhaustion is checked inside the loop, after a chunk has been
        // recorded.
        while (in.getPosition() < end)
        {
            const auto chunkStart = in.getPosition();
            const auto chunkType = (juce::uint32) in.readInt();
            const auto length = (juce::uint32) in.readIntBigEndian();
            // Padding is applied only when moving on: a chunk ending at 101 puts the next one at
            // 102.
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

            // The chunk is listed before this check, so a header read at the very end of the
            // stream is still renamed.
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
        // Takes ownership of sourceToUse. chunkStarts must be in ascending order, because read
        // finds them with lower_bound.
        ChunkRenamingStream (juce::InputStream* sourceToUse, std::vector<juce::int64> chunkStarts)
            : source (sourceToUse), renamed (std::move (chunkStarts))
        {
        }

        // Gives up ownership, so deleting the wrapper afterwards leaves the source alive.
        juce::InputStream* releaseSource() { return source.release(); }

        // Length and position pass straight through, so chunk offsets mean the same in both
        // streams.
        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            // Taken before the read, to map stream positions onto the buffer.
            const auto start = source->getPosition();
            const auto numRead = source->read (destBuffer, maxBytesToRead);

            if (numRead <= 0)
                return numRead;

            // readEnd is exclusive: a read of 10 bytes at 100 covers 100 to 109.
            const auto readEnd = start + numRead;
            auto* bytes = static_cast<char*> (destBuffer);

            // Chunk names that overlap the bytes just read.
            for (auto it = std::lower_bound (renamed.begin(), renamed.end(), start - 3);
                 it != renamed.end() && *it < readEnd; ++it)
            {
                // Only name bytes that fall inside this read are written. With a chunk at 100 and
                // a read starting at 102, the buffer's first two bytes get the name's third and
                // fourth characters. Starting lower_bound at start - 3 is what finds such a chunk.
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
        // Sorted ascending; fixed for the wrapper's lifetime.
        const std::vector<juce::int64> renamed;
    };

    // A reader of the base format that sees the stream without its metadata chunks.
    // JUCE 7.0.5's WAV and AIFF readers decode samples of 8, 16, 24 and 32 bits only, and
    // read whole frames through a buffer of this size: a frame of less than a byte
    // divided by zero (a 4-bit AIFF), a frame larger than the buffer read nothing and
    // never returned, and other sample sizes were left undecoded. Such files are refused.
    constexpr int readersFrameBufferBytes = 480 * 3 * 4;

    // True only for 8, 16, 24 or 32-bit samples whose frame, at one spare byte per channel, fits
    // the buffer. Two channels of 24 bits need 2 × 4 = 8 bytes against 5760, while 32-bit samples
    // allow at most 1152 channels.
    bool readsWholeFrames (const juce::AudioFormatReader& reader)
    {
        const auto bits = reader.bitsPerSample;

        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return false;

        // One byte a channel to spare: the WAV reader may take its frame size from the
        // header's byte rate, which exceeds the samples' by less than that.
        return reader.numChannels > 0
            && (juce::uint64) reader.numChannels * (bits / 8 + 1) <= (juce::uint64) readersFrameBufferBytes;
    }

    // Format is the base class. The walk happens first, and the stream is then put back so the
    // reader starts where the caller's stream stood.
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

        // Refused before any reader is built; the stream is deleted only if the caller asked for
        // that.
        if (tooMany)
        {
            if (deleteStreamIfOpeningFails)
                delete sourceStream;

            return nullptr;
        }

        // The renaming stream needs ascending positions, so they are sorted before it is built.
        std::sort (chunks.begin(), chunks.end());
        // From here the wrapper owns the source.
        auto* wrapper = new ChunkRenamingStream (sourceStream, std::move (chunks));

        // Qualified with Format:: so the base class's reader is built, not this override again.
        // Passing false keeps the wrapper alive when opening fails. On success the reader owns the
        // wrapper as its input.
        if (auto* reader = format.Format::createReaderFor (wrapper, false))
        {
            if (readsWholeFrames (*reader))
                return reader;

            // Clearing input stops the reader's destructor from deleting the wrapper.
            reader->input = nullptr; // the wrapper is dealt with below
            delete reader;
        }

        // No reader, or one refused: the wrapper is ours to delete.
        wrapper->releaseSource();
        // The source was released first, so deleting the wrapper leaves it to the caller's flag.
        delete wrapper;

        if (deleteStreamIfOpeningFails)
            delete sourceStream;

        return nullptr;
    }

    // JUCE 7.0.5's FLAC reader, but for one fault: it takes the channel count of the
    // stream's header for every frame. libFLAC hands a frame with fewer channels an
    // array whose other entries, after a seek, are never written, and JUCE read them
    // as sample pointers. Here a frame's missing channels repeat its last one.
    class FlacSampleReader final : public juce::AudioFormatReader
    {
    public:
        // Metadata processing calls metadataCallback, which fills in the rate, bit depth, length
        // and channels. Without STREAMINFO the sample rate is never set, and CheckedFlacFormat
        // refuses the reader unless it is positive. ok is false when libFLAC cannot make or start
        // a decoder.
        FlacSampleReader (juce::InputStream* in, const juce::String& nameOfFormat) : juce::AudioFormatReader (in, nameOfFormat)
        {
            lengthInSamples = 0;
            decoder = FLAC__stream_decoder_new();

            ok = decoder != nullptr
              && FLAC__stream_decoder_init_stream (decoder, readCallback, seekCallback, tellCallback, lengthCallback,
                                                   eofCallback, writeCallback, metadataCallback, errorCallback,
                                                   this) == FLAC__STREAM_DECODER_INIT_STATUS_OK;

            if (ok)
            {
                FLAC__stream_decoder_process_until_end_of_metadata (decoder);

                if (lengthInSamples == 0 && sampleRate > 0)
                {
                    // No length in the header: the whole stream is walked to find it.
                    scanningForLength = true;
                    // While scanningForLength is set, useSamples only adds up each frame's block
                    // size.
                    FLAC__stream_decoder_process_until_end_of_stream (decoder);
                    scanningForLength = false;
                    const auto length = lengthInSamples;

                    // The reset and second metadata pass return the decoder to the start.
                    // useMetadata then sets lengthInSamples to 0 again, which is why the scanned
                    // length is saved and put back.
                    FLAC__stream_decoder_reset (decoder);
                    FLAC__stream_decoder_process_until_end_of_metadata (decoder);
                    lengthInSamples = length;
                }
            }
        }

        ~FlacSampleReader() override
        {
            if (decoder != nullptr)
                FLAC__stream_decoder_delete (decoder);
        }

        // juce::Reservoir::doBufferedRead copies whatever part of the request bufferedRange holds,
        // then calls fillReservoir to move the range on, until the request is met or nothing more
        // comes. It returns the range it could not fill.
        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            if (! ok)
                return false;

            const auto getBufferedRange = [this] { return bufferedRange; };

            const auto readFromReservoir = [&] (const juce::Range<juce::int64> rangeToRead)
            {
                // Maps file positions to reservoir and destination indices. With the buffer at
                // 1024, a piece from 1100, startSampleInFile 1050 and offset 0, this reads
                // reservoir index 76 and writes at 50.
                const auto bufferIndices = rangeToRead - bufferedRange.getStart();
                const auto writePos = (juce::int64) startOffsetInDestBuffer + (rangeToRead.getStart() - startSampleInFile);

                // The reservoir's floats hold the int samples bit for bit, as useSamples writes
                // them. Channels beyond either buffer's count, and null destinations, are skipped.
                for (int i = juce::jmin (numDestChannels, reservoir.getNumChannels()); --i >= 0;)
                    if (destSamples[i] != nullptr)
                        std::memcpy (destSamples[i] + writePos, reservoir.getReadPointer (i) + bufferIndices.getStart(),
                                     (size_t) bufferIndices.getLength() * sizeof (int));
            };

            const auto fillReservoir = [this] (const juce::int64 requestedStart)
            {
                // Past the end an empty range is set at the requested start, so no samples arrive
                // and the rest is zeroed below.
                if (requestedStart >= lengthInSamples)
                {
                    bufferedRange = juce::Range<juce::int64>::emptyRange (requestedStart);
                    return;
                }

                // Seeks when the start lies before the buffer or more than 511 samples past it.
                // With 0 to 4096 buffered, a request at 5000 seeks to 5000 & ~511 = 4608.
                if (requestedStart < bufferedRange.getStart()
                    || juce::jmax (bufferedRange.getEnd(), bufferedRange.getStart() + (juce::int64) 511) < requestedStart)
                {
                    // As JUCE: seeks land on a multiple of 512 samples.
                    bufferedRange = juce::Range<juce::int64>::emptyRange (requestedStart & ~511);
                    // The seek hands a decoded block to writeCallback, and useSamples gives the
                    // empty range set above its length.
                    FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) bufferedRange.getStart());
                    return;
                }

                // Otherwise the next block follows on: the range restarts at the old end, and
                // process_single decodes one frame into it.
                bufferedRange = juce::Range<juce::int64>::emptyRange (bufferedRange.getEnd());
                FLAC__stream_decoder_process_single (decoder);
            };

            const auto remaining = juce::Reservoir::doBufferedRead (juce::Range<juce::int64> { startSampleInFile, startSampleInFile + numSamples },
                                                                    getBufferedRange, readFromReservoir, fillReservoir);

            // Any part left unread is zeroed in every destination channel, not just the ones the
            // reservoir has.
            if (! remaining.isEmpty())
                for (int i = numDestChannels; --i >= 0;)
                    if (destSamples[i] != nullptr)
                        juce::zeromem (destSamples[i] + startOffsetInDestBuffer + (remaining.getStart() - startSampleInFile),
                                       (size_t) remaining.getLength() * sizeof (int));

            return true;
        }

    private:
        void useMetadata (const FLAC__StreamMetadata_StreamInfo& info)
        {
            sampleRate = info.sample_rate;
            bitsPerSample = info.bits_per_sample;
            lengthInSamples = (unsigned int) info.total_samples; // as JUCE
            numChannels = info.channels;

            // Room for two of the largest blocks the header declares; useSamples grows it if a
            // frame is larger.
            reservoir.setSize ((int) numChannels, 2 * (int) info.max_blocksize, false, false, true);
        }

        void useSamples (const FLAC__int32* const buffer[], int frameChannels, int numSamples)
        {
            if (scanningForLength)
            {
                lengthInSamples += numSamples;
                return;
            }

            // A frame larger than the reservoir grows it before it is copied in.
            if (numSamples > reservoir.getNumSamples())
                reservoir.setSize ((int) numChannels, numSamples, false, false, true);

            // Left-justifies samples to 32 bits: 16-bit samples shift by 16, 24-bit by 8. jlimit
            // keeps the shift within 0 to 31.
            const auto bitsToShift = juce::jlimit (0, 31, 32 - (int) bitsPerSample);

            // Channel i reads frame channel min(i, frameChannels - 1), falling back to lower
            // non-null entries. A mono frame in a stereo stream feeds both channels from
            // buffer[0]. With no frame channels nothing is found, and that channel keeps its old
            // samples.
            for (int i = 0; i < (int) numChannels; ++i)
            {
                // Only the frame's own channels are there to read.
                int n = juce::jmin (i, frameChannels - 1);
                const FLAC__int32* src = n >= 0 ? buffer[n] : nullptr;

                while (src == nullptr && n > 0)
                    src = buffer[--n];

                if (src != nullptr)
                {
                    auto* dest = reinterpret_cast<int*> (reservoir.getWritePointer (i));

                    for (int j = 0; j < numSamples; ++j)
                        dest[j] = (int) ((juce::uint32) src[j] << bitsToShift);
                }
            }

            // The start was set by fillReservoir; only the length comes from the frame.
            bufferedRange.setLength (numSamples);
        }

        static FlacSampleReader& self (void* clientData) { return *static_cast<FlacSampleReader*> (clientData); }

        // A negative count from the stream is reported as zero bytes.
        static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* clientData)
        {
            *bytes = (size_t) juce::jmax (0, self (clientData).input->read (buffer, (int) *bytes));
            return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
        }

        static FLAC__StreamDecoderSeekStatus seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* clientData)
        {
            self (clientData).input->setPosition ((juce::int64) offset);
            return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
        }

        static FLAC__StreamDecoderTellStatus tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* clientData)
        {
            *offset = (FLAC__uint64) self (clientData).input->getPosition();
            return FLAC__STREAM_DECODER_TELL_STATUS_OK;
        }

        static FLAC__StreamDecoderLengthStatus lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length, void* clientData)
        {
            *length = (FLAC__uint64) self (clientData).input->getTotalLength();
            return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
        }

        static FLAC__bool eofCallback (const FLAC__StreamDecoder*, void* clientData)
        {
            return self (clientData).input->isExhausted();
        }

        static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                             const FLAC__int32* const buffer[], void* clientData)
        {
            // Passes the frame's own channel count and block size, not the header's.
            self (clientData).useSamples (buffer, (int) frame->header.channels, (int) frame->header.blocksize);
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* clientData)
        {
            // Only STREAMINFO is used; every other metadata block is passed over.
            if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
                self (clientData).useMetadata (metadata->data.stream_info);
        }

        // Decoder errors are not acted on here.
        static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

        FLAC__StreamDecoder* decoder = nullptr;
        juce::AudioBuffer<float> reservoir;
        // The file's sample range the reservoir holds, starting at its index 0.
        juce::Range<juce::int64> bufferedRange;
        bool ok = false, scanningForLength = false;
    };

    class CheckedFlacFormat final : public juce::FlacAudioFormat
    {
    public:
        // Refused unless STREAMINFO supplied a sample rate. When the caller keeps the stream,
        // clearing input stops the reader's destructor from deleting it.
        juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override
        {
            auto reader = std::make_unique<FlacSampleReader> (sourceStream, getFormatName());

            if (reader->sampleRate > 0)
                return reader.release();

            if (! deleteStreamIfOpeningFails)
                reader->input = nullptr;

            return nullptr;
        }
    };

    class AudioOnlyWavFormat final : public juce::WavAudioFormat
    {
    public:
        // The base class's reader, seen through the walk and renaming above.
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

        // As for WAV, no mapped reader is offered.
        juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File&) override { return nullptr; }
        juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream*) override { return nullptr; }
    };
}

namespace SampleFormats
{
    // WAV is registered as the manager's default format; the others follow in a fixed order.
    void registerAll (juce::AudioFormatManager& formatManager)
    {
        formatManager.registerFormat (new AudioOnlyWavFormat(), true);
        formatManager.registerFormat (new AudioOnlyAiffFormat(), false);
        formatManager.registerFormat (new CheckedFlacFormat(), false);
        formatManager.registerFormat (new juce::OggVorbisAudioFormat(), false);
        formatManager.registerFormat (new juce::MP3AudioFormat(), false);
    }

    juce::String extensionForContent (juce::InputStream& stream)
    {
        const auto start = stream.getPosition();
        juce::uint8 head[12] = {};
        // Up to 12 bytes; fewer for a short stream.
        const auto numRead = stream.read (head, (int) sizeof (head));

        const auto named = [&] (int offset, const char* tag)
        {
            // Each tag check is bounded by what was read: on a 6-byte stream, named (8, ...) is
            // false.
            return numRead >= offset + 4 && std::memcmp (head + offset, tag, 4) == 0;
        };

        // An MPEG audio frame header: the sync bits, a layer, and a bit rate and sample
        // rate that are not the reserved values.
        const auto isMpegFrame = [] (const juce::uint8* h)
        {
            return h[0] == 0xff && (h[1] & 0xe0) == 0xe0 && ((h[1] >> 1) & 3) != 0
                && ((h[2] >> 4) & 0xf) != 0xf && ((h[2] >> 2) & 3) != 3;
        };

        juce::String extension;

        if ((named (0, "RIFF") || named (0, "RF64")) && named (8, "WAVE"))
            extension = ".wav";
        else if (named (0, "FORM") && (named (8, "AIFF") || named (8, "AIFC")))
            extension = ".aiff";
        else if (named (0, "fLaC"))
            extension = ".flac";
        else if (named (0, "OggS"))
            extension = ".ogg";
        else if (numRead >= 10 && std::memcmp (head, "ID3", 3) == 0)
        {
            // The tag's size is four bytes of seven bits each. FLAC files may carry such
            // a tag too; what follows it tells them apart.
            const auto tagSize = ((juce::int64) (head[6] & 0x7f) << 21) | ((juce::int64) (head[7] & 0x7f) << 14)
                               | ((juce::int64) (head[8] & 0x7f) << 7) | (juce::int64) (head[9] & 0x7f);
            // With size bytes 00 00 02 01 the tag holds 257 bytes, so the FLAC marker is looked
            // for at start + 267.
            char afterTag[4] = {};
            // A failed seek or short read counts as MP3.
            const auto isFlac = stream.setPosition (start + 10 + tagSize) && stream.read (afterTag, 4) == 4
                                && std::memcmp (afterTag, "fLaC", 4) == 0;
            extension = isFlac ? ".flac" : ".mp3";
        }
        else if (numRead >= 4 && isMpegFrame (head))
            extension = ".mp3";

        // Put back on every path, including after the ID3 seek.
        stream.setPosition (start);
        return extension;
    }

    // A separate probe stream sniffs the content and is destroyed at the end of the if. If the
    // source cannot make one, no format is chosen and the result is null.
    std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formatManager,
                                                           juce::InputSource& source, const juce::File& file)
    {
        juce::AudioFormat* format = nullptr;

        if (const std::unique_ptr<juce::InputStream> probe (source.createInputStream()); probe != nullptr)
        {
            if (const auto extension = extensionForContent (*probe); extension.isNotEmpty())
                format = formatManager.findFormatForFileExtension (extension);
            else
                format = formatManager.findFormatForFileExtension (file.getFileExtension());
        }

        if (format == nullptr)
            return {};

        // A fresh stream starts the reader at the beginning. Passing true lets the format delete
        // it if opening fails.
        auto* stream = source.createInputStream();
        if (stream == nullptr)
            return {};

        return std::unique_ptr<juce::AudioFormatReader> (format->createReaderFor (stream, true));
    }

    std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formatManager, const juce::File& file)
    {
        juce::FileInputSource source (file);
        return createReader (formatManager, source, file);
    }

    // The tooMany flag is dropped here, so at most maxMetadataChunks positions come back.
    std::vector<juce::int64> findMetadataChunks (juce::InputStream& stream, bool isAiff)
    {
        const auto start = stream.getPosition();
        bool tooMany = false;
        auto chunks = isAiff ? walkAiff (stream, tooMany) : walkWav (stream, tooMany);
        stream.setPosition (start);
        return chunks;
    }
}
