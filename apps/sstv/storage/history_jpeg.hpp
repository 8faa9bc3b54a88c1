// The JPEG form of a history picture: baseline at quality 90, with the XMP packet in an APP1
// segment right after the start-of-image marker, ahead of the encoder's own JFIF header.
#pragma once

#include "sstv_rx/session/received_picture.hpp"
#include "storage/history_error.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::app {

// The longest packet an APP1 segment holds: 65,535 minus the length field and the signature.
inline constexpr std::size_t MAX_JPEG_XMP_PACKET = 65504;

// The whole file in memory; libjpeg's error text, or "XMP packet is too large for a JPEG APP1
// segment" for a packet over MAX_JPEG_XMP_PACKET bytes. The alpha bytes of `image` are dropped.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, HistoryError> encode_history_jpeg(
    const rx::RgbaImage& image, std::string_view packet);

}  // namespace tessaron::app
