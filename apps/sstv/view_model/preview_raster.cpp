/*
 * Turns 8-bit RGB or RGBA pixels into packed 32-bit colours inside a slot's buffer. Both fill
 * functions first get an emptied buffer from writable_raster, then append one colour per source
 * pixel in order. RGB pixels are packed with alpha 255, while RGBA pixels pass through
 * premultiplied_color. The size fields are set before the pixels arrive, so a raster is complete
 * only once the fill has returned.
 */
#include "view_model/preview_raster.hpp"

#include "base/saturating.hpp"

#include <cmath>

namespace tessaron::app {
namespace {

std::uint32_t pack(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    return static_cast<std::uint32_t>(red) | static_cast<std::uint32_t>(green) << 8 |
           static_cast<std::uint32_t>(blue) << 16 | static_cast<std::uint32_t>(alpha) << 24;
}

// The sRGB curve is linear near black and a power curve above it; the threshold applies to the
// encoded value here and to the linear one in srgb_from_linear.
double linear_from_srgb(std::uint8_t value) {
    const double encoded = value / 255.0;
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

std::uint8_t srgb_from_linear(double linear) {
    const double encoded = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return base::saturating_round<std::uint8_t>(encoded * 255.0);
}

// The slot's buffer, ready for `width` × `height` new pixels; a new one when it is shared.
PreviewRaster& writable_raster(PreviewSlot& slot, std::size_t width, std::size_t height) {
    const std::size_t count = width * height;
    // A use count above 1 means someone else still holds the pixels, and clearing them in place
    // would change what that holder reads.
    if (!slot.image || slot.image.use_count() > 1) {
        slot.image = std::make_shared<PreviewRaster>();
        slot.image->pixels.reserve(count);
    }
    PreviewRaster& raster = *slot.image;
    // Clearing keeps the vector's capacity, so refilling an unshared buffer with no more pixels
    // than before allocates nothing.
    raster.pixels.clear();
    raster.width = width;
    raster.height = height;
    raster.display_size = {static_cast<float>(width), static_cast<float>(height)};
    slot.width = width;
    slot.height = height;
    slot.uploaded = false;
    return raster;
}

}  // namespace

std::uint32_t premultiplied_color(std::array<std::uint8_t, 4> rgba) {
    const auto [red, green, blue, alpha] = rgba;
    if (alpha == 0) {
        return 0;
    }
    // Opaque pixels skip the round trip through pow, which keeps their bytes exact and the common
    // case cheap.
    if (alpha == 255) {
        return pack(red, green, blue, alpha);
    }
    const double coverage = alpha / 255.0;
    return pack(srgb_from_linear(linear_from_srgb(red) * coverage),
                srgb_from_linear(linear_from_srgb(green) * coverage),
                srgb_from_linear(linear_from_srgb(blue) * coverage), alpha);
}

// The size comes from the picture's width and height but the loop runs over its pixels, so the two
// must agree.
void fill_raster_from_rgb(PreviewSlot& slot, const sstv::RgbPicture& picture) {
    PreviewRaster& raster = writable_raster(slot, picture.width, picture.height);
    for (const sstv::Rgb& pixel : picture.pixels) {
        raster.pixels.push_back(pack(pixel[0], pixel[1], pixel[2], 255));
    }
}

void fill_raster_from_rgba(PreviewSlot& slot, std::size_t width, std::size_t height,
                           std::span<const std::uint8_t> rgba) {
    PreviewRaster& raster = writable_raster(slot, width, height);
    const std::size_t count = width * height;
    for (std::size_t index = 0; index < count; ++index) {
        const std::uint8_t* pixel = rgba.data() + index * 4;
        raster.pixels.push_back(premultiplied_color({pixel[0], pixel[1], pixel[2], pixel[3]}));
    }
}

PreviewSlot raster_pixel_buffer(const sstv::RgbPicture& picture) {
    PreviewSlot slot;
    fill_raster_from_rgb(slot, picture);
    return slot;
}

}  // namespace tessaron::app
