// Eight float levels rounded as base::saturating_round<std::uint8_t> rounds one, for the AVX2 paths
// of the row filters: half away from zero, then into 0 … 255, NaN to 0.
#pragma once

#include <immintrin.h>

namespace tessaron::rx {

__attribute__((target("avx2"))) inline __m256i rounded_levels(__m256 value) {
    // Held within −1 … 256 first, so that the truncation below cannot overflow; MAXPS gives its
    // second operand for NaN, so NaN becomes −1 and then 0.
    const __m256 held = _mm256_min_ps(_mm256_max_ps(value, _mm256_set1_ps(-1.0f)), _mm256_set1_ps(256.0f));
    const __m256i whole = _mm256_cvttps_epi32(held);
    const __m256 fraction = _mm256_sub_ps(held, _mm256_cvtepi32_ps(whole));
    // All ones (−1) where true.
    const __m256i up = _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(0.5f), _CMP_GE_OQ));
    const __m256i down = _mm256_castps_si256(_mm256_cmp_ps(fraction, _mm256_set1_ps(-0.5f), _CMP_LE_OQ));
    const __m256i rounded = _mm256_add_epi32(_mm256_sub_epi32(whole, up), down);
    return _mm256_min_epi32(_mm256_max_epi32(rounded, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

}  // namespace tessaron::rx
