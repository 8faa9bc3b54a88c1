#include "sstv_rx/decoder/colour_smoother.hpp"

#include <algorithm>

#include "base/saturating.hpp"

namespace tessaron::rx {
namespace {

constexpr float RED_LUMA = 0.299f;
constexpr float GREEN_LUMA = 0.587f;
constexpr float BLUE_LUMA = 0.114f;

// A Gaussian of 1.5 pixels at 0, 1 and 2 pixels.
constexpr std::array<float, 3> TAPS{1.0f, 0.80074f, 0.41111f};

std::uint8_t level(float value) {
    return base::saturating_round<std::uint8_t>(value);
}

}  // namespace

ColourSmoother::ColourSmoother(std::size_t width) {
    for (Row& row : m_kept) {
        row.luma.resize(width);
        row.blue.resize(width);
        row.red.resize(width);
    }
}

void ColourSmoother::keep_row(const sstv::RgbPicture& picture, std::uint64_t row) {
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
            weight += w;
        }
        blue_window[x % blue_window.size()] = kept.blue[x];
        red_window[x % red_window.size()] = kept.red[x];
        kept.blue[x] = blue / weight;
        kept.red[x] = red / weight;
    }
    m_rows[slot] = row;
}

void ColourSmoother::smooth_row(sstv::RgbPicture& picture, std::uint64_t row) const {
    std::array<const Row*, 2 * RADIUS + 1> rows{};
    std::array<float, 2 * RADIUS + 1> weights{};
    std::size_t count = 0;
    float total = 0.0f;
    for (std::uint64_t other = row >= RADIUS ? row - RADIUS : 0; other <= row + RADIUS; ++other) {
        const std::size_t slot = other % m_kept.size();
        if (m_rows[slot] == other) {
            rows[count] = &m_kept[slot];
            weights[count] = TAPS[other > row ? other - row : row - other];
            total += weights[count++];
        }
    }
    const Row& centre = m_kept[row % m_kept.size()];
    for (std::size_t x = 0; x < picture.width; ++x) {
        float blue = 0.0f;
        float red = 0.0f;
        for (std::size_t k = 0; k < count; ++k) {
            blue += weights[k] * rows[k]->blue[x];
            red += weights[k] * rows[k]->red[x];
        }
        const float luma = centre.luma[x];
        const float b = luma + blue / total;
        const float r = luma + red / total;
        const float g = (luma - RED_LUMA * r - BLUE_LUMA * b) / GREEN_LUMA;
        picture.at(x, static_cast<std::size_t>(row)) = {level(r), level(g), level(b)};
    }
}

void ColourSmoother::take_rows(sstv::RgbPicture& picture, std::optional<std::uint64_t> first,
                               std::uint64_t last, bool smooth) {
    if (!smooth || !first || last >= picture.height || picture.width != m_kept[0].luma.size() ||
        last - *first > REWRITTEN) {
        m_rows.fill(std::nullopt);
        return;
    }
    for (std::uint64_t row = *first; row <= last; ++row) {
        keep_row(picture, row);
    }
    for (std::uint64_t row = *first >= RADIUS ? *first - RADIUS : 0; row <= last; ++row) {
        if (m_rows[row % m_kept.size()] == row) {
            smooth_row(picture, row);
        }
    }
}

}  // namespace tessaron::rx
