// Start-up: everything between the process entry and the window. One instance only; the user
// folders, an empty settings file and the log are made ready before anything else runs.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "audio/host/stream_fault.hpp"
#include "process/app_paths.hpp"
#include "process/instance_lock.hpp"
#include "process/io_error.hpp"
#include "ui/window/window_error.hpp"

namespace tessaron::app {

// Something other than a regular file stands where the settings file belongs.
struct ConfigNotAFile {
    std::filesystem::path path;

    friend bool operator==(const ConfigNotAFile&, const ConfigNotAFile&) = default;
};

// No sound system could be reached.
struct NoSoundSystem {
    audio::host::StreamFaultKind kind = audio::host::StreamFaultKind::Other;

    friend bool operator==(const NoSoundSystem&, const NoSoundSystem&) = default;
};

// Something thrown out of the window loop, with its text.
struct ProgramStopped {
    std::string what;

    friend bool operator==(const ProgramStopped&, const ProgramStopped&) = default;
};

// Why start-up stopped: a failed operation, or one of the program's own reasons.
struct StartupError {
    std::variant<IoError, ConfigNotAFile, NoSoundSystem, WindowError, ProgramStopped> cause;

    friend bool operator==(const StartupError&, const StartupError&) = default;
};

// What follows "Error: " on standard error: an I/O error with its path and errno name; any other
// reason's text in double quotes, such as "\"configuration path is not a file: {path}\"", "\"no
// sound system: {description}\"" or "\"the program stopped: {what}\"".
std::string debug_text(const StartupError& error);

// The running instance: its lock, held until this is dropped, and the paths it uses.
struct PreparedInstance {
    InstanceLock lock;
    AppPaths paths;
};

// Creates `directory` and its missing parents; an existing directory, or a link to one, is fine.
// The error names the component that failed.
[[nodiscard]] std::expected<void, IoError> create_directory_with_parents(
    const std::filesystem::path& directory);

// Creates an empty settings file when none exists. An existing one must be a regular file.
[[nodiscard]] std::expected<void, StartupError> create_config_file(const std::filesystem::path& config_file);

// Moves a log of at least 1 MiB to the name ending in "log.1"; any failure leaves it in place.
void rotate_log(const std::filesystem::path& log_file);

// Opens the log for appending (created when missing, close-on-exec) and hands it to the log, then
// writes the start line. On failure says so on standard error only, and the program goes on.
void open_log(const std::filesystem::path& log_file);

// User directories, the lock in the program's state folder, the other folders, settings file, log
// rotation and opening, start line, in this order. None when another instance holds the lock:
// the caller then leaves quietly.
[[nodiscard]] std::expected<std::optional<PreparedInstance>, StartupError> prepare_instance(
    const Environment& environment);

// Runs the window loop `run`. An exception that leaves it, such as a broken invariant of the
// window's thread (the settings document, the band plan, the localizer), has torn the App down on
// its way out, as closing the window does, releasing the transmitter; it is logged and becomes the
// error instead of ending the process unlogged.
[[nodiscard]] std::expected<void, StartupError> run_to_the_end(
    const std::function<std::expected<void, WindowError>()>& run);

// The program's main routine. Success also when another instance runs. Main thread only.
[[nodiscard]] std::expected<void, StartupError> run_application();

}  // namespace tessaron::app
