// The file format of saved received pictures: one byte as the settings and the history menu
// store it, with the file extension of each.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessaron::app {

enum class HistoryFormat : std::uint8_t {
    WebP = 0,  // lossless, extended format with an "XMP " chunk
    Png = 1,   // 8-bit RGBA with an iTXt chunk
    Jpeg = 2,  // baseline, quality 90, with an APP1 segment
};

// "webp", "png" or "jpg".
constexpr std::string_view history_extension(HistoryFormat format) {
    switch (format) {
        case HistoryFormat::Png:
            return "png";
        case HistoryFormat::Jpeg:
            return "jpg";
        case HistoryFormat::WebP:
            break;
    }
    return "webp";
}

}  // namespace tessaron::app
