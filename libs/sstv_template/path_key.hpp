// Cached files are keyed by path, and two spellings of one path must meet: "a//b", "a/./b" and
// "a/b/" all name a/b. Nothing is resolved on disk, so ".." and symbolic links stay as written.
#pragma once

#include <filesystem>

namespace tessaron::tmpl {

// `path` rebuilt from its components without empty ones and without "." after the first.
std::filesystem::path path_key(const std::filesystem::path& path);

}  // namespace tessaron::tmpl
