/*
 * Runs the reaper against real child processes, one that exits at once and one that outlives the
 * reaper. The tests look at a child's state without collecting it, so what they see is the
 * reaper's doing and not their own.
 */
#include "process/child_reaper.hpp"

#include "base/testing/eventually.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tessaron::app {
namespace {

pid_t start_child(std::string program, std::string argument = {}) {
    // An empty argument becomes the null that ends the list early. The pointers lead into the
    // by-value parameters, which live until the spawn has returned.
    char* arguments[] = {program.data(), argument.empty() ? nullptr : argument.data(), nullptr};
    pid_t child = 0;
    EXPECT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ), 0);
    return child;
}

// Whether the child is gone for good: collected by someone, so no longer waitable. Looking does not
// collect it.
bool collected(pid_t child) {
    siginfo_t info{};
    // WNOWAIT leaves an exited child waitable. A running child gives 0 and a zombie gives success
    // too; only a child already collected fails with ECHILD.
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
           errno == ECHILD;
}

TEST(ChildReaper, CollectsAChildThatHasExited) {
    ChildReaper reaper;
    const pid_t child = start_child("/bin/true");
    reaper.reap(child);
    EXPECT_TRUE(base::testing::eventually([&] { return collected(child); }));
}

TEST(ChildReaper, DroppingItLeavesAChildStillRunningAlone) {
    // Thirty seconds is far longer than dropping the reaper takes, so the child is still running
    // when the checks below look.
    const pid_t child = start_child("/bin/sleep", "30");
    {
        ChildReaper reaper;
        reaper.reap(child);
    }
    // Signal 0 sends nothing and only asks whether the process exists.
    EXPECT_EQ(::kill(child, 0), 0);
    EXPECT_FALSE(collected(child));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace tessaron::app
