// A value shared between threads under a mutex, kept together with the lock that guards it.
// A slot whose owning thread died is marked unavailable; readers treat that as a poisoned lock.
#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

namespace tessaron::base {

// Returned by Slot::lock once the slot's owner has marked it unavailable.
struct SlotUnavailable {
    friend bool operator==(SlotUnavailable, SlotUnavailable) = default;
};

template <class T>
class Slot {
  public:
    Slot() = default;
    explicit Slot(T initial) : m_value(std::move(initial)) {}

    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // Runs `fn` on the guarded value under the lock and returns its result, or SlotUnavailable
    // when the slot was marked unavailable. Any thread.
    template <class F>
    [[nodiscard]] auto lock(F&& fn) -> std::expected<std::invoke_result_t<F, T&>, SlotUnavailable> {
        std::lock_guard guard(m_mutex);
        if (!m_available) {
            return std::unexpected(SlotUnavailable{});
        }
        if constexpr (std::is_void_v<std::invoke_result_t<F, T&>>) {
            std::invoke(std::forward<F>(fn), m_value);
            return {};
        } else {
            return std::invoke(std::forward<F>(fn), m_value);
        }
    }

    // Runs `fn` on the value even when the slot is unavailable: for readers that use a poisoned
    // value as it is.
    template <class F>
    decltype(auto) lock_ignoring_poison(F&& fn) {
        std::lock_guard guard(m_mutex);
        return std::invoke(std::forward<F>(fn), m_value);
    }

    // Marks the slot unavailable: its owner died while the value may be half-updated.
    void mark_unavailable() {
        std::lock_guard guard(m_mutex);
        m_available = false;
    }

    bool available() const {
        std::lock_guard guard(m_mutex);
        return m_available;
    }

  private:
    mutable std::mutex m_mutex;
    T m_value{};
    bool m_available = true;
};

}  // namespace tessaron::base
