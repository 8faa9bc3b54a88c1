#include "sstv_rx/session/received_picture.hpp"

#include "base/time_format.hpp"

#include <algorithm>
#include <limits>

namespace tessaron::rx {
namespace {

std::uint32_t side(std::size_t length) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(length, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

RgbaImage picture_to_rgba(const sstv::RgbPicture& picture) {
    RgbaImage image;
    image.width = side(picture.width);
    image.height = side(picture.height);
    // Sized once and written by index: the live raster is copied up to 30 times a second.
    image.pixels.resize(picture.pixels.size() * 4);
    std::uint8_t* out = image.pixels.data();
    for (const sstv::Rgb& pixel : picture.pixels) {
        out[0] = pixel[0];
        out[1] = pixel[1];
        out[2] = pixel[2];
        out[3] = 255;
        out += 4;
    }
    return image;
}

std::optional<ReceivedPicture> finish_received_picture(const rx::RxDecoder& decoder,
                                                       const std::optional<std::string>& started_at,
                                                       const std::vector<std::string>& fsk_ids) {
    const std::uint64_t lines = sstv::mode_spec(decoder.mode()).lines;
    std::uint64_t rows = 0;
    switch (decoder.state().kind) {
        case rx::DecoderStateKind::Waiting:
            rows = 0;
            break;
        case rx::DecoderStateKind::Complete:
            rows = lines;
            break;
        case rx::DecoderStateKind::Receiving:
        case rx::DecoderStateKind::Stopped:
            rows = decoder.state().rows;
            break;
    }
    // At least 65 % of the lines, compared in whole numbers (not 2/3).
    if (rows * 100 < lines * 65) {
        return std::nullopt;
    }
    return ReceivedPicture{
        picture_to_rgba(decoder.picture()),
        started_at.value_or(reception_timestamp()),
        fsk_ids,
        decoder.mode(),
    };
}

std::string reception_timestamp() {
    return base::iso8601_timestamp(base::now_in_system_zone());
}

}  // namespace tessaron::rx
