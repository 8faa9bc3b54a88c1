/*
 * Carries a received picture from memory to its file: the folder is made, the pixel count checked,
 * the image encoded together with its XMP packet, and the bytes handed to the file writer, which
 * settles the final name. Each step returns its error at once, so the later ones can rely on the
 * earlier.
 */
#include "storage/history.hpp"

#include "base/uint128.hpp"
#include "storage/history_file.hpp"
#include "storage/history_jpeg.hpp"
#include "storage/history_packet.hpp"
#include "storage/history_png.hpp"
#include "storage/history_webp.hpp"

#include <system_error>

namespace tessaron::app {
namespace {

[[nodiscard]] std::expected<std::vector<std::uint8_t>, HistoryError> encode(const rx::RgbaImage& image,
                                                                            std::string_view packet,
                                                                            HistoryFormat format) {
    switch (format) {
        case HistoryFormat::Png:
            return encode_history_png(image, packet);
        case HistoryFormat::Jpeg:
            return encode_history_jpeg(image, packet);
        case HistoryFormat::WebP:
            // WebP leaves the switch, so the call below also serves a value outside the
            // enumerators.
            break;
    }
    return encode_history_webp(image, packet);
}

bool holds_whole_picture(const rx::RgbaImage& image) {
    // Casting the first factor makes the whole product 128 bits wide, so huge sizes cannot wrap
    // round to match a small buffer. A 320 x 256 picture needs 327,680 bytes.
    const auto expected = static_cast<base::Uint128>(image.width) * image.height * 4;
    return expected == image.pixels.size();
}

}  // namespace

std::expected<std::filesystem::path, HistoryError> save_history(const std::filesystem::path& directory,
                                                                rx::ReceivedPicture picture,
                                                                HistoryFormat format) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    // The return value would not do here: it is false for a folder that already exists, too.
    if (error) {
        return std::unexpected(HistoryError::system(error.value()));
    }
    // Has to come before encoding: the JPEG encoder sizes its RGB copy from the pixels but
    // addresses rows by width and height.
    if (!holds_whole_picture(picture.picture)) {
        return std::unexpected(HistoryError::of(HistoryErrorKind::PictureMismatch));
    }
    auto bytes = encode(picture.picture, history_xmp_packet(picture), format);
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    return write_new_history_file(directory, history_file_name(picture, format), *bytes);
}

}  // namespace tessaron::app
