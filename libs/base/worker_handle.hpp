// The one way to own a worker thread: the handle starts it under a guarded top and is the only
// way to reach it. Dropping the handle sets the stop flag, wakes the thread and joins it, so no
// worker outlives its owner; the guarded top keeps anything thrown inside the thread.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace tessaron::base {

// How a worker is named, stopped and woken, and what its failure marks.
struct WorkerSpec {
    std::string name;                         // the thread's full name, "tessaron-…"
    std::shared_ptr<std::atomic<bool>> stop;  // the flag the body watches; required
    std::function<void()> wake;               // optional: wakes the body where it waits
    std::function<void()> on_failure;         // optional: marks the worker's status unavailable
};

// Runs `body` on the calling thread, which it names `name`. Anything thrown inside ends the body
// only: the failure text goes to standard error after the thread's full name and `on_failure`
// (when present) marks the status unavailable. Nothing escapes.
void run_guarded(std::string_view name, const std::function<void()>& body,
                 const std::function<void()>& on_failure) noexcept;

class WorkerHandle {
  public:
    // Starts the thread running `body` under run_guarded. The error is invalid_argument for a spec
    // without a stop flag, or the system's refusal to start a thread; `body` is then dropped unrun.
    static std::expected<WorkerHandle, std::error_code> start(WorkerSpec spec, std::function<void()> body);

    WorkerHandle(WorkerHandle&& other) noexcept = default;
    // Stops and joins the worker held so far, then takes over the other one.
    WorkerHandle& operator=(WorkerHandle&& other) noexcept;
    ~WorkerHandle();

    // The flag the body watches, shared with it.
    const std::shared_ptr<std::atomic<bool>>& stop_flag() const { return m_stop; }

    // Sets the stop flag and wakes the worker; returns at once. Any thread that owns the handle.
    void request_stop();
    // Stops the worker and waits for its thread to end. The handle then holds no thread.
    void join();
    bool has_thread() const { return m_thread.joinable(); }

  private:
    WorkerHandle(std::shared_ptr<std::atomic<bool>> stop, std::function<void()> wake, std::thread thread);

    std::shared_ptr<std::atomic<bool>> m_stop;
    std::function<void()> m_wake;
    std::thread m_thread;
};

}  // namespace tessaron::base
