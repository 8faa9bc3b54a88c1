// The RGB picture the encoder reads and the decoder writes, and the shared transmit frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "sstv/image/error.hpp"
#include "sstv/image/size.hpp"

namespace tessaron::sstv {

using Rgb = std::array<std::uint8_t, 3>;

struct RgbPicture {
    std::vector<Rgb> pixels;  // row-major, width × height entries
    std::size_t width = 0;
    std::size_t height = 0;

    // A black picture. width × height × 3 must fit the address space (catalogue sizes always do).
    static RgbPicture black(std::size_t width, std::size_t height);

    // Checks, in this order: a zero side (EmptyImage), width × height × 3 beyond the address space
    // (ImageSizeOverflow), a pixel count other than width × height (InvalidPixelCount).
    [[nodiscard]] static std::expected<RgbPicture, SstvError> from_pixels(std::size_t width,
                                                                          std::size_t height,
                                                                          std::vector<Rgb> pixels);

    ImageSize size() const { return {width, height}; }
    const Rgb& at(std::size_t x, std::size_t y) const { return pixels[y * width + x]; }
    Rgb& at(std::size_t x, std::size_t y) { return pixels[y * width + x]; }

    friend bool operator==(const RgbPicture&, const RgbPicture&) = default;
};

// Shared and read-only between threads; its size is the transmit mode's catalogue size.
using TransmitFrame = std::shared_ptr<const RgbPicture>;

}  // namespace tessaron::sstv
