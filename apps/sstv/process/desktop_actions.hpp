// The App's small desktop actions: opening its folders and the manual, and writing a default
// file beside the settings file without ever replacing the user's own. Outcomes land in the
// App's status texts. UI thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "process/app_paths.hpp"
#include "process/desktop_services.hpp"
#include "process/io_error.hpp"
#include "values/folder_kind.hpp"
#include "values/notice.hpp"

namespace tessaron::app {

// The manual's address when TESSARON_MANUAL_URL is unset or blank.
inline constexpr std::string_view BUILT_IN_MANUAL_ADDRESS = "https://tessaron.example/sstv/guide";

// What the actions reach of the App: its desktop, its paths and its two status notices.
struct DesktopContext {
    DesktopServices& desktop;
    const AppPaths& paths;
    std::optional<Notice>& notice;       // failures
    std::optional<Notice>& info_notice;  // confirmations
};

// The folder of `kind`; for Settings the folder holding the settings file.
std::filesystem::path folder_path(const AppPaths& paths, FolderKind kind);

// Opens the folder with the desktop's file manager; on failure `notice` becomes "error-open-folder"
// with the folder's path, then the error's text. Cleared on success.
void open_app_folder(const DesktopContext& context, FolderKind kind);

// TESSARON_MANUAL_URL exactly as set when it is valid UTF-8 and not only white space; otherwise
// the built-in address.
std::string manual_address();

// Opens the manual; on failure `notice` becomes "error-open-manual", then the error's text.
// Cleared on success.
void open_manual(const DesktopContext& context);

// Writes `content` to `file_name` beside the settings file, unless anything already stands there
// (a file, a folder, even a dangling link): the result is the path in both cases.
[[nodiscard]] std::expected<std::filesystem::path, IoError> write_default_file(const AppPaths& paths,
                                                                               std::string_view file_name,
                                                                               std::string_view content);

// Shows the outcome of write_default_file. With a path: `info_notice` becomes "rig-script-written"
// with the path, `notice` is cleared and the settings folder opens. With an error: `notice`
// becomes its text and `info_notice` is cleared.
void report_default_file_written(const DesktopContext& context,
                                 const std::expected<std::filesystem::path, IoError>& result);

}  // namespace tessaron::app
