// Listing the templates folder and the stock-picture folder into library entries sorted as a
// person reads names. Only regular files are looked at; no picture is decoded.
#pragma once

#include <expected>
#include <filesystem>
#include <vector>

#include "sstv_template/library/library_entry.hpp"

namespace tessaron::tmpl {

using LibraryListResult = std::expected<std::vector<LibraryEntry>, LibraryFolderError>;

// What one scan of both folders produced, templates first.
struct LibraryListing {
    LibraryListResult templates;
    LibraryListResult stocks;
};

// The regular files (symbolic links followed) of `folder` whose extension is "kdl" in any ASCII
// case, each with an empty detail, sorted stably with compare_file_names. Fails when the folder
// does not open or one of its entries cannot be read. Any thread.
[[nodiscard]] LibraryListResult list_templates(const std::filesystem::path& folder);

// The regular files of `folder` whose extension names PNG, JPEG, BMP or WebP and whose header
// gives a size within the decode limit, each with the detail "{width}×{height}"; every other file
// is left out silently. Sorted and failing as list_templates. Any thread.
[[nodiscard]] LibraryListResult list_stock_images(const std::filesystem::path& folder);

}  // namespace tessaron::tmpl
