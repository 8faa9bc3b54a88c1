// The one way to own a worker thread: the handle starts it under a guarded top and is the only
// way to reach it. Dropping the handle sets the stop flag, wakes the thread and joins it, so no
// worker outlives its owner; the guarded top keeps anything thrown inside the thread. An owner
// that cannot wait for ever may join until a deadline and leave a thread that has not ended
// behind.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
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
    // Optional: wakes the body where it waits. It runs after the stop flag is set, and must take
    // the lock the body looks at the flag under before it notifies, or the body can look, miss the
    // flag and then sleep through the notification.
    std::function<void()> wake;
    std::function<void()> on_failure;  // optional: marks the worker's status unavailable
};

// Writes "<name>: <text>" to standard error, the line of a thread that caught a failure.
void write_failure_line(std::string_view name, const char* text) noexcept;

// Runs `body` and keeps anything it throws: the text goes to standard error after `name` and
// `on_failure` runs (whatever that throws is swallowed). For code whose caller cannot take an
// exception, such as a callback from a C library; it neither allocates nor names the thread.
template <class Body, class Failure>
void call_guarded(std::string_view name, Body&& body, Failure&& on_failure) noexcept {
    const auto fail = [&](const char* text) noexcept {
        write_failure_line(name, text);
        try {
            on_failure();
        } catch (...) {
            // Marking failed as well (out of memory, a lock that threw): the owner finds the
            // thread gone without a status, which is all that is left to tell.
        }
    };
    try {
        body();
    } catch (const std::exception& error) {
        fail(error.what());
    } catch (...) {
        fail("unknown failure");
    }
}

// Runs `body` on the calling thread, which it names `name`, under call_guarded. Anything thrown inside ends
// the body only: the failure text goes to standard error after the thread's full name and `on_failure` (when
// present) marks the status unavailable. Nothing escapes.
void run_guarded(std::string_view name, const std::function<void()>& body,
                 const std::function<void()>& on_failure) noexcept;

class WorkerHandle {
  public:
    // Starts the thread running `body` under run_guarded. The error is invalid_argument for a spec
    // without a stop flag, or the system's refusal to start a thread; `body` is then dropped unrun.
    [[nodiscard]] static std::expected<WorkerHandle, std::error_code> start(WorkerSpec spec,
                                                                            std::function<void()> body);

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
    // Stops the worker and waits for its thread to end until `deadline`: true when it ended and
    // was joined. Otherwise the thread is left behind, detached, to end on its own (counted by
    // threads_left_behind), so its body must use only what it shares ownership of. Either way
    // the handle then holds no thread.
    bool join_until(std::chrono::steady_clock::time_point deadline);
    bool has_thread() const { return m_thread.joinable(); }
    // Whether the body has returned, so that dropping the handle will not wait; true as well for a
    // handle that holds no thread. The owner's thread.
    bool ended() const;

  private:
    struct Ending;

    WorkerHandle(std::shared_ptr<std::atomic<bool>> stop, std::function<void()> wake,
                 std::shared_ptr<Ending> ending, std::thread thread);

    std::shared_ptr<std::atomic<bool>> m_stop;
    std::function<void()> m_wake;
    std::shared_ptr<Ending> m_ending;
    std::thread m_thread;
};

// How many worker threads join_until has left behind in this process. Once there is one, the
// process should end without running the destructors of static objects, which such a thread may
// still be using. Any thread.
std::size_t threads_left_behind();

}  // namespace tessaron::base
