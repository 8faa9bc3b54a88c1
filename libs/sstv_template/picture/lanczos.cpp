#include "sstv_template/picture/lanczos.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <emmintrin.h>
#include <immintrin.h>

#include "base/saturating.hpp"

namespace tessaron::tmpl {
namespace {

constexpr float PI = 3.14159265358979323846f;

constexpr float WINDOW = 3.0f;

float sinc(float x) {
    if (x == 0.0f) {
        return 1.0f;
    }
    const float a = x * PI;
    return std::sin(a) / a;
}

// The nearest byte of each lane, halves away from zero, below 0 giving 0, above 255 giving 255 and
// NaN 0: what saturating_round gives. maxps answers its second operand, 0, for a NaN; below 256,
// `value - whole` is exact. The four bytes in lane order.
std::uint32_t to_bytes(__m128 values) {
    const __m128 clamped = _mm_min_ps(_mm_max_ps(values, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i whole = _mm_cvttps_epi32(clamped);
    const __m128 fraction = _mm_sub_ps(clamped, _mm_cvtepi32_ps(whole));
    // The comparison's all-ones lanes are −1: subtracting them rounds up.
    const __m128i rounded = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
    const __m128i words = _mm_packs_epi32(rounded, rounded);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// The source span and normalised weights of one output sample.
struct Taps {
    std::size_t first = 0;
    std::vector<float> weights;
};

// The taps of the outputs first to first + count − 1 of a pass from source_length samples to
// target_length.
std::vector<Taps> pass_taps(std::uint32_t source_length, std::uint32_t target_length, std::uint32_t first,
                            std::uint32_t count) {
    const float ratio = static_cast<float>(source_length) / static_cast<float>(target_length);
    const float scale = std::max(ratio, 1.0f);
    const float support = WINDOW * scale;
    const auto last = static_cast<std::int64_t>(source_length);
    std::vector<Taps> taps(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const float centre = (static_cast<float>(first + i) + 0.5f) * ratio;
        const std::int64_t left =
            std::clamp(base::saturating_floor<std::int64_t>(centre - support), std::int64_t{0}, last - 1);
        const std::int64_t right =
            std::clamp(base::saturating_ceil<std::int64_t>(centre + support), left + 1, last);
        Taps& tap = taps[i];
        tap.first = static_cast<std::size_t>(left);
        tap.weights.reserve(static_cast<std::size_t>(right - left));
        float sum = 0.0f;
        for (std::int64_t at = left; at < right; ++at) {
            const float weight = lanczos3((static_cast<float>(at) - (centre - 0.5f)) / scale);
            tap.weights.push_back(weight);
            sum += weight;
        }
        for (float& weight : tap.weights) {
            weight /= sum;
        }
    }
    return taps;
}

// The column pass of one output row: sums[i] = Σ weights[k] · rows[k × stride + i] over the taps
// in order, for the first `count` bytes of a source row, eight bytes side by side. The bytes widen through
// SSE2's unpacking (every x86-64 has it): the compiler's own conversion of a byte vector takes
// them one at a time.
// Sixteen bytes side by side where the processor has AVX2: the same products and sums in each
// lane, so the same floats. Answers how many bytes of the row it summed.
__attribute__((target("avx2"))) std::size_t column_pass_avx2(const std::uint8_t* rows, std::size_t stride,
                                                             std::size_t count,
                                                             const std::vector<float>& weights, float* sums) {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256 low = _mm256_setzero_ps();
        __m256 high = _mm256_setzero_ps();
        const std::uint8_t* in = rows + i;
        for (const float weight : weights) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            const __m256 w = _mm256_set1_ps(weight);
            low = _mm256_add_ps(low, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), w));
            high = _mm256_add_ps(
                high, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8))), w));
            in += stride;
        }
        _mm256_storeu_ps(sums + i, low);
        _mm256_storeu_ps(sums + i + 8, high);
    }
    return i;
}

void column_pass(const std::uint8_t* rows, std::size_t stride, std::size_t count,
                 const std::vector<float>& weights, float* sums) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = __builtin_cpu_supports("avx2") ? column_pass_avx2(rows, stride, count, weights, sums) : 0;
    for (; i + 8 <= count; i += 8) {
        __m128 low = _mm_setzero_ps();
        __m128 high = _mm_setzero_ps();
        const std::uint8_t* in = rows + i;
        for (const float weight : weights) {
            const __m128i words =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)), zero);
            const __m128 w = _mm_set1_ps(weight);
            low = _mm_add_ps(low, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)), w));
            high = _mm_add_ps(high, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero)), w));
            in += stride;
        }
        _mm_storeu_ps(sums + i, low);
        _mm_storeu_ps(sums + i + 4, high);
    }
    for (; i < count; ++i) {
        float sum = 0.0f;
        const std::uint8_t* in = rows + i;
        for (const float weight : weights) {
            sum += static_cast<float>(*in) * weight;
            in += stride;
        }
        sums[i] = sum;
    }
}

// The row pass's taps: every output pixel's first float in the column row and its weights,
// padded with zeros to the longest, so that two pixels run side by side over one count. A zero
// weight's product adds nothing to a sum, so the padding changes no float.
struct RowTaps {
    std::vector<std::size_t> first;
    std::vector<float> weights;  // length per output pixel
    std::size_t length = 0;
};

// `first` counts floats from the column row's start, which holds source column `column` on.
RowTaps row_taps(const std::vector<Taps>& taps, std::size_t column, std::uint8_t channels) {
    RowTaps padded;
    for (const Taps& tap : taps) {
        padded.length = std::max(padded.length, tap.weights.size());
    }
    padded.weights.assign(taps.size() * padded.length, 0.0f);
    for (std::size_t x = 0; x < taps.size(); ++x) {
        padded.first.push_back((taps[x].first - column) * channels);
        std::ranges::copy(taps[x].weights,
                          padded.weights.begin() + static_cast<std::ptrdiff_t>(x * padded.length));
    }
    return padded;
}

// Output pixels from `x` on, one at a time.
void row_pass_singles(const float* row, const RowTaps& taps, std::uint8_t channels, std::uint8_t* out,
                      std::size_t x) {
    for (; x < taps.first.size(); ++x) {
        __m128 sum = _mm_setzero_ps();
        const float* in = row + taps.first[x];
        const float* weights = taps.weights.data() + x * taps.length;
        for (std::size_t k = 0; k < taps.length; ++k) {
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(in), _mm_set1_ps(weights[k])));
            in += channels;
        }
        const std::uint32_t bytes = to_bytes(sum);
        std::memcpy(out + x * channels, &bytes, sizeof bytes);
    }
}

// Two output pixels side by side where the processor has AVX2, each in its own four lanes with the
// same products and sums; answers how many pixels it wrote. The second pixel's store follows the
// first's, whose fourth byte it overwrites.
__attribute__((target("avx2"))) std::size_t row_pass_pairs_avx2(const float* row, const RowTaps& taps,
                                                                std::uint8_t channels, std::uint8_t* out) {
    std::size_t x = 0;
    for (; x + 2 <= taps.first.size(); x += 2) {
        __m256 sum = _mm256_setzero_ps();
        const float* left = row + taps.first[x];
        const float* right = row + taps.first[x + 1];
        const float* left_weights = taps.weights.data() + x * taps.length;
        const float* right_weights = left_weights + taps.length;
        for (std::size_t k = 0; k < taps.length; ++k) {
            const __m256 values = _mm256_set_m128(_mm_loadu_ps(right), _mm_loadu_ps(left));
            const __m256 weights =
                _mm256_set_m128(_mm_set1_ps(right_weights[k]), _mm_set1_ps(left_weights[k]));
            sum = _mm256_add_ps(sum, _mm256_mul_ps(values, weights));
            left += channels;
            right += channels;
        }
        const std::uint32_t left_bytes = to_bytes(_mm256_castps256_ps128(sum));
        const std::uint32_t right_bytes = to_bytes(_mm256_extractf128_ps(sum, 1));
        std::memcpy(out + x * channels, &left_bytes, sizeof left_bytes);
        std::memcpy(out + (x + 1) * channels, &right_bytes, sizeof right_bytes);
    }
    return x;
}

void row_pass(const float* row, const RowTaps& taps, std::uint8_t channels, std::uint8_t* out) {
    const std::size_t paired =
        __builtin_cpu_supports("avx2") ? row_pass_pairs_avx2(row, taps, channels, out) : 0;
    row_pass_singles(row, taps, channels, out, paired);
}

}  // namespace

float lanczos3(float x) {
    if (std::fabs(x) >= WINDOW) {
        return 0.0f;
    }
    return sinc(x) * sinc(x / WINDOW);
}

void resample_lanczos3_window(std::span<const std::uint8_t> pixels, std::uint32_t source_width,
                              std::uint32_t source_height, std::uint32_t target_width,
                              std::uint32_t target_height, ResampleWindow window, std::span<std::uint8_t> out,
                              std::uint8_t channels) {
    // Each channel's sums run over the taps in order, whatever the lanes do side by side, so the
    // vector forms give the same floats as one channel at a time. Each output row needs one row of
    // the column pass, over the source columns the window's taps reach, so only that row is kept,
    // with room after it for the row pass's padded taps and its four-float reads (for RGB: red,
    // green, blue and the next pixel's red, unused); the room stays zero, which the padding's zero
    // weights keep so.
    const std::size_t stride = std::size_t{source_width} * channels;
    const std::vector<Taps> vertical = pass_taps(source_height, target_height, window.y, window.height);
    const std::vector<Taps> across = pass_taps(source_width, target_width, window.x, window.width);
    const std::size_t column = across.front().first;
    const std::size_t columns = across.back().first + across.back().weights.size() - column;
    const RowTaps horizontal = row_taps(across, column, channels);
    std::vector<float> column_row(columns * channels + horizontal.length * channels + 4);
    // Each pixel's four bytes are stored whole, the fourth lane (for RGB, the next pixel's red) to
    // be overwritten; the last row goes through a row with one byte of room after it.
    const std::size_t row_bytes = std::size_t{window.width} * channels;
    std::vector<std::uint8_t> last_row(row_bytes + 1);
    for (std::uint32_t row = 0; row < window.height; ++row) {
        column_pass(pixels.data() + vertical[row].first * stride + column * channels, stride,
                    columns * channels, vertical[row].weights, column_row.data());
        const bool last = row + 1 == window.height;
        row_pass(column_row.data(), horizontal, channels,
                 last ? last_row.data() : out.data() + row * row_bytes);
        if (last) {
            std::memcpy(out.data() + row * row_bytes, last_row.data(), row_bytes);
        }
    }
}

std::vector<std::uint8_t> resample_lanczos3(std::span<const std::uint8_t> pixels, std::uint32_t source_width,
                                            std::uint32_t source_height, std::uint32_t target_width,
                                            std::uint32_t target_height, std::uint8_t channels) {
    std::vector<std::uint8_t> result(std::size_t{target_width} * target_height * channels);
    resample_lanczos3_window(pixels, source_width, source_height, target_width, target_height,
                             {0, 0, target_width, target_height}, result, channels);
    return result;
}

}  // namespace tessaron::tmpl
