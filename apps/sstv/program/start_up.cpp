/*
 * Takes the process from its environment to a running window and turns what stops it into one
 * StartupError. Preparation yields the lock and the paths; these then travel, together with the
 * sound services, into the callback that builds the window's content. The order carries the
 * guarantees: apart from the lock's own folder nothing is touched until the lock is held, and the
 * log is opened last, so an earlier failure reaches the caller without a log line. An empty
 * optional inside a successful result means that another instance runs, which is not an error.
 */
#include "program/start_up.hpp"

#include "process/log.hpp"
#include "process/regular_file_open.hpp"
#include "program/create_app.hpp"
#include "program/first_frame_size.hpp"
#include "ui/window/window_icon.hpp"
#include "ui/window/window_shell.hpp"
#include "values/app_identity.hpp"
#include "values/window_name.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

namespace tessaron::app {

namespace {

// A log of this size or more is moved aside at start, so it never grows without bound.
constexpr off_t LOG_ROTATION_SIZE = 1024 * 1024;

// The text of a reason of the program's own.
std::string reason_text(const ConfigNotAFile& reason) {
    return fmt::format("configuration path is not a file: {}", reason.path.string());
}
std::string reason_text(const NoSoundSystem& reason) {
    return "no sound system: " + std::string(audio::host::description(reason.kind));
}
std::string reason_text(const WindowError& reason) {
    return to_string(reason);
}
std::string reason_text(const ProgramStopped& reason) {
    return fmt::format("the program stopped: {}", reason.what);
}

}  // namespace

std::string debug_text(const StartupError& error) {
    return std::visit(
        [](const auto& reason) -> std::string {
            // decltype gives a const reference here, so it is decayed before the comparison.
            // IoError has a debug_text of its own that brings path and errno name; each other
            // alternative needs a reason_text overload, or this does not compile.
            if constexpr (std::is_same_v<std::decay_t<decltype(reason)>, IoError>) {
                return debug_text(reason);
            } else {
                return fmt::format("\"{}\"", reason_text(reason));
            }
        },
        error.cause);
}

std::expected<void, IoError> create_directory_with_parents(const std::filesystem::path& directory) {
    std::filesystem::path current;
    for (const auto& component : directory) {
        current /= component;
        // Iterating "/a/b/" yields "/", "a", "b" and an empty last component, which names nothing
        // new to make. Calling mkdir without looking first also copes with another process making
        // the folder in between.
        if (component.empty() || ::mkdir(current.c_str(), 0777) == 0) {
            continue;
        }
        // Saved at once, since the stat below may overwrite errno.
        const int error = errno;
        struct stat info {};
        if (error == EEXIST && ::stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            continue;
        }
        // EEXIST at this point means that the name is taken by something stat did not confirm as a
        // folder, so it is reported as ENOTDIR. With a file at "/a/b", a request for "/a/b/c"
        // fails with "/a/b" as the path.
        return std::unexpected(IoError::from_errno(error == EEXIST ? ENOTDIR : error, current));
    }
    return {};
}

std::expected<void, StartupError> create_config_file(const std::filesystem::path& config_file) {
    // O_EXCL makes the check and the creation one step: an existing file is not even opened, so
    // its settings stay as they are.
    const int descriptor = ::open(config_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
        ::close(descriptor);
        return {};
    }
    if (errno != EEXIST) {
        return std::unexpected(StartupError{IoError::from_errno(errno, config_file)});
    }
    struct stat info {};
    // stat follows links, so a link to a regular file is accepted, while a folder or a link that
    // leads nowhere is not.
    if (::stat(config_file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::unexpected(StartupError{ConfigNotAFile{config_file}});
    }
    return {};
}

void rotate_log(const std::filesystem::path& log_file) {
    struct stat info {};
    if (::stat(log_file.c_str(), &info) == 0 && info.st_size >= LOG_ROTATION_SIZE) {
        std::filesystem::path rotated = log_file;
        // Only the last extension is replaced: "tessaron-sstv.log" becomes "tessaron-sstv.log.1".
        // The rename replaces an earlier file of that name, so at most one old log is kept.
        rotated.replace_extension(".log.1");
        ::rename(log_file.c_str(), rotated.c_str());
    }
}

void open_log(const std::filesystem::path& log_file) {
    auto file = open_regular_file(log_file, O_WRONLY | O_APPEND | O_CREAT);
    if (!file) {
        const std::string line = fmt::format("could not open the log file: {}\n", to_string(file.error()));
        std::fputs(line.c_str(), stderr);
        return;
    }
    // The log needs the descriptor before the start line is written, or the file would miss that
    // line.
    set_log_file(file->release());
    write_log(fmt::format("{} {} starting on {}", DISPLAY_NAME, VERSION_TEXT, "linux"));
}

std::expected<std::optional<PreparedInstance>, StartupError> prepare_instance(
    const Environment& environment) {
    const auto directories = look_up_base_directories(environment);
    if (!directories) {
        return std::unexpected(StartupError{IoError{ENOENT, {}, "could not determine the user directories"}});
    }
    // The lock's folder is the one folder made before the lock is held; while another instance
    // runs, it exists already.
    if (auto created = create_directory_with_parents(app_state_dir(*directories)); !created) {
        return std::unexpected(StartupError{std::move(created.error())});
    }
    auto lock = InstanceLock::take(lock_file_path(*directories));
    if (!lock) {
        return std::unexpected(StartupError{std::move(lock.error())});
    }
    // The outer layer tells of a failure, the inner one of a lock held elsewhere. Leaving here
    // keeps the settings and the log, which the other instance may be using, untouched.
    if (!lock->has_value()) {
        return std::optional<PreparedInstance>();
    }

    AppPaths paths = app_paths(*directories, look_up_pictures_directory(*directories));
    const std::filesystem::path folders[] = {paths.config_file.parent_path(),
                                             paths.log_file.parent_path(),
                                             paths.templates_dir,
                                             paths.assets_dir,
                                             paths.stocks_dir,
                                             paths.sent_dir,
                                             paths.received_dir};
    for (const auto& folder : folders) {
        if (auto created = create_directory_with_parents(folder); !created) {
            return std::unexpected(StartupError{std::move(created.error())});
        }
    }
    if (auto created = create_config_file(paths.config_file); !created) {
        return std::unexpected(std::move(created.error()));
    }
    // Rotation comes before opening: a descriptor opened first would follow the renamed file, and
    // new lines would land in the old log.
    rotate_log(paths.log_file);
    open_log(paths.log_file);
    return std::optional<PreparedInstance>(PreparedInstance{std::move(**lock), std::move(paths)});
}

std::expected<void, StartupError> run_application() {
    auto instance = prepare_instance(Environment::of_process());
    if (!instance) {
        return std::unexpected(std::move(instance.error()));
    }
    if (!*instance) {
        return {};
    }
    auto services = AppServices::system();
    if (!services) {
        return std::unexpected(StartupError{NoSoundSystem{services.error().kind}});
    }
    const WindowOptions options{std::string(APPLICATION_ID), WINDOW_SIZE_CAP, window_icon()};
    // The callback owns all three, and `mutable` lets its body move them on, so it can serve one
    // call only.
    auto create = [paths = std::move((*instance)->paths), lock = std::move((*instance)->lock),
                   services = std::move(*services)](WindowContext& context) mutable {
        return create_app(context, std::move(paths), std::move(services), std::move(lock));
    };
    // std::function needs a copyable callable; capturing by reference keeps this one copyable
    // whatever `create` owns. It is called once, before run_to_the_end returns, so the references
    // are still valid and the move happens once.
    return run_to_the_end([&] { return run_window(window_name(), options, std::move(create)); });
}

std::expected<void, StartupError> run_to_the_end(
    const std::function<std::expected<void, WindowError>()>& run) {
    try {
        const auto shown = run();
        if (!shown) {
            return std::unexpected(StartupError{shown.error()});
        }
        return {};
    } catch (const std::exception& failure) {
        // The text is copied because it belongs to the exception, and it is logged before the move
        // below empties it.
        ProgramStopped stopped{failure.what()};
        write_log(reason_text(stopped));
        return std::unexpected(StartupError{std::move(stopped)});
    }
}

}  // namespace tessaron::app
