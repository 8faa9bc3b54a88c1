#include "sstv_rx/decoder/line_filter.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/saturating.hpp"
#include "sstv_rx/decoder/level_lanes.hpp"

namespace tessaron::rx {
namespace {

// A neighbour this many noise spreads away in level still weighs e^-0.5 of the pixel itself: noise
// differences (√2 spreads typical, with FM clicks well beyond) pass, picture edges do not.
constexpr double REACH_SPREADS = 6.0;

// A pixel's level and those of the rows about it.
using Column = std::array<int, 5>;

// The column sorted by a network of compare-exchanges, without a branch: a level that noise sets
// at random mispredicts every other branch of a search. Missing rows stand as levels above any.
Column sorted(Column column) {
    constexpr std::array<std::array<std::size_t, 2>, 9> NETWORK = {
        {{0, 1}, {3, 4}, {2, 4}, {2, 3}, {0, 3}, {0, 2}, {1, 4}, {1, 3}, {1, 2}}};
    // Unrolled, the column stays in registers.
#pragma GCC unroll 9
    for (const auto& [low, high] : NETWORK) {
        const int a = column[low];
        const int b = column[high];
        column[low] = std::min(a, b);
        column[high] = std::max(a, b);
    }
    return column;
}

// The rows one row is filtered with, as bytes: three levels a pixel, a level's neighbours along
// the row three bytes either side.
struct FilterRows {
    const std::uint8_t* centre = nullptr;
    std::array<const std::uint8_t*, 4> across{};
    std::array<float, 4> across_weight{};
    std::size_t count = 0;   // rows in `across`
    std::size_t length = 0;  // bytes in a row
};

constexpr std::size_t ALONG = 3;  // bytes from a level to the same channel of the next pixel

// Level `i` of the row filtered: the weighted mean of its neighbours, each weighed by its distance
// in level from the pixel (or, with clicks, from the median of its column).
std::uint8_t filtered_level(const FilterRows& rows, const RowNoise& noise,
                            const std::array<float, 256>& weights, std::size_t i) {
    int level = rows.centre[i];
    if (noise.clicks) {
        Column column;
        column.fill(std::numeric_limits<int>::max());
        column[0] = level;
        for (std::size_t k = 0; k < rows.count; ++k) {
            column[k + 1] = rows.across[k][i];
        }
        level = sorted(column)[(rows.count + 1) / 2];
    }
    float sum = 0.0f;
    float weight = 0.0f;
    const auto add = [&](int other, float scale) {
        const float w = scale * weights[static_cast<std::size_t>(std::abs(other - level))];
        sum += w * static_cast<float>(other);
        weight += w;
    };
    add(rows.centre[i], 1.0f);
    for (std::size_t k = 0; k < rows.count; ++k) {
        add(rows.across[k][i], rows.across_weight[k]);
    }
    if (i >= ALONG) {
        add(rows.centre[i - ALONG], noise.along_weight);
    }
    if (i + ALONG < rows.length) {
        add(rows.centre[i + ALONG], noise.along_weight);
    }
    return base::saturating_round<std::uint8_t>(sum / weight);
}

// Eight levels from `at` as 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i levels_at(const std::uint8_t* at) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}

// One neighbour's part of eight weighted means.
__attribute__((target("avx2"))) inline void add_weighted(__m256& sum, __m256& weight, __m256i other,
                                                         __m256i level, __m256 scale,
                                                         const std::array<float, 256>& weights) {
    const __m256i distance = _mm256_abs_epi32(_mm256_sub_epi32(other, level));
    const __m256 w = _mm256_mul_ps(scale, _mm256_i32gather_ps(weights.data(), distance, 4));
    sum = _mm256_add_ps(sum, _mm256_mul_ps(w, _mm256_cvtepi32_ps(other)));
    weight = _mm256_add_ps(weight, w);
}

// filtered_level for eight levels at a time, lane by lane the same operations in the same order,
// from `i` while both neighbours along the row lie inside it; returns where it stopped.
__attribute__((target("avx2"))) std::size_t filter_inside_avx2(const FilterRows& rows, const RowNoise& noise,
                                                               const std::array<float, 256>& weights,
                                                               std::uint8_t* out, std::size_t i) {
    constexpr std::size_t LANES = 8;
    const __m256 along = _mm256_set1_ps(noise.along_weight);
    for (; i + LANES + ALONG <= rows.length; i += LANES) {
        const __m256i centre = levels_at(rows.centre + i);
        __m256i across[4];
        for (std::size_t k = 0; k < rows.count; ++k) {
            across[k] = levels_at(rows.across[k] + i);
        }
        __m256i level = centre;
        if (noise.clicks) {
            __m256i column[5];
            column[0] = centre;
            for (std::size_t k = 0; k < 4; ++k) {
                column[k + 1] =
                    k < rows.count ? across[k] : _mm256_set1_epi32(std::numeric_limits<int>::max());
            }
            constexpr std::array<std::array<std::size_t, 2>, 9> NETWORK = {
                {{0, 1}, {3, 4}, {2, 4}, {2, 3}, {0, 3}, {0, 2}, {1, 4}, {1, 3}, {1, 2}}};
#pragma GCC unroll 9
            for (const auto& [low, high] : NETWORK) {
                const __m256i a = column[low];
                column[low] = _mm256_min_epi32(a, column[high]);
                column[high] = _mm256_max_epi32(a, column[high]);
            }
            level = column[(rows.count + 1) / 2];
        }
        __m256 sum = _mm256_setzero_ps();
        __m256 weight = _mm256_setzero_ps();
        add_weighted(sum, weight, centre, level, _mm256_set1_ps(1.0f), weights);
        for (std::size_t k = 0; k < rows.count; ++k) {
            add_weighted(sum, weight, across[k], level, _mm256_set1_ps(rows.across_weight[k]), weights);
        }
        add_weighted(sum, weight, levels_at(rows.centre + i - ALONG), level, along, weights);
        add_weighted(sum, weight, levels_at(rows.centre + i + ALONG), level, along, weights);
        const __m256i clamped = rounded_levels(_mm256_div_ps(sum, weight));
        const __m128i words =
            _mm_packs_epi32(_mm256_castsi256_si128(clamped), _mm256_extracti128_si256(clamped, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
    return i;
}

}  // namespace

LineFilter::LineFilter(std::size_t width) {
    for (std::vector<sstv::Rgb>& row : m_decoded) {
        row.resize(width);
    }
}

const std::vector<sstv::Rgb>* LineFilter::decoded(std::uint64_t row) const {
    const std::size_t slot = row % m_decoded.size();
    return m_rows[slot] == row ? &m_decoded[slot] : nullptr;
}

void LineFilter::set_reach(double noise_levels) {
    if (noise_levels == m_weights_for) {
        return;
    }
    m_weights_for = noise_levels;
    const double reach = REACH_SPREADS * noise_levels;
    for (std::size_t d = 0; d < m_weights.size(); ++d) {
        const double x = static_cast<double>(d) / reach;
        m_weights[d] = static_cast<float>(std::exp(-0.5 * x * x));
    }
}

void LineFilter::filter_row(sstv::RgbPicture& picture, std::uint64_t row, const RowNoise& noise) const {
    static_assert(sizeof(sstv::Rgb) == 3, "pixels packed three bytes apiece");
    const auto bytes = [](const std::vector<sstv::Rgb>& pixels) {
        return reinterpret_cast<const std::uint8_t*>(pixels.data());
    };
    FilterRows rows;
    rows.centre = bytes(*decoded(row));
    rows.length = decoded(row)->size() * 3;
    for (std::uint64_t d = 1; d <= RADIUS; ++d) {
        for (const std::vector<sstv::Rgb>* other :
             {row >= d ? decoded(row - d) : nullptr, decoded(row + d)}) {
            if (other != nullptr) {
                rows.across_weight[rows.count] = d == 1 ? 1.0f : noise.far_weight;
                rows.across[rows.count++] = bytes(*other);
            }
        }
    }
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(picture.pixels.data() + row * picture.width);
    std::size_t i = 0;
    for (; i < std::min(ALONG, rows.length); ++i) {
        out[i] = filtered_level(rows, noise, m_weights, i);
    }
    if (__builtin_cpu_supports("avx2")) {
        i = filter_inside_avx2(rows, noise, m_weights, out, i);
    }
    for (; i < rows.length; ++i) {
        out[i] = filtered_level(rows, noise, m_weights, i);
    }
}

std::optional<std::uint64_t> LineFilter::take_row(sstv::RgbPicture& picture, std::uint64_t row,
                                                  RowNoise noise) {
    if (noise.level_spread <= 0.0 || row >= picture.height || picture.width != m_decoded[0].size()) {
        m_rows.fill(std::nullopt);
        return std::nullopt;
    }
    set_reach(noise.level_spread);
    const std::size_t slot = row % m_decoded.size();
    const auto first = picture.pixels.begin() + static_cast<std::ptrdiff_t>(row * picture.width);
    std::copy(first, first + static_cast<std::ptrdiff_t>(picture.width), m_decoded[slot].begin());
    m_rows[slot] = row;
    std::uint64_t rewritten = row;
    for (std::uint64_t d = RADIUS; d >= 1; --d) {
        if (row >= d && decoded(row - d) != nullptr) {
            filter_row(picture, row - d, noise);
            rewritten = std::min(rewritten, row - d);
        } else {
            rewritten = row;  // the rows returned run on unbroken through `row`
        }
    }
    filter_row(picture, row, noise);
    return rewritten;
}

}  // namespace tessaron::rx
