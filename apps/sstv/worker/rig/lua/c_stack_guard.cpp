#include "worker/rig/lua/c_stack_guard.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace tessaron::app {
namespace {

// The lowest address the calling thread's stack may reach before the guard raises; 0 when the
// system does not say.
std::uintptr_t stack_floor() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return 0;
    }
    void* lowest = nullptr;
    std::size_t size = 0;
    const int asked = pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
    if (asked != 0 || lowest == nullptr) {
        return 0;
    }
    return reinterpret_cast<std::uintptr_t>(lowest) + std::min(C_STACK_RESERVE, size / 2);
}

}  // namespace

bool c_stack_nearly_full() {
    thread_local const std::uintptr_t floor = stack_floor();
    const char here = 0;
    // The stack grows down on every platform this program builds for.
    return reinterpret_cast<std::uintptr_t>(&here) < floor;
}

}  // namespace tessaron::app
