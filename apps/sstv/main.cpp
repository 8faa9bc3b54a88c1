// The program tessaron-sstv. It reads no arguments; it runs until its window closes.
#include "process_signals.hpp"
#include "start_up.hpp"

#include <cstdio>
#include <string>

int main() {
    // Before anything can write to standard error or start a thread. Without the handlers the
    // program runs on with the default signals; the window shell tries again and says why.
    (void)tessaron::app::install_process_signals();
    const auto result = tessaron::app::run_application();
    if (!result) {
        const std::string line = "Error: " + tessaron::app::debug_text(result.error()) + "\n";
        std::fputs(line.c_str(), stderr);
        return 1;
    }
    return 0;
}
