// Test support: whether another thread of this process is asleep in the kernel, read from
// /proc/self/task, so that a test can wait until a thread really blocks instead of sleeping.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace tessaron::base::testing {

// The calling thread's kernel id, to hand to the thread that waits for it.
inline pid_t current_thread_id() {
    return gettid();
}

// True while thread `tid` is in interruptible sleep (state S), as a thread blocked on a condition
// variable or a mutex is.
inline bool thread_sleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    // The state follows the parenthesised command name, which may itself hold spaces.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

}  // namespace tessaron::base::testing
