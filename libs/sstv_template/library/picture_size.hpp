// The size of a stock picture from its header alone, so listing a folder of large photographs
// decodes no pixels. The format comes from the file name's extension; the contents are not sniffed.
#pragma once

#include <filesystem>
#include <optional>

#include "sstv_template/picture/image_codec.hpp"

namespace tessaron::tmpl {

// Width and height from the header of the picture at `path`, read as the format its extension
// names, piece by piece as the header reader asks. None when the file is not a regular file, does
// not open, has no known extension, has a header that does not parse, is larger than the memory
// limit allows to decode as RGB, or is a file far longer than its picture can need. The file is
// opened close-on-exec and non-blocking, so a FIFO never stalls the caller. Any thread.
std::optional<ImageDimensions> read_picture_size(const std::filesystem::path& path);

}  // namespace tessaron::tmpl
