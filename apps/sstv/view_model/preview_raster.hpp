// The per-tab picture buffers of the window: pixels as the GUI kit takes them for a texture
// (premultiplied RGBA, one 32-bit colour per pixel), filled from RGB pictures and receive rasters.
// A buffer may be shared with a texture upload in flight, so it is rewritten only when unshared.
#pragma once

#include "sstv/image/picture.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tessaron::app {

// One picture's pixels: bytes red, green, blue, alpha in memory (0xAABBGGRR read as a
// little-endian number), alpha premultiplied, row by row.
struct PreviewRaster {
    std::size_t width = 0;
    std::size_t height = 0;
    std::array<float, 2> display_size{0.0f, 0.0f};  // width and height, as the kit sizes an image
    std::vector<std::uint32_t> pixels;
};

// The window's texture id for a slot; what it names is the window's business.
using PreviewTexture = std::uintptr_t;

// One tab's picture: its shared buffer and the texture that shows it.
struct PreviewSlot {
    std::optional<PreviewTexture> texture;  // none until the first upload
    std::shared_ptr<PreviewRaster> image = std::make_shared<PreviewRaster>();
    std::size_t width = 0;
    std::size_t height = 0;
    bool uploaded = false;  // false while the texture does not show the current pixels
};

// One RGBA pixel (not premultiplied) as the kit's premultiplied colour. Alpha 0 gives 0, alpha 255
// the colour unchanged; other alphas premultiply in linear light, as the kit blends.
std::uint32_t premultiplied_color(std::array<std::uint8_t, 4> rgba);

// Every pixel of `picture` as an opaque colour, into the slot's buffer when nobody else holds it,
// else into a new buffer of exactly that size; the slot takes the picture's size and is marked
// not uploaded. UI thread.
void fill_raster_from_rgb(PreviewSlot& slot, const sstv::RgbPicture& picture);

// The same for `width` × `height` RGBA pixels (4 bytes each, through premultiplied_color), as the
// receive thread's raster comes. `rgba` holds at least width × height × 4 bytes. UI thread.
void fill_raster_from_rgba(PreviewSlot& slot, std::size_t width, std::size_t height,
                           std::span<const std::uint8_t> rgba);

// A new slot with no texture and a new buffer holding `picture`.
PreviewSlot raster_pixel_buffer(const sstv::RgbPicture& picture);

}  // namespace tessaron::app
