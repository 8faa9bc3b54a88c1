/*
 * Runs a worker body behind a catch-all at the top of its thread; a fault is printed first, then
 * recorded as Failed.
 */
#include "worker/transmit/worker_guard.hpp"

#include "base/thread_name.hpp"

#include <cstdio>
#include <exception>
#include <string>

namespace tessaron::app {

namespace {

void report_broken_worker(std::string_view thread_name, const char* text,
                          const std::shared_ptr<TransmitStatusSlot>& status) noexcept {
    // The precision bounds the name, since a string_view need not end in a null character.
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(thread_name.size()), thread_name.data(), text);
    if (status) {
        // The caller is noexcept, so an exception escaping from here would terminate the process.
        try {
            record_failure(*status, AppError::state_unavailable("transmit"));
        } catch (...) {
            // Locking failed as well: the application finds the worker gone without a status.
        }
    }
}

}  // namespace

// Naming the thread is inside the try as well, so a failure there is reported like one in the
// body.
void run_worker(std::string_view thread_name, const std::shared_ptr<TransmitStatusSlot>& status,
                const std::function<void()>& body) noexcept {
    try {
        base::set_current_thread_name(thread_name);
        body();
    } catch (const std::exception& error) {
        report_broken_worker(thread_name, error.what(), status);
    } catch (...) {
        report_broken_worker(thread_name, "unknown failure", status);
    }
}

}  // namespace tessaron::app
