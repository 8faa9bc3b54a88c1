// Test support: waiting for something another thread does. The limit only bounds a wait that ends
// long before it; no test measures time with it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace tessaron::base::testing {

// Polls `done` every millisecond until it holds; false once `limit` has passed, which only a hung
// thread takes.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::steady_clock::duration limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace tessaron::base::testing
