#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace IntegerSamples
{
    // juce::AudioFormatWriter::writeFromFloatArrays for an integer file, with its conversion
    // (clamped to full scale, scaled to 32 bits, rounded to the nearest integer with ties to
    // even; NaN, which no render produces, as 0) done four samples at a time: JUCE's per-sample
    // helper took most of a render's time spent writing.
    inline void fromFloat (int* dest, const float* source, int numSamples) noexcept
    {
        int i = 0;

       #if defined (__SSE2__)
        const auto scale = _mm_set1_pd ((double) std::numeric_limits<int>::max());
        const auto minusOne = _mm_set1_ps (-1.0f), plusOne = _mm_set1_ps (1.0f);
        const auto lowest = _mm_set1_epi32 (std::numeric_limits<int>::min());
        const auto highest = _mm_set1_epi32 (std::numeric_limits<int>::max());

        const auto select = [] (__m128 mask, __m128i ifSet, __m128i otherwise)
        {
            const auto m = _mm_castps_si128 (mask);
            return _mm_or_si128 (_mm_and_si128 (m, ifSet), _mm_andnot_si128 (m, otherwise));
        };

        for (; i + 4 <= numSamples; i += 4)
        {
            const auto x = _mm_loadu_ps (source + i);
            const auto low = _mm_cvtpd_epi32 (_mm_mul_pd (_mm_cvtps_pd (x), scale));
            const auto high = _mm_cvtpd_epi32 (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (x, x)), scale));
            auto result = _mm_unpacklo_epi64 (low, high);
            result = select (_mm_cmple_ps (x, minusOne), lowest, result);
            result = select (_mm_cmpge_ps (x, plusOne), highest, result);
            result = _mm_andnot_si128 (_mm_castps_si128 (_mm_cmpunord_ps (x, x)), result);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i), result);
        }
       #endif

        for (; i < numSamples; ++i)
        {
            const double sample = source[i];

            if (sample <= -1.0)
                dest[i] = std::numeric_limits<int>::min();
            else if (sample >= 1.0)
                dest[i] = std::numeric_limits<int>::max();
            else if (std::isnan (sample))
                dest[i] = 0;
            else
                dest[i] = juce::roundToInt (std::numeric_limits<int>::max() * sample);
        }
    }
}
