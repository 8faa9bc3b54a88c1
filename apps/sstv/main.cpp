// The program tessaron-sstv. It reads no arguments; it runs until its window closes.
#include "program/start_up.hpp"

#include <cstdio>
#include <string>

int main() {
    const auto result = tessaron::app::run_application();
    if (!result) {
        const std::string line = "Error: " + tessaron::app::debug_text(result.error()) + "\n";
        std::fputs(line.c_str(), stderr);
        return 1;
    }
    return 0;
}
