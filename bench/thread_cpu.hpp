// CPU time per thread of this process, as Linux counts it in /proc/self/task: for the measuring
// tools that report which thread of the program spends what.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tessaron::bench {

struct ThreadTime {
    std::string name;  // as the kernel keeps it, at most 15 bytes
    double seconds = 0.0;
};

// Every live thread's name and CPU seconds (user and system), by thread id.
inline std::map<long, ThreadTime> thread_times() {
    std::map<long, ThreadTime> threads;
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;  // ended in the meantime
        }
        // "tid (name) state ...": the name may hold blanks and parentheses; the fields after the
        // last ')' are plain, utime and stime being the 12th and 13th of them.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) {
            continue;
        }
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        double user = 0.0;
        double system = 0.0;
        for (int index = 1; index <= 13 && fields >> field; ++index) {
            if (index == 12) {
                user = std::stod(field);
            } else if (index == 13) {
                system = std::stod(field);
            }
        }
        threads[std::stol(task.path().filename().string())] =
            ThreadTime{line.substr(open + 1, close - open - 1), (user + system) / ticks};
    }
    return threads;
}

}  // namespace tessaron::bench
