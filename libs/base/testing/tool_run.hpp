// Test support: running a tool (ImageMagick, the X tools) to its end and catching what it writes
// to standard output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace tessaron::base::testing {

// Starts `words` (found on PATH) with standard input and error at /dev/null, standard output at
// `output` (/dev/null when -1) and, when `extra` is set, that descriptor as descriptor 3. The
// child's process id, or -1.
inline pid_t spawn_tool(std::vector<std::string> words, int output, int extra = -1) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output >= 0) {
        ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    } else {
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (extra >= 0) {
        ::posix_spawn_file_actions_adddup2(&actions, extra, 3);
    }
    pid_t child = -1;
    const bool started = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    return started ? child : -1;
}

// What a tool wrote to standard output, and its exit status (-1 when it did not exit normally).
struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs `words` to its end and catches its standard output.
inline ToolRun run_tool(std::vector<std::string> words) {
    ToolRun run;
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        return run;
    }
    const pid_t child = spawn_tool(std::move(words), pipe_ends[1]);
    ::close(pipe_ends[1]);
    if (child > 0) {
        char buffer[4096];
        for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
            if (got > 0) {
                run.output.append(buffer, static_cast<std::size_t>(got));
            } else if (errno != EINTR) {
                break;
            }
        }
        int wait_status = 0;
        while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
        }
        run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    }
    ::close(pipe_ends[0]);
    return run;
}

}  // namespace tessaron::base::testing
