// The program tessaron-sstv. It reads no arguments; it runs until its window closes.
#include "base/worker_handle.hpp"
#include "process/process_signals.hpp"
#include "program/start_up.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A worker that closing left behind may still be running: the process then ends without the
// destructors of static objects, which that thread may still be using.
int end_process(int status) {
    if (tessaron::base::threads_left_behind() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace

int main() {
    // Before anything can write to standard error or start a thread. Without the handlers the
    // program runs on with the default signals; the window shell tries again and says why.
    (void)tessaron::app::install_process_signals();
    const auto result = tessaron::app::run_application();
    if (!result) {
        const std::string line = "Error: " + tessaron::app::debug_text(result.error()) + "\n";
        std::fputs(line.c_str(), stderr);
        return end_process(1);
    }
    return end_process(0);
}
