// Running a rig script's shell command so that nothing of it can outlive the call: `/bin/sh -c`
// starts in a process group of its own, with standard input on /dev/null and none of the
// program's other descriptors, and is waited on in short steps that ask whether to stop. Once the
// shell has ended, or the caller stops waiting, the whole group is killed before the shell is
// reaped, so a job it left in the background ends with it. A command that leaves the group on
// purpose (setsid) is beyond reach.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace tessaron::app {

// How often a running command's caller is asked whether to stop waiting.
inline constexpr int COMMAND_CHECK_MILLISECONDS = 10;

struct CommandOutcome {
    int wait_status = 0;  // as waitpid gives it
    std::string output;   // standard output, when it was captured
};

struct CommandFailure {
    enum class Kind { Start, Stopped, OutputTooLarge };
    Kind kind;
    int error_number = 0;  // why it could not start
};

struct CommandSpec {
    std::string command;
    bool capture_output = false;  // else standard output and error are the program's own
    std::size_t output_limit = 0;
    std::function<bool()> stop_waiting;  // asked before the start and while the command runs
};

// Runs the command to its end; `Stopped` when `stop_waiting` answered true first (nothing is
// started when it does so at once), `OutputTooLarge` when it wrote more than the limit.
[[nodiscard]] std::expected<CommandOutcome, CommandFailure> run_shell_command(const CommandSpec& spec);

}  // namespace tessaron::app
