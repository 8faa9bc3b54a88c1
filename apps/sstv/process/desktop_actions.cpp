/*
 * Carries out the desktop actions and records how each ended in the two notices that
 * DesktopContext refers to. Opening a folder or the manual sets the failure notice or clears it,
 * so it tells of the latest attempt. Writing a default file is split in two: write_default_file
 * touches the disk and returns a result, and report_default_file_written turns that result into
 * notices and opens the settings folder.
 */
#include "process/desktop_actions.hpp"

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "process/file_descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tessaron::app {

namespace {

// write may take only part of the text, so the loop goes on with what is left. A call broken off
// by a signal before it wrote anything is simply made again.
[[nodiscard]] std::expected<void, IoError> write_all(int descriptor, std::string_view rest) {
    while (!rest.empty()) {
        const ssize_t written = ::write(descriptor, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(IoError::from_errno(errno));
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

std::filesystem::path folder_path(const AppPaths& paths, FolderKind kind) {
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later. Settings leaves the switch because its folder is derived from the settings file
    // and has no field of its own.
    switch (kind) {
        case FolderKind::Received:
            return paths.received_dir;
        case FolderKind::Sent:
            return paths.sent_dir;
        case FolderKind::Stocks:
            return paths.stocks_dir;
        case FolderKind::Templates:
            return paths.templates_dir;
        case FolderKind::Assets:
            return paths.assets_dir;
        case FolderKind::Settings:
            break;
    }
    return paths.config_file.parent_path();
}

void open_app_folder(const DesktopContext& context, FolderKind kind) {
    const std::filesystem::path folder = folder_path(context.paths, kind);
    if (auto opened = context.desktop.open_path(folder); !opened) {
        // The context is const, yet this assignment works: its members are references, and the
        // notice itself belongs to the caller.
        context.notice = Notice{"error-open-folder", {{"path", folder.string()}}, to_string(opened.error())};
        return;
    }
    context.notice.reset();
}

std::string manual_address() {
    const char* value = std::getenv("TESSARON_MANUAL_URL");
    // The blank test works on text, so the UTF-8 check comes first. Trimming serves the test
    // alone; the value is returned with its outer blanks.
    if (value != nullptr && base::is_valid_utf8(value) && !base::trim_white_space(value).empty()) {
        return value;
    }
    return std::string(BUILT_IN_MANUAL_ADDRESS);
}

void open_manual(const DesktopContext& context) {
    if (auto opened = context.desktop.open_address(manual_address()); !opened) {
        context.notice = Notice{"error-open-manual", {}, to_string(opened.error())};
        return;
    }
    context.notice.reset();
}

std::expected<std::filesystem::path, IoError> write_default_file(const AppPaths& paths,
                                                                 std::string_view file_name,
                                                                 std::string_view content) {
    std::filesystem::path path = paths.config_file.parent_path() / file_name;
    // Exclusive creation: whatever already stands at the path, a dangling link included, is the
    // user's, and there is no moment between looking and writing.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.is_open()) {
        // Something already at the path counts as success, so the caller cannot tell from the
        // result whether the file is new.
        if (errno == EEXIST) {
            return path;
        }
        return std::unexpected(IoError::from_errno(errno, path));
    }
    if (auto written = write_all(file.get(), content); !written) {
        // A half-written default would pass for the user's own file from then on.
        ::unlink(path.c_str());
        // Uses the code kept from the failed write, since unlink may have changed errno by now.
        // The path is added here because write_all knows only a descriptor.
        return std::unexpected(IoError::from_errno(written.error().code, path));
    }
    return path;
}

void report_default_file_written(const DesktopContext& context,
                                 const std::expected<std::filesystem::path, IoError>& result) {
    if (!result) {
        context.notice = Notice::worded(to_string(result.error()));
        context.info_notice.reset();
        return;
    }
    context.info_notice = Notice{"rig-script-written", {{"path", result->string()}}, {}};
    context.notice.reset();
    // Comes last because it sets the failure notice itself: if the folder cannot be opened, that
    // failure stays visible beside the confirmation that the file was written.
    open_app_folder(context, FolderKind::Settings);
}

}  // namespace tessaron::app
