// Run-length coded BMP pixel data (RLE8, RLE4): runs of one index, literal runs, line ends, jumps
// and the picture's end, as the BMP format codes palette pictures of 8 and 4 bits.
#pragma once

#include <cstdint>
#include <span>

#include "sstv_template/picture/image_codec.hpp"

namespace tessaron::tmpl::codec {

// Writes the palette indices `data` codes (with `bits` 8 or 4 per pixel) into `indices`, size.width
// a row, rows in the order they are stored (bottom-up for a plain BMP). Pixels no code reaches keep
// what `indices` held; codes beyond a row's end or the last row are dropped. Data that ends
// without an end-of-picture code ends the picture there.
void decode_run_lengths(std::span<const std::uint8_t> data, unsigned bits, ImageDimensions size,
                        std::span<std::uint8_t> indices);

}  // namespace tessaron::tmpl::codec
