/*
 * Builds the display form of a library file and of a folder error, decoding path bytes lossily for
 * text while the entry keeps the original path.
 */
#include "sstv_template/library/library_entry.hpp"

#include <cstring>
#include <utility>

#include "base/utf8_lossy.hpp"

namespace tessaron::tmpl {

LibraryEntry library_entry(std::filesystem::path path, std::string detail) {
    const std::filesystem::path file_name = path.filename();
    // A path ending in a slash has an empty last component.
    std::string name = base::decode_utf8_lossy(file_name.empty() ? path.native() : file_name.native());
    return {std::move(name), std::move(detail), std::move(path)};
}

std::string to_string(const LibraryFolderError& error) {
    return base::decode_utf8_lossy(error.folder.native()) + ": " + std::strerror(error.code);
}

}  // namespace tessaron::tmpl
