// Finding a file that must lie in one of a few folders without letting a symbolic link lead out
// of them: the path is resolved on disk and refused when it ends outside every folder, as a ".."
// component is refused before it reaches the disk.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "sstv_template/regular_file.hpp"

namespace tessaron::tmpl {

// `path`, resolved through every symbolic link on the way, if it lies in one of `folders` (each
// resolved too), refused with `outside` otherwise. A path that does not resolve fails as reading
// it would: not_found when nothing is there, the system's text otherwise; a folder that does not
// resolve holds nothing. Any thread.
[[nodiscard]] std::expected<std::filesystem::path, FileReadError> resolve_inside(
    const std::filesystem::path& path, std::span<const std::filesystem::path> folders,
    std::string_view outside);

}  // namespace tessaron::tmpl
