// The size of a stock picture from its header alone, so listing a folder of large photographs
// decodes no pixels. The format comes from the file name's extension; the contents are not sniffed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tessaron::tmpl {

enum class PictureFormat : std::uint8_t { Png, Jpeg, Bmp, WebP };

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// Decoded pixels may take at most this many bytes (512 MiB), counted as 4 bytes per pixel.
inline constexpr std::uint64_t PICTURE_MEMORY_LIMIT = 536870912;

// png, jpg, jpeg, bmp or webp in any ASCII case; none for anything else.
std::optional<PictureFormat> picture_format_from_extension(std::string_view extension);

// Width and height from the header of the picture at `path`, read as the format its extension
// names. None when the file is not a regular file, does not open, has no known extension, has a
// header that does not parse, or is larger than PICTURE_MEMORY_LIMIT allows to decode. The file
// is opened close-on-exec and non-blocking, so a FIFO never stalls the caller. Any thread.
std::optional<PictureSize> read_picture_size(const std::filesystem::path& path);

}  // namespace tessaron::tmpl
