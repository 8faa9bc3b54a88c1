#include "sstv_template/picture/overlay_composite.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include <immintrin.h>

#include "base/saturating.hpp"

namespace tessaron::tmpl {
namespace {

// Whether the four pixels from `pixels` on are all transparent, their alpha bytes tested as words.
bool four_transparent(const Rgba* pixels) {
    std::uint64_t words[2];
    std::memcpy(words, pixels, sizeof words);
    return ((words[0] | words[1]) & 0xFF000000'FF000000ULL) == 0;
}

// `over` blended onto `pixel`. What the formula gives at either end, without the arithmetic: most
// of a template is transparent, and its solid areas are opaque.
void blend(const Rgba& over, sstv::Rgb& pixel) {
    const unsigned alpha = over[3];
    if (alpha == 0) {
        return;
    }
    if (alpha == 255) {
        pixel = {over[0], over[1], over[2]};
        return;
    }
    for (std::size_t channel = 0; channel < 3; ++channel) {
        pixel[channel] =
            static_cast<std::uint8_t>((over[channel] * alpha + pixel[channel] * (255 - alpha) + 127) / 255);
    }
}

static_assert(sizeof(sstv::Rgb) == 3, "the frame's pixels are read as packed bytes");

// (o·a + b·(255 − a) + 127) / 255 in each sixteen-bit lane.
__attribute__((target("avx2"))) __m256i mix_avx2(__m256i over, __m256i under, __m256i alpha) {
    const __m256i sum =
        _mm256_add_epi16(_mm256_mullo_epi16(over, alpha),
                         _mm256_mullo_epi16(under, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha)));
    const __m256i rounded = _mm256_add_epi16(sum, _mm256_set1_epi16(127));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(rounded, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// The first pixels of `over` blended onto the packed RGB bytes `pixels`, eight at a time, where the
// processor has AVX2; answers how many it took. The formula itself in sixteen-bit lanes
// (o·a + b·(255 − a) + 127 ≤ 65,152), divided by 255 as ((x · 0x8081) >> 16) >> 7, exact below
// 65,536: the same bytes as `blend`, which takes the ends without arithmetic. Each eight pixels'
// background is read as 28 bytes, so the last few are left to the caller.
__attribute__((target("avx2"))) std::size_t blend_eights_avx2(const Rgba* over, std::uint8_t* pixels,
                                                              std::size_t count) {
    const __m256i alpha_bytes = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3,
                                                 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    // Twelve RGB bytes to four RGBx words and back; -1 gives a zero byte.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i gather = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2,
                                            4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 10 <= count; i += 8) {
        const __m256i overlay = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(over + i));
        const __m256i alpha = _mm256_shuffle_epi8(overlay, alpha_bytes);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(alpha, zero)) == -1) {
            continue;
        }
        std::uint8_t* out = pixels + i * 3;
        const __m128i low_four =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out)), spread);
        const __m128i high_four =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out + 12)), spread);
        const __m256i background = _mm256_set_m128i(high_four, low_four);
        const __m256i low =
            mix_avx2(_mm256_unpacklo_epi8(overlay, zero), _mm256_unpacklo_epi8(background, zero),
                     _mm256_unpacklo_epi8(alpha, zero));
        const __m256i high =
            mix_avx2(_mm256_unpackhi_epi8(overlay, zero), _mm256_unpackhi_epi8(background, zero),
                     _mm256_unpackhi_epi8(alpha, zero));
        const __m256i packed = _mm256_shuffle_epi8(_mm256_packus_epi16(low, high), gather);
        alignas(32) std::uint8_t bytes[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), packed);
        std::memcpy(out, bytes, 12);
        std::memcpy(out + 12, bytes + 16, 12);
    }
    return i;
}

// The straight channel of every premultiplied value (the low byte) at every alpha (the high one),
// computed once: the division in double precision costs more than the rest of a frame's pixels.
using StraightTable = std::array<std::uint8_t, 256 * 256>;

const StraightTable& straight_table() {
    static const auto table = [] {
        auto values = std::make_unique<StraightTable>();
        for (std::size_t alpha = 1; alpha < 256; ++alpha) {
            const double k = static_cast<double>(alpha) / 255.0;
            for (std::size_t value = 0; value < 256; ++value) {
                (*values)[alpha << 8 | value] = base::saturating_truncate<std::uint8_t>(
                    std::clamp(static_cast<double>(value) / k + 0.5, 0.0, 255.0));
            }
        }
        return values;
    }();
    return *table;
}

}  // namespace

std::expected<sstv::RgbPicture, TemplateError> composite_overlay(const sstv::RgbPicture& background,
                                                                 const RgbaOverlay& overlay) {
    if (background.width != overlay.width || background.height != overlay.height) {
        return std::unexpected(TemplateError::dimension_mismatch());
    }
    const std::size_t count = std::min(background.pixels.size(), overlay.pixels.size());
    std::vector<sstv::Rgb> blended(background.pixels.begin(),
                                   background.pixels.begin() + static_cast<std::ptrdiff_t>(count));
    std::size_t i = 0;
    if (__builtin_cpu_supports("avx2")) {
        i = blend_eights_avx2(overlay.pixels.data(), reinterpret_cast<std::uint8_t*>(blended.data()), count);
    }
    while (i < count) {
        if (i + 4 <= count && four_transparent(&overlay.pixels[i])) {
            i += 4;
            continue;
        }
        blend(overlay.pixels[i], blended[i]);
        ++i;
    }
    auto picture = sstv::RgbPicture::from_pixels(background.width, background.height, std::move(blended));
    if (!picture) {
        return std::unexpected(TemplateError::from_sstv(picture.error()));
    }
    return std::move(*picture);
}

Rgba straight_from_partially_covered(Rgba premultiplied) {
    const StraightTable& table = straight_table();
    const std::size_t row = std::size_t{premultiplied[3]} << 8;
    return {table[row | premultiplied[0]], table[row | premultiplied[1]], table[row | premultiplied[2]],
            premultiplied[3]};
}

}  // namespace tessaron::tmpl
