/*
 * Replaces the colour of newly filtered rows with a weighted average over neighbouring pixels
 * while holding each pixel's luminance. take_rows drives it: every new row is first reduced to
 * floats and smoothed horizontally into a ring of seven slots, then the affected picture rows are
 * rebuilt from that ring by a vertical blend. Because the blend reads the ring and never the
 * picture, a row can be rebuilt repeatedly without being smoothed twice. Any call that breaks
 * continuity empties the ring's row tags.
 */
#include "sstv_rx/decoder/colour_smoother.hpp"

#include <algorithm>

#include <immintrin.h>

#include "base/saturating.hpp"
#include "sstv_rx/decoder/level_lanes.hpp"

namespace tessaron::rx {
namespace {

// These sum to 1, so a grey pixel has colour differences of about zero and stays grey.
constexpr float RED_LUMA = 0.299f;
constexpr float GREEN_LUMA = 0.587f;
constexpr float BLUE_LUMA = 0.114f;

// A Gaussian of 1.5 pixels at 0, 1 and 2 pixels.
constexpr std::array<float, 3> TAPS{1.0f, 0.80074f, 0.41111f};

std::uint8_t level(float value) {
    return base::saturating_round<std::uint8_t>(value);
}

// The colour differences of the rows about a row, weighed and summed: the rows' parts in order.
struct RowsAbout {
    // Borrowed pointers into the kept rows; only the first `count` entries are set.
    std::array<const float*, 5> blue{};
    std::array<const float*, 5> red{};
    std::array<float, 5> weights{};
    std::size_t count = 0;
    float total = 0.0f;
    const float* luma = nullptr;
};

sstv::Rgb smoothed_pixel(const RowsAbout& rows, std::size_t x) {
    float blue = 0.0f;
    float red = 0.0f;
    for (std::size_t k = 0; k < rows.count; ++k) {
        blue += rows.weights[k] * rows.blue[k][x];
        red += rows.weights[k] * rows.red[k][x];
    }
    const float luma = rows.luma[x];
    // The total is at least 1, since smooth_row runs only for a kept row, which enters with weight
    // 1.
    const float b = luma + blue / rows.total;
    const float r = luma + red / rows.total;
    // Green is solved from the luminance equation, so luminance holds before rounding. For a flat
    // area of {200, 40, 40}, luma is 87.84, r is 200 and b is 40, giving (87.84 - 59.8 - 4.56) /
    // 0.587 = 40.
    const float g = (luma - RED_LUMA * r - BLUE_LUMA * b) / GREEN_LUMA;
    return {level(r), level(g), level(b)};
}

// smoothed_pixel for eight pixels at a time, lane by lane the same operations in the same order,
// from `x` while eight remain; returns where it stopped.
__attribute__((target("avx2"))) std::size_t smooth_eights_avx2(const RowsAbout& rows, std::size_t width,
                                                               sstv::Rgb* out, std::size_t x) {
    constexpr std::size_t LANES = 8;
    // Width 21 stops at 16 and leaves five pixels to smoothed_pixel; a width under 8 leaves them
    // all.
    for (; x + LANES <= width; x += LANES) {
        __m256 blue = _mm256_setzero_ps();
        __m256 red = _mm256_setzero_ps();
        for (std::size_t k = 0; k < rows.count; ++k) {
            const __m256 weight = _mm256_set1_ps(rows.weights[k]);
            // Multiply and add stay separate: a fused form rounds once and could differ from the
            // scalar sum.
            blue = _mm256_add_ps(blue, _mm256_mul_ps(weight, _mm256_loadu_ps(rows.blue[k] + x)));
            red = _mm256_add_ps(red, _mm256_mul_ps(weight, _mm256_loadu_ps(rows.red[k] + x)));
        }
        const __m256 luma = _mm256_loadu_ps(rows.luma + x);
        const __m256 total = _mm256_set1_ps(rows.total);
        const __m256 b = _mm256_add_ps(luma, _mm256_div_ps(blue, total));
        const __m256 r = _mm256_add_ps(luma, _mm256_div_ps(red, total));
        const __m256 g =
            _mm256_div_ps(_mm256_sub_ps(_mm256_sub_ps(luma, _mm256_mul_ps(_mm256_set1_ps(RED_LUMA), r)),
                                        _mm256_mul_ps(_mm256_set1_ps(BLUE_LUMA), b)),
                          _mm256_set1_ps(GREEN_LUMA));
        alignas(32) std::int32_t levels[3][LANES];
        _mm256_store_si256(reinterpret_cast<__m256i*>(levels[0]), rounded_levels(r));
        _mm256_store_si256(reinterpret_cast<__m256i*>(levels[1]), rounded_levels(g));
        _mm256_store_si256(reinterpret_cast<__m256i*>(levels[2]), rounded_levels(b));
        for (std::size_t lane = 0; lane < LANES; ++lane) {
            out[x + lane] = {static_cast<std::uint8_t>(levels[0][lane]),
                             static_cast<std::uint8_t>(levels[1][lane]),
                             static_cast<std::uint8_t>(levels[2][lane])};
        }
    }
    return x;
}

}  // namespace

ColourSmoother::ColourSmoother(std::size_t width) {
    // All buffers get their size here, and take_rows later compares the picture's width with it.
    for (Row& row : m_kept) {
        row.luma.resize(width);
        row.blue.resize(width);
        row.red.resize(width);
    }
}

void ColourSmoother::keep_row(const sstv::RgbPicture& picture, std::uint64_t row) {
    // With seven slots, row 9 lands in slot 2 and replaces row 2.
    const std::size_t slot = row % m_kept.size();
    Row& kept = m_kept[slot];
    const std::size_t width = picture.width;
    // The differences as they stand, then smoothed along the row in place.
    for (std::size_t x = 0; x < width; ++x) {
        const sstv::Rgb& pixel = picture.at(x, static_cast<std::size_t>(row));
        const float luma = RED_LUMA * pixel[0] + GREEN_LUMA * pixel[1] + BLUE_LUMA * pixel[2];
        kept.luma[x] = luma;
        kept.blue[x] = static_cast<float>(pixel[2]) - luma;
        kept.red[x] = static_cast<float>(pixel[0]) - luma;
    }
    // Smoothing in place overwrites columns that later ones still need, so the last five
    // unsmoothed values are held here by column modulo 5.
    std::array<float, 2 * RADIUS + 1> blue_window{};
    std::array<float, 2 * RADIUS + 1> red_window{};
    for (std::size_t x = 0; x < width; ++x) {
        float blue = 0.0f;
        float red = 0.0f;
        float weight = 0.0f;
        const std::size_t first = x >= RADIUS ? x - RADIUS : 0;
        const std::size_t last = std::min(width - 1, x + RADIUS);
        for (std::size_t k = first; k <= last; ++k) {
            const float w = TAPS[k > x ? k - x : x - k];
            // Columns left of x are smoothed already: their own values wait in the window.
            const float b = k < x ? blue_window[k % blue_window.size()] : kept.blue[k];
            const float r = k < x ? red_window[k % red_window.size()] : kept.red[k];
            blue += w * b;
            red += w * r;
            // Dividing by the weights actually used keeps edges unbiased: column 0 of a wide row
            // sums 1 + 0.80074 + 0.41111 = 2.21185.
            weight += w;
        }
        // Must come before the smoothed values are stored, or the unsmoothed ones are lost.
        blue_window[x % blue_window.size()] = kept.blue[x];
        red_window[x % red_window.size()] = kept.red[x];
        kept.blue[x] = blue / weight;
        kept.red[x] = red / weight;
    }
    m_rows[slot] = row;
}

void ColourSmoother::smooth_row(sstv::RgbPicture& picture, std::uint64_t row) const {
    RowsAbout rows;
    static_assert(std::tuple_size_v<decltype(rows.weights)> == 2 * RADIUS + 1);
    for (std::uint64_t other = row >= RADIUS ? row - RADIUS : 0; other <= row + RADIUS; ++other) {
        const std::size_t slot = other % m_kept.size();
        // The tag rejects empty slots and slots holding another row, such as rows not yet received
        // below the newest one.
        if (m_rows[slot] == other) {
            rows.blue[rows.count] = m_kept[slot].blue.data();
            rows.red[rows.count] = m_kept[slot].red.data();
            rows.weights[rows.count] = TAPS[other > row ? other - row : row - other];
            rows.total += rows.weights[rows.count++];
        }
    }
    // Taken from the ring because the picture's own row may already hold smoothed, rounded pixels.
    rows.luma = m_kept[row % m_kept.size()].luma.data();
    sstv::Rgb* out = picture.pixels.data() + row * picture.width;
    // The AVX2 function may run only where the processor supports it; otherwise the scalar loop
    // starts at 0.
    std::size_t x = __builtin_cpu_supports("avx2") ? smooth_eights_avx2(rows, picture.width, out, 0) : 0;
    for (; x < picture.width; ++x) {
        out[x] = smoothed_pixel(rows, x);
    }
}

void ColourSmoother::take_rows(sstv::RgbPicture& picture, std::optional<std::uint64_t> first,
                               std::uint64_t last, bool smooth) {
    // `first` is tested before it is dereferenced. The subtraction is unsigned, so a `last` below
    // `first` wraps to a huge value and is refused too.
    if (!smooth || !first || last >= picture.height || picture.width != m_kept[0].luma.size() ||
        last - *first > REWRITTEN) {
        m_rows.fill(std::nullopt);
        return;
    }
    // All new rows are kept before any is smoothed, since a row also blends the two below it.
    for (std::uint64_t row = *first; row <= last; ++row) {
        keep_row(picture, row);
    }
    // For rows 8 to 10, rows 6 to 10 are rebuilt from rows 4 to 10, exactly the seven slots. Rows
    // above that were forgotten or never kept are skipped.
    for (std::uint64_t row = *first >= RADIUS ? *first - RADIUS : 0; row <= last; ++row) {
        if (m_rows[row % m_kept.size()] == row) {
            smooth_row(picture, row);
        }
    }
}

}  // namespace tessaron::rx
