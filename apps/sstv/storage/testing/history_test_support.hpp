// Test helpers for the history writer: the shared scratch folder, a received picture with
// distinct pixels, and whole-file reading.
#pragma once

#include "sstv_rx/session/received_picture.hpp"
#include "testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tessaron::app::history_testing {

using ScratchFolder = testing::ScratchFolder;

// A picture whose every pixel differs from its neighbours, so a lossy or shifted copy shows.
inline rx::ReceivedPicture test_picture(std::uint32_t width, std::uint32_t height,
                                        sstv::SstvMode mode = sstv::SstvMode::Pd120,
                                        std::string timestamp = "2025-01-02T03:04:05+09:00",
                                        std::vector<std::string> fsk_ids = {}) {
    rx::ReceivedPicture picture;
    picture.picture.width = width;
    picture.picture.height = height;
    // Four bytes a pixel; widening `width` first keeps the product from wrapping at 32 bits.
    picture.picture.pixels.resize(std::size_t{width} * height * 4);
    // The casts keep the low eight bits. Pixel 20 gets 140, 6 and 251, the last from 255 - 260
    // wrapping round. In a picture 256 wide the pixel below has the same first and third bytes,
    // but its second is 85 or 86 higher, modulo 256.
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
        picture.picture.pixels[i * 4] = static_cast<std::uint8_t>(i * 7);
        picture.picture.pixels[i * 4 + 1] = static_cast<std::uint8_t>(i / 3);
        picture.picture.pixels[i * 4 + 2] = static_cast<std::uint8_t>(255 - i * 13);
        picture.picture.pixels[i * 4 + 3] = 255;
    }
    picture.timestamp = std::move(timestamp);
    picture.fsk_ids = std::move(fsk_ids);
    picture.mode = mode;
    return picture;
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream-buffer iterators skip no whitespace, so each byte arrives; a file that cannot be
    // opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint32_t read_le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // Each byte is widened before its shift, as a promoted int could overflow at 24 bits. Bytes 78
    // 56 34 12 give 0x12345678. The caller must make sure that four bytes exist from `at`.
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) |
           (std::uint32_t{bytes[at + 2]} << 16) | (std::uint32_t{bytes[at + 3]} << 24);
}

inline std::uint32_t read_be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // The same four bytes with the highest first: 00 00 01 00 gives 256.
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

inline std::string text_at(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t length) {
    // No range check: `at + length` must not pass the end of `bytes`.
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
}

}  // namespace tessaron::app::history_testing
