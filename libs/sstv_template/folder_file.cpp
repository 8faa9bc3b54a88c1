#include "sstv_template/folder_file.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

namespace tessaron::tmpl {
namespace {

[[nodiscard]] std::expected<std::filesystem::path, FileReadError> resolved(
    const std::filesystem::path& path) {
    // realpath would stop at a NUL byte and resolve a shorter path than the one asked for.
    if (path.native().find('\0') != std::string::npos) {
        return std::unexpected(
            FileReadError{false, false, std::make_error_code(std::errc::invalid_argument).message()});
    }
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error) {
        return std::unexpected(
            FileReadError{error == std::errc::no_such_file_or_directory, false, error.message()});
    }
    return real;
}

// Compared by component, so that /a/bc is not taken to lie inside /a/b.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

}  // namespace

std::expected<std::filesystem::path, FileReadError> resolve_inside(
    const std::filesystem::path& path, std::span<const std::filesystem::path> folders,
    std::string_view outside) {
    const auto real_file = resolved(path);
    if (!real_file) {
        return std::unexpected(real_file.error());
    }
    const bool inside = std::ranges::any_of(folders, [&](const std::filesystem::path& folder) {
        const auto real_folder = resolved(folder);
        return real_folder && lies_inside(*real_file, *real_folder);
    });
    if (!inside) {
        return std::unexpected(FileReadError{false, false, std::string(outside)});
    }
    return *real_file;
}

}  // namespace tessaron::tmpl
