/*
 * Decodes PNG bytes in memory to RGBA pixels with libpng's simplified API, and applies that to the
 * icon built into the program. A failure at either decoding step gives no icon, never a partly
 * filled one.
 */
#include "ui/window/window_icon.hpp"

#include <png.h>

#include <string_view>

#include "process/log.hpp"

namespace tessaron::app {

// Generated from window_icon.png by the build.
extern const std::string_view WINDOW_ICON_PNG;

std::optional<WindowIcon> decode_icon(std::span<const std::uint8_t> png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        return std::nullopt;
    }
    // Set between the two read calls: libpng converts to this format, and PNG_IMAGE_SIZE depends
    // on it, giving 512 * 512 * 4 = 1048576 bytes for a 512-pixel square.
    image.format = PNG_FORMAT_RGBA;
    WindowIcon icon;
    icon.width = static_cast<int>(image.width);
    icon.height = static_cast<int>(image.height);
    icon.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding.
    if (png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    return icon;
}

std::optional<WindowIcon> window_icon() {
    auto icon = decode_icon(
        std::span(reinterpret_cast<const std::uint8_t*>(WINDOW_ICON_PNG.data()), WINDOW_ICON_PNG.size()));
    if (!icon) {
        write_log("could not load the application icon; using the platform default");
    }
    return icon;
}

}  // namespace tessaron::app
