// Test support: whether a process the test learnt of has ended, and how many threads this process
// runs, both as the system tells them.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace tessaron::app::testing {

// Whether `pid` is gone or a zombie: a process killed after its parent has ended waits for
// whatever adopts it to reap it.
inline bool process_ended(pid_t pid) {
    if (::kill(pid, 0) != 0) {
        return errno == ESRCH;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line(std::istreambuf_iterator<char>(stat), {});
    const auto name_end = line.rfind(')');
    return name_end == std::string::npos || line.compare(name_end, 3, ") Z") == 0;
}

// The process id written into `path`, or 0.
inline pid_t pid_in(const std::filesystem::path& path) {
    pid_t pid = 0;
    std::ifstream(path) >> pid;
    return pid;
}

// The thread sanitizer starts a thread of its own beside a program's first one and keeps it: one
// thread started and joined before the first count puts it in place, so counts compare alike.
inline std::size_t thread_count() {
    [[maybe_unused]] static const bool settled = [] {
        std::thread([] {}).join();
        return true;
    }();
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

}  // namespace tessaron::app::testing
