// An unbounded multi-producer queue between threads: mutex + deque + close. Once closed, sends
// fail and receivers drain what is left, then see the end.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace tessaron::base {

template <class T>
class Channel {
  public:
    Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Queues `value`; false (and the value is dropped) when the channel is closed. Any thread.
    bool send(T value) {
        {
            std::lock_guard guard(m_mutex);
            if (m_closed) {
                return false;
            }
            m_queue.push_back(std::move(value));
        }
        m_ready.notify_one();
        return true;
    }

    // The oldest queued value, or nothing when the queue is empty. Never blocks.
    std::optional<T> try_receive() {
        std::lock_guard guard(m_mutex);
        return pop_locked();
    }

    // Waits for a value; nothing once the channel is closed and drained.
    std::optional<T> receive() {
        std::unique_lock guard(m_mutex);
        m_ready.wait(guard, [this] { return !m_queue.empty() || m_closed; });
        return pop_locked();
    }

    // Waits at most `timeout` for a value.
    template <class Rep, class Period>
    std::optional<T> receive_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock guard(m_mutex);
        m_ready.wait_for(guard, timeout, [this] { return !m_queue.empty() || m_closed; });
        return pop_locked();
    }

    // Refuses further sends and wakes every waiting receiver. Any thread; idempotent.
    void close() {
        {
            std::lock_guard guard(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
    }

    bool closed() const {
        std::lock_guard guard(m_mutex);
        return m_closed;
    }

    // Waits at most `timeout` for the channel to be closed; whether it is. Values sent meanwhile
    // stay queued.
    template <class Rep, class Period>
    bool wait_closed_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock guard(m_mutex);
        return m_ready.wait_for(guard, timeout, [this] { return m_closed; });
    }

    // Whether a queued value satisfies `predicate`, which runs under the channel's lock.
    template <class Predicate>
    bool any_waiting(Predicate&& predicate) const {
        std::lock_guard guard(m_mutex);
        return std::ranges::any_of(m_queue, predicate);
    }

    // True when the channel is closed and nothing is left to receive.
    bool finished() const {
        std::lock_guard guard(m_mutex);
        return m_closed && m_queue.empty();
    }

  private:
    std::optional<T> pop_locked() {
        if (m_queue.empty()) {
            return std::nullopt;
        }
        T value = std::move(m_queue.front());
        m_queue.pop_front();
        return value;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<T> m_queue;
    bool m_closed = false;
};

}  // namespace tessaron::base
