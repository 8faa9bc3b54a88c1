#include "sstv_rx/decoder/pixel/pixel_map.hpp"

#include <algorithm>

#include "base/saturating.hpp"

namespace tessaron::rx {
namespace {

// Rounded to the nearest level: truncating would read every converted picture half a level dark.
std::uint8_t component(double value) {
    return static_cast<std::uint8_t>(std::clamp(base::saturating_truncate<int>(value + 0.5), 0, 255));
}

}  // namespace

std::uint8_t pixel_level(double mean_hz, bool narrow) {
    // Above 0, truncation is the floor, without std::floor's library call.
    const std::uint64_t hz = mean_hz <= 0.0 ? 0 : base::saturating_truncate<std::uint64_t>(mean_hz + 0.5);
    const std::uint64_t base = narrow ? 2044 : 1500;
    const std::uint64_t span = 2300 - base;
    if (hz <= base) {
        return 0;
    }
    if (hz > 2299) {
        return 255;
    }
    // Standard modes step 800 ÷ 255 Hz a level, narrow ones 1 Hz. Divided by the spans as
    // constants, which the compiler turns into multiplications.
    const std::uint64_t scaled = (hz - base) * (narrow ? 256 : 255) + span / 2;
    const std::uint64_t level = narrow ? scaled / (2300 - 2044) : scaled / (2300 - 1500);
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(255, level));
}

sstv::Rgb ycbcr_to_rgb(std::uint8_t y, std::uint8_t red_diff, std::uint8_t blue_diff) {
    const double luma = (static_cast<double>(y) - 16.0) * 1.164457;
    const double cr = static_cast<double>(red_diff) - 128.0;
    const double cb = static_cast<double>(blue_diff) - 128.0;
    return {component(luma + 1.596128 * cr), component(luma - 0.813022 * cr - 0.391786 * cb),
            component(luma + 2.017364 * cb)};
}

}  // namespace tessaron::rx
