/*
 * Turns a decoded RGB picture into an opaque RGBA image, and gives the current time in the
 * system's zone as ISO 8601 text.
 */
#include "worker/receive/received_picture.hpp"

#include "base/time_format.hpp"

#include <algorithm>
#include <limits>

namespace tessaron::app {
namespace {

// Caps the length where a bare cast would wrap: 4,294,967,296 becomes 4,294,967,295, not 0.
std::uint32_t side(std::size_t length) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(length, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

RgbaImage picture_to_rgba(const sstv::RgbPicture& picture) {
    RgbaImage image;
    image.width = side(picture.width);
    image.height = side(picture.height);
    image.pixels.reserve(picture.pixels.size() * 4);
    for (const sstv::Rgb& pixel : picture.pixels) {
        image.pixels.insert(image.pixels.end(), {pixel[0], pixel[1], pixel[2], 255});
    }
    return image;
}

std::string reception_timestamp() {
    return base::iso8601_timestamp(base::now_in_system_zone());
}

}  // namespace tessaron::app
