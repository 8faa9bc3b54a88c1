// Test support: ImageMagick, the decoder outside the project that the picture codecs are checked
// against, making pictures in the forms common tools write and decoding them; and the forms it
// does not write (top-down and RLE4 BMP, CMYK JPEG with Adobe's marker or without one) made
// from its files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sstv_template/picture/image_codec.hpp"

namespace tessaron::tmpl::testing {

// What ImageMagick's convert writes to standard output when run with `arguments`; none when it
// fails.
std::optional<std::vector<std::uint8_t>> imagemagick(const std::vector<std::string>& arguments);

// The picture in `file` as ImageMagick decodes it: sRGB, 8-bit RGBA.
std::optional<DecodedImage> imagemagick_decode(const std::filesystem::path& file);

// An uncompressed bottom-up BMP with its rows stored top-down, as a negative height says.
std::vector<std::uint8_t> top_down_bmp(std::vector<std::uint8_t> bottom_up);

// An uncompressed bottom-up 4-bit BMP with its pixels run-length coded as RLE4: runs where pixels
// repeat, literal runs elsewhere, a line end after each row and the end code after the last.
std::vector<std::uint8_t> rle4_bmp(const std::vector<std::uint8_t>& four_bit);

// A baseline JPEG of width × height pixels of 4 ink samples each (cyan, magenta, yellow, black;
// 0 is no ink). With `adobe` the inks are stored inverted under Adobe's marker, as Adobe's
// writers store them; without, plainly and with no marker.
std::vector<std::uint8_t> cmyk_jpeg(std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t>& inks, bool adobe);

}  // namespace tessaron::tmpl::testing
