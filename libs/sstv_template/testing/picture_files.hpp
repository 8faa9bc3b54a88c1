// Pictures and folders for the composition tests: real files in a private temporary folder,
// PNG and BMP bytes made on the spot, and the committed JPEG, WebP and GIF samples.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sstv_template/picture/image_codec.hpp"

namespace tessaron::tmpl::testing {

using Bytes = std::vector<std::uint8_t>;

class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaron-template-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot create a temporary folder";
        }
        m_path = pattern;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

  private:
    std::filesystem::path m_path;
};

inline void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A committed sample from the decoder's fuzz seeds: picture.jpg (16 × 8, left half red, right
// half blue), picture.webp (8 × 6 lossless green), picture-lossy.webp (8 × 6 blue), picture.gif.
inline Bytes sample_file(const std::string& name) {
    return read_file(std::filesystem::path(TESSARON_SOURCE_DIR) / "fuzz/seeds/template_asset" / name);
}

// An RGBA PNG whose pixel (x, y) is colour(x, y).
template <typename Colour>
Bytes png_file(std::uint32_t width, std::uint32_t height, Colour colour) {
    Bytes pixels;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 4> rgba = colour(x, y);
            pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        }
    }
    auto png = encode_png(width, height, 4, pixels);
    EXPECT_TRUE(png.has_value());
    return png.value_or(Bytes{});
}

inline void put_le(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A 24-bit bottom-up BMP whose pixel (x, y) is colour(x, y) (RGB).
template <typename Colour>
Bytes bmp_file(std::uint32_t width, std::uint32_t height, Colour colour) {
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    Bytes out{'B', 'M'};
    put_le(out, 54 + stride * height, 4);
    put_le(out, 0, 4);
    put_le(out, 54, 4);
    put_le(out, 40, 4);
    put_le(out, width, 4);
    put_le(out, height, 4);
    put_le(out, 1, 2);
    put_le(out, 24, 2);
    for (int field = 0; field < 6; ++field) {
        put_le(out, 0, 4);
    }
    for (std::uint32_t row = height; row-- > 0;) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 3> rgb = colour(x, row);
            out.insert(out.end(), {rgb[2], rgb[1], rgb[0]});
        }
        out.resize(out.size() + (stride - width * 3), 0);
    }
    return out;
}

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// `png` with the IHDR chunk claiming width × height, its checksum kept valid.
inline Bytes with_png_size(Bytes png, std::uint32_t width, std::uint32_t height) {
    for (std::size_t i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    const std::uint32_t crc = crc32(png.data() + 12, 17);
    for (std::size_t i = 0; i < 4; ++i) {
        png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    return png;
}

// `jpeg` with its frame header claiming width × height; the scans are left as they are.
inline Bytes with_jpeg_size(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    std::size_t at = 2;
    while (at + 9 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
        at += 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
    }
    ADD_FAILURE() << "no frame header in the JPEG";
    return jpeg;
}

}  // namespace tessaron::tmpl::testing
