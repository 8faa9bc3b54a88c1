/*
 * Turns a decoder's RGB picture into RGBA and decides whether a finished or interrupted picture is
 * complete enough to hand out. finish_received_picture derives a row count from the decoder state,
 * applies the threshold, and only then pays for the conversion and fills in the timestamp. The
 * functions keep no state between calls.
 */
#include "sstv_rx/session/received_picture.hpp"

#include "base/time_format.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tessaron::rx {
namespace {

std::uint32_t side(std::size_t length) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(length, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

RgbaImage picture_to_rgba(const sstv::RgbPicture& picture) {
    // The conversion walks the pixel array as raw bytes in steps of three, so padding in Rgb would
    // shift every later colour.
    static_assert(sizeof(sstv::Rgb) == 3, "pixels packed three bytes apiece");
    RgbaImage image;
    image.width = side(picture.width);
    image.height = side(picture.height);
    // Sized once and written by index: the live raster is copied up to 30 times a second.
    const std::size_t count = picture.pixels.size();
    image.pixels.resize(count * 4);
    const auto* in = reinterpret_cast<const std::uint8_t*>(picture.pixels.data());
    std::uint8_t* out = image.pixels.data();
    std::size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels at a time: their twelve bytes in as three words, out as four with alpha.
        constexpr std::uint32_t ALPHA = 0xFF00'0000U;
        // The bound keeps each twelve-byte read inside the source; of 7 pixels, one block takes
        // four and the loop below the other three.
        for (; k + 4 <= count; k += 4, in += 12, out += 16) {
            std::uint32_t w[3];
            // memcpy because the source bytes need not be aligned for 32-bit access. The words
            // hold R0 G0 B0 R1, G1 B1 R2 G2 and B2 R3 G3 B3, lowest byte first; OR with ALPHA
            // overwrites the next pixel's byte left on top.
            std::memcpy(w, in, sizeof w);
            const std::uint32_t rgba[4] = {
                w[0] | ALPHA,
                (w[0] >> 24) | (w[1] << 8) | ALPHA,
                (w[1] >> 16) | (w[2] << 16) | ALPHA,
                (w[2] >> 8) | ALPHA,
            };
            std::memcpy(out, rgba, sizeof rgba);
        }
    }
    // Finishes the last zero to three pixels, or converts all of them on a big-endian machine.
    for (; k < count; ++k, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
    }
    return image;
}

std::optional<ReceivedPicture> finish_received_picture(sstv::SstvMode mode, const DecoderState& state,
                                                       const sstv::RgbPicture& picture,
                                                       const std::optional<std::string>& started_at,
                                                       const std::vector<std::string>& fsk_ids) {
    const std::uint64_t lines = sstv::mode_spec(mode).lines;
    std::uint64_t rows = 0;
    switch (state.kind) {
        case rx::DecoderStateKind::Waiting:
            rows = 0;
            break;
        case rx::DecoderStateKind::Complete:
            rows = lines;
            break;
        case rx::DecoderStateKind::Receiving:
        case rx::DecoderStateKind::Stopped:
            rows = state.rows;
            break;
    }
    // At least 65 % of the lines, compared in whole numbers (not 2/3).
    if (rows * 100 < lines * 65) {
        return std::nullopt;
    }
    return ReceivedPicture{
        picture_to_rgba(picture),
        started_at.value_or(reception_timestamp()),
        fsk_ids,
        mode,
    };
}

std::string reception_timestamp() {
    return base::iso8601_timestamp(base::now_in_system_zone());
}

}  // namespace tessaron::rx
