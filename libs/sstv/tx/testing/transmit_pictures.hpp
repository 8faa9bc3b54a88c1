// Shared by the transmit-side tests: the modes that can be sent, test pictures and an FSK frame.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"
#include "sstv_fskid/encoder.hpp"

namespace tessaron::sstv::test {

// Every mode with a raster table and a one-byte VIS header, in catalogue order.
inline std::vector<SstvMode> transmit_modes() {
    std::vector<SstvMode> modes;
    for (std::size_t i = 0; i < MODE_COUNT; ++i) {
        const SstvMode mode = *mode_from_index(i);
        if (RASTER_MODES.contains(mode) && VIS_MODES.contains(mode)) {
            modes.push_back(mode);
        }
    }
    return modes;
}

// A picture of the mode's size with `colour`(x, y) at every pixel.
inline RgbPicture picture_for(SstvMode mode, const std::function<Rgb(std::size_t, std::size_t)>& colour) {
    const ModeSpec& spec = mode_spec(mode);
    RgbPicture picture = RgbPicture::black(spec.width, spec.height);
    for (std::size_t y = 0; y < picture.height; ++y) {
        for (std::size_t x = 0; x < picture.width; ++x) {
            picture.at(x, y) = colour(x, y);
        }
    }
    return picture;
}

// Distinct colours per row and column, so a scan of the wrong row or channel shows.
inline Rgb pattern(std::size_t x, std::size_t y) {
    return {static_cast<std::uint8_t>(y * 7 + x), static_cast<std::uint8_t>(y * 13 + 3 * x),
            static_cast<std::uint8_t>(y * 29 + 5 * x)};
}

// The nine-symbol frame of the call sign JA1ABC.
inline fskid::FskIdFrame ja1abc() {
    return fskid::encode_fskid_frame(*fskid::FskIdValue::parse("JA1ABC"), std::nullopt);
}

}  // namespace tessaron::sstv::test
