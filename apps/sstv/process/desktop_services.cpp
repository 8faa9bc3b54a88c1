/*
 * Hands a path or a web address to the desktop's opener by spawning a child process. Both
 * SystemDesktop methods pass their text and the member reaper to open_with_desktop, which prepares
 * the spawn settings, starts the child and gives its pid to the reaper. Success therefore means
 * only that the child was started.
 */
#include "process/desktop_services.hpp"

#include "process/process_signals.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>

namespace tessaron::app {

namespace {

// The child gets its standard streams on /dev/null and the default signals, whatever the calling
// thread blocks and the program ignores.
class SpawnSettings {
  public:
    SpawnSettings() {
        ::posix_spawn_file_actions_init(&m_actions);
        ::posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&m_actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawnattr_init(&m_attributes);
        give_child_default_signals(m_attributes);
    }
    // A copy would destroy the same spawn objects a second time.
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings() {
        ::posix_spawnattr_destroy(&m_attributes);
        ::posix_spawn_file_actions_destroy(&m_actions);
    }

    const posix_spawn_file_actions_t* actions() const { return &m_actions; }
    const posix_spawnattr_t* attributes() const { return &m_attributes; }

  private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

}  // namespace

std::expected<void, IoError> SystemDesktop::open_path(const std::filesystem::path& path) {
    return open_with_desktop(path.native(), m_reaper);
}

std::expected<void, IoError> SystemDesktop::open_address(std::string_view address) {
    return open_with_desktop(address, m_reaper);
}

std::expected<void, IoError> open_with_desktop(std::string_view argument, ChildReaper& reaper) {
    const SpawnSettings settings;
    // The argument array needs writable, null-terminated strings, and a string_view promises
    // neither, so both texts are copied into locals that outlive the spawn call.
    std::string program = "xdg-open";
    std::string argument_text(argument);
    char* arguments[] = {program.data(), argument_text.data(), nullptr};
    pid_t child = 0;
    const int started = ::posix_spawnp(&child, program.c_str(), settings.actions(), settings.attributes(),
                                       arguments, environ);
    // posix_spawnp returns the error number itself instead of setting errno.
    if (started != 0) {
        return std::unexpected(IoError::from_errno(started));
    }
    // Reached only after a successful spawn, since a failed one leaves no valid pid.
    reaper.reap(child);
    return {};
}

}  // namespace tessaron::app
