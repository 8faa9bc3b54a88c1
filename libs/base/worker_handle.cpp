/*
 * Runs a body on a thread that lets no exception out, and ends it through a stop flag, an optional
 * wake call and a join. The thread and its handle share an Ending, which the thread marks once the
 * body and any failure callback are done; ended and join_until read it. The destructor, move
 * assignment, join and join_until all go through request_stop before they wait.
 */
#include "base/worker_handle.hpp"

#include "base/thread_name.hpp"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>

namespace tessaron::base {

// Set by the thread as its very last step, so that an owner can wait for the end with a deadline.
struct WorkerHandle::Ending {
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;

    void mark_ended() {
        {
            // Waiters test the flag under this mutex, so the change cannot fall between a waiter's
            // test and its sleep.
            std::lock_guard guard(mutex);
            ended = true;
        }
        ended_signal.notify_all();
    }
};

namespace {

// Counts what join_until detached; the process reads it once, as it ends.
std::atomic<std::size_t>& left_behind_count() {
    static std::atomic<std::size_t> count{0};
    return count;
}

}  // namespace

void write_failure_line(std::string_view name, const char* text) noexcept {
    // A string_view need not end in a zero byte, so the precision limits what is printed.
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), text);
}

void run_guarded(std::string_view name, const std::function<void()>& body,
                 const std::function<void()>& on_failure) noexcept {
    call_guarded(
        name,
        [&] {
            set_current_thread_name(name);
            body();
        },
        [&] {
            // Calling an empty std::function would throw std::bad_function_call.
            if (on_failure) {
                on_failure();
            }
        });
}

std::expected<WorkerHandle, std::error_code> WorkerHandle::start(WorkerSpec spec,
                                                                 std::function<void()> body) {
    if (!spec.stop) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    try {
        auto ending = std::make_shared<Ending>();
        std::thread thread([name = std::move(spec.name), on_failure = std::move(spec.on_failure),
                            body = std::move(body), ending] {
            // run_guarded is noexcept and returns after a failure too, so the mark below means
            // finished, not succeeded. The captured shared_ptr keeps the Ending alive even when
            // the handle has gone.
            run_guarded(name, body, on_failure);
            ending->mark_ended();
        });
        return WorkerHandle(std::move(spec.stop), std::move(spec.wake), std::move(ending), std::move(thread));
    } catch (const std::system_error& error) {
        return std::unexpected(error.code());
    }
}

WorkerHandle::WorkerHandle(std::shared_ptr<std::atomic<bool>> stop, std::function<void()> wake,
                           std::shared_ptr<Ending> ending, std::thread thread)
    : m_stop(std::move(stop)),
      m_wake(std::move(wake)),
      m_ending(std::move(ending)),
      m_thread(std::move(thread)) {}

WorkerHandle& WorkerHandle::operator=(WorkerHandle&& other) noexcept {
    if (this != &other) {
        // Assigning to a std::thread that is still joinable would call std::terminate.
        join();
        m_stop = std::move(other.m_stop);
        m_wake = std::move(other.m_wake);
        m_ending = std::move(other.m_ending);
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
        // The flag comes before the wake call, or a woken body could find it unset and go back to
        // sleep.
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

bool WorkerHandle::join_until(std::chrono::steady_clock::time_point deadline) {
    request_stop();
    if (!m_thread.joinable()) {
        return true;
    }
    bool ended = false;
    {
        std::unique_lock lock(m_ending->mutex);
        // The result is the predicate's last value, so a worker that has already ended counts as
        // ended even if the deadline has passed.
        ended = m_ending->ended_signal.wait_until(lock, deadline, [this] { return m_ending->ended; });
    }
    if (ended) {
        m_thread.join();
        return true;
    }
    // Detaching leaves m_thread not joinable, so the destructor will neither wait for it nor
    // terminate the process.
    m_thread.detach();
    left_behind_count().fetch_add(1);
    return false;
}

bool WorkerHandle::ended() const {
    if (!m_thread.joinable()) {
        return true;
    }
    const std::lock_guard lock(m_ending->mutex);
    return m_ending->ended;
}

std::size_t threads_left_behind() {
    return left_behind_count().load();
}

}  // namespace tessaron::base
