#include "base/worker_handle.hpp"

#include "base/thread_name.hpp"

#include <cstdio>
#include <exception>
#include <utility>

namespace tessaron::base {
namespace {

void report_failure(std::string_view name, const char* text,
                    const std::function<void()>& on_failure) noexcept {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), text);
    if (!on_failure) {
        return;
    }
    try {
        on_failure();
    } catch (...) {
        // Marking failed as well (out of memory, a lock that threw): the owner finds the thread
        // gone without a status, which is all that is left to tell.
    }
}

}  // namespace

void run_guarded(std::string_view name, const std::function<void()>& body,
                 const std::function<void()>& on_failure) noexcept {
    try {
        set_current_thread_name(name);
        body();
    } catch (const std::exception& error) {
        report_failure(name, error.what(), on_failure);
    } catch (...) {
        report_failure(name, "unknown failure", on_failure);
    }
}

std::expected<WorkerHandle, std::error_code> WorkerHandle::start(WorkerSpec spec,
                                                                 std::function<void()> body) {
    if (!spec.stop) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    try {
        std::thread thread([name = std::move(spec.name), on_failure = std::move(spec.on_failure),
                            body = std::move(body)] { run_guarded(name, body, on_failure); });
        return WorkerHandle(std::move(spec.stop), std::move(spec.wake), std::move(thread));
    } catch (const std::system_error& error) {
        return std::unexpected(error.code());
    }
}

WorkerHandle::WorkerHandle(std::shared_ptr<std::atomic<bool>> stop, std::function<void()> wake,
                           std::thread thread)
    : m_stop(std::move(stop)), m_wake(std::move(wake)), m_thread(std::move(thread)) {}

WorkerHandle& WorkerHandle::operator=(WorkerHandle&& other) noexcept {
    if (this != &other) {
        join();
        m_stop = std::move(other.m_stop);
        m_wake = std::move(other.m_wake);
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

WorkerHandle::~WorkerHandle() {
    join();
}

void WorkerHandle::request_stop() {
    if (!m_thread.joinable()) {
        return;  // ended and joined, never started or moved from: nothing to stop or wake
    }
    if (m_stop) {
        m_stop->store(true);
    }
    if (m_wake) {
        m_wake();
    }
}

void WorkerHandle::join() {
    request_stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

}  // namespace tessaron::base
