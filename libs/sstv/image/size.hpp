// The size of a picture, as the engine's errors report it.
#pragma once

#include <cstddef>
#include <string>

namespace tessaron::sstv {

struct ImageSize {
    std::size_t width = 0;
    std::size_t height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// "ImageSize { width: 320, height: 256 }": the form the size-mismatch message shows.
std::string debug_string(const ImageSize& size);

}  // namespace tessaron::sstv
