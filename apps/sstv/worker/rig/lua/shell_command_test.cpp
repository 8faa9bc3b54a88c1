/*
 * Runs real shell commands through run_shell_command and checks the exit status, the captured
 * output and the way a run is cut short. The long-running commands write a process id into a
 * scratch file, and the test then looks that process up to show that it did not outlive the call.
 * Stopping is driven by small callbacks that either answer at once or turn true after a set time.
 */
#include "worker/rig/lua/shell_command.hpp"

#include "base/testing/eventually.hpp"
#include "testing/scratch_folder.hpp"
#include "worker/rig/testing/process_probe.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;
using Kind = CommandFailure::Kind;

// Output is captured with a limit of 1000 bytes, which the cases below count on; without a
// callback the caller never asks to stop.
CommandSpec captured(
    std::string command, std::function<bool()> stop_waiting = [] { return false; }) {
    return CommandSpec{std::move(command), true, 1000, std::move(stop_waiting)};
}

// Stops waiting once `after` has passed from now.
std::function<bool()> stop_after(std::chrono::milliseconds after) {
    // The end time is fixed here, when the callback is made, so the time counts from before the
    // command starts.
    const auto at = std::chrono::steady_clock::now() + after;
    return [at] { return std::chrono::steady_clock::now() >= at; };
}

TEST(ShellCommand, RunsToItsEndWithItsStatusAndOutput) {
    // Gives the process an extra open descriptor whose number the last-but-one case looks for in
    // the shell's own /proc entry.
    const int inherited = ::dup(STDOUT_FILENO);  // not closed on exec
    const struct {
        std::string command;
        int exit_code;
        // Null when only the length of the output is checked.
        const char* output;
    } cases[] = {
        {"echo hi; exit 3", 3, "hi\n"},
        {"cat; echo read", 0, "read\n"},  // standard input holds nothing
        {"set -- $(cat /proc/$$/stat); [ \"$5\" = \"$$\" ] && echo own group", 0, "own group\n"},
        {"test -e /proc/$$/fd/" + std::to_string(inherited) + " || echo closed", 0, "closed\n"},
        {"printf %1000s x | tr ' ' y | head -c 1000", 0, nullptr},  // exactly the limit
    };
    // In the group case, `$5` is the process group field of /proc/<pid>/stat, which equals the
    // shell's own pid only when the shell leads its group.
    for (const auto& c : cases) {
        const auto ran = run_shell_command(captured(c.command));
        ASSERT_TRUE(ran.has_value()) << c.command;
        EXPECT_TRUE(WIFEXITED(ran->wait_status)) << c.command;
        EXPECT_EQ(WEXITSTATUS(ran->wait_status), c.exit_code) << c.command;
        if (c.output != nullptr) {
            EXPECT_EQ(ran->output, c.output) << c.command;
        } else {
            // `printf %1000s x` pads to 1000 characters, so the output fills the limit without
            // passing it and must still count as a success.
            EXPECT_EQ(ran->output.size(), 1000u) << c.command;
        }
    }
    ::close(inherited);
}

TEST(ShellCommand, EndsTheWholeGroupWhenStoppedOrWhenTheShellHasEnded) {
    testing::ScratchFolder scratch;
    const auto pid_file = scratch.path() / "pid";
    const std::string write_pid = " > " + pid_file.string();
    const struct {
        const char* label;
        std::string command;
        // Empty when the run is expected to succeed.
        std::optional<Kind> failure;
    } cases[] = {
        {"a command that never ends", "echo $$" + write_pid + "; exec sleep 1000", Kind::Stopped},
        {"a job whose output is never closed", "sleep 1000 & echo $!" + write_pid + "; echo hi",
         Kind::Stopped},
        {"a job left in the background", "sleep 1000 > /dev/null & echo $!" + write_pid, std::nullopt},
        {"output past the limit", "echo $$" + write_pid + "; exec yes", Kind::OutputTooLarge},
    };
    for (const auto& c : cases) {
        // A pid left by the previous case would otherwise be taken for this one's.
        std::filesystem::remove(pid_file);
        const auto started = std::chrono::steady_clock::now();
        const auto ran = run_shell_command(captured(c.command, stop_after(300ms)));
        // The sleeps last 1000 seconds, so a call that waited for them instead of killing them
        // would miss this bound by far.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << c.label;
        if (c.failure) {
            ASSERT_FALSE(ran.has_value()) << c.label;
            EXPECT_EQ(ran.error().kind, *c.failure) << c.label;
        } else {
            // Here the job's output goes to /dev/null, so the captured output closes with the
            // shell and the run ends normally, though the job is still sleeping.
            EXPECT_TRUE(ran.has_value()) << c.label;
        }
        const pid_t child = testing::pid_in(pid_file);
        // Without a pid the command never got as far as writing it, and the check below would have
        // no process to look at.
        ASSERT_GT(child, 0) << c.label;
        // SIGKILL takes a moment to end a process.
        EXPECT_TRUE(base::testing::eventually([&] { return testing::process_ended(child); }, 10s)) << c.label;
    }
}

TEST(ShellCommand, StartsNothingOnceTheCallerStoppedWaiting) {
    testing::ScratchFolder scratch;
    const auto marker = scratch.path() / "ran";
    const auto ran = run_shell_command(captured("touch " + marker.string(), [] { return true; }));
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error().kind, Kind::Stopped);
    // The file would exist had the shell been started at all.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace tessaron::app
