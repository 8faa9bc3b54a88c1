#include "sstv_template/picture/lanczos.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "base/saturating.hpp"

namespace tessaron::tmpl {
namespace {

constexpr float PI = 3.14159265358979323846f;

// One pixel of the column pass: red, green, blue and alpha (or an unused lane), side by side.
using Float4 = float __attribute__((vector_size(4 * sizeof(float))));
constexpr float WINDOW = 3.0f;

float sinc(float x) {
    if (x == 0.0f) {
        return 1.0f;
    }
    const float a = x * PI;
    return std::sin(a) / a;
}

// The nearest byte, halves away from zero, below 0 giving 0, above 255 giving 255 and NaN 0: what
// saturating_round gives, without a library call per channel. Below 256, `value - whole` is exact.
std::uint8_t to_byte(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 255.0f) {
        return 255;
    }
    const auto whole = static_cast<std::uint32_t>(value);
    return static_cast<std::uint8_t>(whole + (value - static_cast<float>(whole) >= 0.5f ? 1u : 0u));
}

// Each byte as a float, looked up rather than converted for every tap.
const std::array<float, 256>& byte_floats() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = static_cast<float>(i);
        }
        return values;
    }();
    return table;
}

// The source span and normalised weights of one output sample.
struct Taps {
    std::size_t first = 0;
    std::vector<float> weights;
};

std::vector<Taps> pass_taps(std::uint32_t source_length, std::uint32_t target_length) {
    const float ratio = static_cast<float>(source_length) / static_cast<float>(target_length);
    const float scale = std::max(ratio, 1.0f);
    const float support = WINDOW * scale;
    const auto last = static_cast<std::int64_t>(source_length);
    std::vector<Taps> taps(target_length);
    for (std::uint32_t out = 0; out < target_length; ++out) {
        const float centre = (static_cast<float>(out) + 0.5f) * ratio;
        const std::int64_t left =
            std::clamp(base::saturating_floor<std::int64_t>(centre - support), std::int64_t{0}, last - 1);
        const std::int64_t right =
            std::clamp(base::saturating_ceil<std::int64_t>(centre + support), left + 1, last);
        Taps& tap = taps[out];
        tap.first = static_cast<std::size_t>(left);
        float sum = 0.0f;
        for (std::int64_t i = left; i < right; ++i) {
            const float weight = lanczos3((static_cast<float>(i) - (centre - 0.5f)) / scale);
            tap.weights.push_back(weight);
            sum += weight;
        }
        for (float& weight : tap.weights) {
            weight /= sum;
        }
    }
    return taps;
}

}  // namespace

float lanczos3(float x) {
    if (std::fabs(x) >= WINDOW) {
        return 0.0f;
    }
    return sinc(x) * sinc(x / WINDOW);
}

std::vector<std::uint8_t> resample_lanczos3(std::span<const std::uint8_t> pixels, std::uint32_t source_width,
                                            std::uint32_t source_height, std::uint32_t target_width,
                                            std::uint32_t target_height, std::uint8_t channels) {
    // Each channel's sums run over the taps in order, whatever the lanes do side by side, so the
    // vector form gives the same floats as one channel at a time. Each output row needs one row of
    // the column pass, so only that row is kept.
    const std::size_t width = source_width;
    const std::size_t stride = width * channels;
    std::vector<Float4> column_row(width);
    const std::vector<Taps> vertical = pass_taps(source_height, target_height);
    const std::vector<Taps> horizontal = pass_taps(source_width, target_width);
    const std::array<float, 256>& as_float = byte_floats();
    std::vector<std::uint8_t> result(std::size_t{target_width} * target_height * channels);
    for (std::uint32_t row = 0; row < target_height; ++row) {
        const Taps& tap = vertical[row];
        const std::uint8_t* first_row = pixels.data() + tap.first * stride;
        for (std::size_t x = 0; x < width; ++x) {
            Float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
            const std::uint8_t* in = first_row + x * channels;
            for (const float weight : tap.weights) {
                const Float4 pixel{as_float[in[0]], as_float[in[1]], as_float[in[2]],
                                   channels == 4 ? as_float[in[3]] : 0.0f};
                sum += pixel * weight;
                in += stride;
            }
            column_row[x] = sum;
        }
        std::uint8_t* out = result.data() + std::size_t{row} * target_width * channels;
        for (std::uint32_t x = 0; x < target_width; ++x) {
            const Taps& columns = horizontal[x];
            Float4 sum{0.0f, 0.0f, 0.0f, 0.0f};
            for (std::size_t k = 0; k < columns.weights.size(); ++k) {
                sum += column_row[columns.first + k] * columns.weights[k];
            }
            for (std::size_t channel = 0; channel < channels; ++channel) {
                out[x * channels + channel] = to_byte(sum[channel]);
            }
        }
    }
    return result;
}

}  // namespace tessaron::tmpl
