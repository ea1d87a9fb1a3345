#include "Wav24Writer.h"
#include "IntegerSamples.h"

#include <cstring>

namespace
{
    constexpr int fixedHeaderBytes = 104;       // RIFF, the padding or ds64 chunk, fmt, data's chunk header
    constexpr size_t pendingCapacity = 96 * 1024; // a multiple of every frame size up to 32 channels

    int chunkName (const char* name) noexcept
    {
        return (int) juce::ByteOrder::littleEndianInt (name);
    }

    // The three low bytes of the sample's upper 24 bits, little-endian, as JUCE's 24-bit
    // writer stores them; four bytes are written, the fourth overwritten by the next sample.
    forcedinline unsigned char* store24 (unsigned char* dest, int sample) noexcept
    {
        const auto value = (juce::uint32) (sample >> 8);
       #if JUCE_LITTLE_ENDIAN
        std::memcpy (dest, &value, 4);
       #else
        dest[0] = (unsigned char) value;
        dest[1] = (unsigned char) (value >> 8);
        dest[2] = (unsigned char) (value >> 16);
       #endif
        return dest + 3;
    }

   #if defined (__SSE2__)
    // Four samples (their upper 24 bits) as twelve bytes, as store24 four times would store
    // them; sixteen are written, the last four overwritten by what follows.
    forcedinline unsigned char* store4x24 (unsigned char* dest, __m128i samples) noexcept
    {
        const auto x = _mm_and_si128 (_mm_srai_epi32 (samples, 8), _mm_set1_epi32 (0x00ffffff)); // a, b, c, d
        // In each 64-bit half, the second value moved down against the first: a | b << 24, c | d << 24.
        const auto pairs = _mm_or_si128 (_mm_and_si128 (x, _mm_set_epi32 (0, 0x00ffffff, 0, 0x00ffffff)),
                                         _mm_and_si128 (_mm_srli_epi64 (x, 8), _mm_set_epi32 (0xffff, (int) 0xff000000, 0xffff, (int) 0xff000000)));
        // The upper half's six bytes after the lower half's six.
        const auto packed = _mm_or_si128 (_mm_move_epi64 (pairs), _mm_slli_si128 (_mm_srli_si128 (pairs, 8), 6));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest), packed);
        return dest + 12;
    }
   #endif

    // Left and right, frame after frame.
    unsigned char* storeStereo (unsigned char* dest, const float* left, const float* right, int numFrames) noexcept
    {
        int i = 0;

       #if defined (__SSE2__) && JUCE_LITTLE_ENDIAN
        for (; i + 4 <= numFrames; i += 4)
        {
            const auto l = IntegerSamples::fromFloat4 (left + i), r = IntegerSamples::fromFloat4 (right + i);
            dest = store4x24 (dest, _mm_unpacklo_epi32 (l, r));
            dest = store4x24 (dest, _mm_unpackhi_epi32 (l, r));
        }
       #endif

        for (; i < numFrames; ++i)
            dest = store24 (store24 (dest, IntegerSamples::fromFloat (left[i])), IntegerSamples::fromFloat (right[i]));

        return dest;
    }
}

juce::MemoryBlock Wav24Writer::header (double sampleRate, int numChannels, juce::uint64 dataBytes)
{
    juce::MemoryOutputStream out;
    const auto bytesPerFrame = numChannels * bytesPerSample;
    const bool isRF64 = dataBytes >= 0x100000000ull;

    auto riffChunkSize = (juce::int64) (4 + 8 + 40 + 8 + dataBytes + (dataBytes & 1) + 8 + 28);
    riffChunkSize += riffChunkSize & 1;

    out.writeInt (chunkName (isRF64 ? "RF64" : "RIFF"));
    out.writeInt (isRF64 ? -1 : (int) riffChunkSize);
    out.writeInt (chunkName ("WAVE"));

    if (isRF64)
    {
        out.writeInt (chunkName ("ds64"));
        out.writeInt (28);
        out.writeInt64 (riffChunkSize);
        out.writeInt64 ((juce::int64) dataBytes);
        out.writeRepeatedByte (0, 12);

        out.writeInt (chunkName ("fmt "));
        out.writeInt (40);
        out.writeShort ((short) (juce::uint16) 0xfffe); // WAVE_FORMAT_EXTENSIBLE
    }
    else
    {
        // Room for a ds64 chunk and the longer fmt chunk, should the file pass 4 GB.
        out.writeInt (chunkName ("JUNK"));
        out.writeInt (28 + 24);
        out.writeRepeatedByte (0, 28 + 24);

        out.writeInt (chunkName ("fmt "));
        out.writeInt (16);
        out.writeShort (1); // WAVE_FORMAT_PCM
    }

    out.writeShort ((short) numChannels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) ((double) bytesPerFrame * sampleRate));
    out.writeShort ((short) bytesPerFrame);
    out.writeShort ((short) bitsPerSample);

    if (isRF64)
    {
        static const unsigned char pcmGuidTail[8] = { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        out.writeShort (22);
        out.writeShort ((short) bitsPerSample);
        out.writeInt (0); // no speaker layout
        out.writeInt (1); // KSDATAFORMAT_SUBTYPE_PCM
        out.writeShort (0);
        out.writeShort (0x0010);
        out.write (pcmGuidTail, sizeof (pcmGuidTail));
    }

    out.writeInt (chunkName ("data"));
    out.writeInt (isRF64 ? -1 : (int) dataBytes);

    jassert (out.getDataSize() == (size_t) fixedHeaderBytes);
    return out.getMemoryBlock();
}

Wav24Writer::Wav24Writer (std::unique_ptr<juce::OutputStream> output, double rate, int channels)
    : stream (std::move (output)),
      sampleRate (rate),
      numChannels (channels),
      headerPosition (stream->getPosition()),
      pending (pendingCapacity + 16) // room for the last store's spare bytes
{
    jassert (canWrite (numChannels));
    const auto block = header (sampleRate, numChannels, 0);
    failed = ! stream->write (block.getData(), block.getSize());
}

Wav24Writer::~Wav24Writer() = default;

bool Wav24Writer::flushPending()
{
    if (pendingBytes > 0 && ! failed)
        failed = ! stream->write (pending.data(), pendingBytes);

    pendingBytes = 0;
    return ! failed;
}

bool Wav24Writer::write (const float* const* channels, int numSamples)
{
    const auto bytesPerFrame = (size_t) numChannels * bytesPerSample;

    for (int done = 0; done < numSamples && ! failed;)
    {
        if (pendingBytes + bytesPerFrame > pendingCapacity && ! flushPending())
            break;

        const auto frames = juce::jmin (numSamples - done, (int) ((pendingCapacity - pendingBytes) / bytesPerFrame));

        auto* dest = pending.data() + pendingBytes;

        if (numChannels == 2)
        {
            storeStereo (dest, channels[0] + done, channels[1] + done, frames);
        }
        else
        {
            // As large as the pieces handed in (a render's blocks), not the buffer.
            if (converted.size() < (size_t) frames * (size_t) numChannels)
                converted.resize ((size_t) frames * (size_t) numChannels);

            for (int ch = 0; ch < numChannels; ++ch)
                IntegerSamples::fromFloat (converted.data() + (size_t) ch * (size_t) frames, channels[ch] + done, frames);

            for (int i = 0; i < frames; ++i)
                for (int ch = 0; ch < numChannels; ++ch)
                    dest = store24 (dest, converted[(size_t) ch * (size_t) frames + (size_t) i]);
        }

        pendingBytes += (size_t) frames * bytesPerFrame;
        dataBytes += (juce::uint64) frames * bytesPerFrame;
        done += frames;
    }

    return ! failed;
}

bool Wav24Writer::finish()
{
    if (! flushPending())
        return false;

    // An odd-sized data chunk is followed by a pad byte.
    if ((dataBytes & 1) != 0)
        failed = ! stream->writeByte (0);

    const auto end = stream->getPosition();
    const auto block = header (sampleRate, numChannels, dataBytes);

    failed = failed || ! stream->setPosition (headerPosition)
                    || ! stream->write (block.getData(), block.getSize())
                    || ! stream->setPosition (end);

    stream->flush();
    return ! failed;
}
