/*
 * Finds a picture's size by the cheapest test first: an unknown extension is turned away before
 * the file is opened, and the memory and file-length limits are applied only to a size that the
 * header really gave.
 */
#include "sstv_template/library/picture_size.hpp"

#include "sstv_template/picture/picture_file.hpp"

namespace tessaron::tmpl {

std::optional<ImageDimensions> read_picture_size(const std::filesystem::path& path) {
    const std::optional<ImageFormat> format = image_format_from_extension(path);
    if (!format) {
        return std::nullopt;
    }
    const auto file = RegularFile::open(path);
    if (!file) {
        return std::nullopt;
    }
    const auto size = parse_image_header(*format, FileHeaderBytes(*file));
    // A stock picture is decoded to 3 bytes a pixel.
    if (!size || !check_image_memory(*size, 3) || !check_picture_file_length(file->size(), *size)) {
        return std::nullopt;
    }
    return *size;
}

}  // namespace tessaron::tmpl
