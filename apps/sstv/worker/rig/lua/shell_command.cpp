#include "worker/rig/lua/shell_command.hpp"

#include "process/file_descriptor.hpp"
#include "process/process_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace tessaron::app {
namespace {

// The shell's start: standard input on /dev/null, standard output on `output` unless it is -1,
// nothing else of the program's inherited, its own process group and the default signals.
class ShellStart {
  public:
    explicit ShellStart(int output) {
        ::posix_spawn_file_actions_init(&m_actions);
        ::posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (output >= 0) {
            ::posix_spawn_file_actions_adddup2(&m_actions, output, STDOUT_FILENO);
        }
        ::posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1);
        ::posix_spawnattr_init(&m_attributes);
        give_child_default_signals(m_attributes);
        ::posix_spawnattr_setpgroup(&m_attributes, 0);
        short flags = 0;
        ::posix_spawnattr_getflags(&m_attributes, &flags);
        ::posix_spawnattr_setflags(&m_attributes, static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
    }
    ShellStart(const ShellStart&) = delete;
    ShellStart& operator=(const ShellStart&) = delete;
    ~ShellStart() {
        ::posix_spawnattr_destroy(&m_attributes);
        ::posix_spawn_file_actions_destroy(&m_actions);
    }

    // The shell's process id, or the system's error number.
    [[nodiscard]] std::expected<pid_t, int> spawn(const std::string& command) const {
        std::string shell = "sh";
        std::string option = "-c";
        std::string text = command;
        char* arguments[] = {shell.data(), option.data(), text.data(), nullptr};
        pid_t child = 0;
        const int started = ::posix_spawn(&child, "/bin/sh", &m_actions, &m_attributes, arguments, environ);
        if (started != 0) {
            return std::unexpected(started);
        }
        return child;
    }

  private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

// Kills the shell's group while the unreaped shell still holds the group's number, then reaps it.
int end_group_and_reap(pid_t shell) {
    ::kill(-shell, SIGKILL);
    int status = 0;
    while (::waitpid(shell, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Whether the shell has ended, leaving it unreaped.
bool has_ended(pid_t shell) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(shell), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == shell;
}

// Takes what the pipe holds now; false once it reached its end.
bool drain(int pipe, std::string& output) {
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(pipe, chunk, sizeof chunk);
        if (got > 0) {
            output.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

}  // namespace

std::expected<CommandOutcome, CommandFailure> run_shell_command(const CommandSpec& spec) {
    if (spec.stop_waiting()) {
        return std::unexpected(CommandFailure{CommandFailure::Kind::Stopped});
    }
    FileDescriptor reading;
    FileDescriptor writing;
    if (spec.capture_output) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return std::unexpected(CommandFailure{CommandFailure::Kind::Start, errno});
        }
        reading = FileDescriptor(ends[0]);
        writing = FileDescriptor(ends[1]);
        ::fcntl(reading.get(), F_SETFL, O_NONBLOCK);
    }
    const auto shell = ShellStart(writing.get()).spawn(spec.command);
    writing.reset();
    if (!shell) {
        return std::unexpected(CommandFailure{CommandFailure::Kind::Start, shell.error()});
    }
    // Without a descriptor for the process (an older kernel), the wait falls back on its steps.
    // (This glibc declares pidfd_open without C linkage, so the system call is made directly.)
    const FileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, *shell, 0)));
    CommandOutcome outcome;
    bool ended = false;
    for (;;) {
        // An ended shell's descriptor stays readable: only the pipe is watched then.
        pollfd watched[] = {{ended ? -1 : process.get(), POLLIN, 0}, {reading.get(), POLLIN, 0}};
        (void)::poll(watched, 2, COMMAND_CHECK_MILLISECONDS);
        if (reading.get() >= 0 && !drain(reading.get(), outcome.output)) {
            reading.reset();
        }
        if (outcome.output.size() > spec.output_limit) {
            (void)end_group_and_reap(*shell);
            return std::unexpected(CommandFailure{CommandFailure::Kind::OutputTooLarge});
        }
        ended = ended || has_ended(*shell);
        if (ended && reading.get() < 0) {
            outcome.wait_status = end_group_and_reap(*shell);
            return outcome;
        }
        if (spec.stop_waiting()) {
            (void)end_group_and_reap(*shell);
            return std::unexpected(CommandFailure{CommandFailure::Kind::Stopped});
        }
    }
}

}  // namespace tessaron::app
