// The WebP form of a history picture: lossless, in the extended container with a VP8X header
// whose flags say alpha and XMP (0x14), the VP8L image and an "XMP " chunk with the packet.
#pragma once

#include "sstv_rx/session/received_picture.hpp"
#include "storage/history_error.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::app {

// The whole file in memory, or the encoder's error text. `image` must hold width × height × 4 bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, HistoryError> encode_history_webp(
    const rx::RgbaImage& image, std::string_view packet);

}  // namespace tessaron::app
