#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace IntegerSamples
{
    // juce::AudioFormatWriter::writeFromFloatArrays's conversion for an integer file: clamped
    // to full scale, scaled to 32 bits, rounded to the nearest integer with ties to even;
    // NaN, which no render produces, as 0.
    inline int fromFloat (float value) noexcept
    {
        const double sample = value;

        if (sample <= -1.0)
            return std::numeric_limits<int>::min();
        if (sample >= 1.0)
            return std::numeric_limits<int>::max();
        if (std::isnan (sample))
            return 0;
        return juce::roundToInt (std::numeric_limits<int>::max() * sample);
    }

   #if defined (__SSE2__)
    // The same for four samples at once: JUCE's per-sample helper took most of what writing
    // a render cost.
    forcedinline __m128i fromFloat4 (const float* source) noexcept
    {
        const auto scale = _mm_set1_pd ((double) std::numeric_limits<int>::max());
        const auto select = [] (__m128 mask, __m128i ifSet, __m128i otherwise)
        {
            const auto m = _mm_castps_si128 (mask);
            return _mm_or_si128 (_mm_and_si128 (m, ifSet), _mm_andnot_si128 (m, otherwise));
        };

        const auto x = _mm_loadu_ps (source);
        const auto low = _mm_cvtpd_epi32 (_mm_mul_pd (_mm_cvtps_pd (x), scale));
        const auto high = _mm_cvtpd_epi32 (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (x, x)), scale));
        auto result = _mm_unpacklo_epi64 (low, high);
        result = select (_mm_cmple_ps (x, _mm_set1_ps (-1.0f)), _mm_set1_epi32 (std::numeric_limits<int>::min()), result);
        result = select (_mm_cmpge_ps (x, _mm_set1_ps (1.0f)), _mm_set1_epi32 (std::numeric_limits<int>::max()), result);
        return _mm_andnot_si128 (_mm_castps_si128 (_mm_cmpunord_ps (x, x)), result);
    }
   #endif

    inline void fromFloat (int* dest, const float* source, int numSamples) noexcept
    {
        int i = 0;

       #if defined (__SSE2__)
        for (; i + 4 <= numSamples; i += 4)
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i), fromFloat4 (source + i));
       #endif

        for (; i < numSamples; ++i)
            dest[i] = fromFloat (source[i]);
    }
}
