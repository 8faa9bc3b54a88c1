// The PNG form of a history picture: 8-bit RGBA with the XMP packet in one iTXt chunk, so the
// file holds IHDR, iTXt, the image data and IEND, in this order.
#pragma once

#include "sstv_rx/session/received_picture.hpp"
#include "storage/history_error.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::app {

// The whole file in memory, or libpng's error text. `image` must hold width × height × 4 bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, HistoryError> encode_history_png(
    const rx::RgbaImage& image, std::string_view packet);

}  // namespace tessaron::app
