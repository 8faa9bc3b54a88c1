// The receive thread "tessaron-sstv-receive" and the UI thread's handle of it: the shared stop
// flag, the receive controls and the status slot, around the thread's base::WorkerHandle.
// Dropping the handle stops and joins the thread. The handle is made and used on the UI thread only.
#pragma once

#include "audio/capture.hpp"
#include "base/worker_handle.hpp"
#include "sstv_rx/session/receive_controls.hpp"
#include "sstv_rx/session/receive_snapshot.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tessaron::app {

inline constexpr std::string_view RECEIVE_THREAD_NAME = "tessaron-sstv-receive";

// Everything the receive thread is given; moved into it.
struct ReceiveEnvironment {
    audio::CaptureReader reader;
    std::uint32_t sample_rate = 0;  // Hz, the capture stream's
    std::shared_ptr<rx::ReceiveStatusSlot> slot;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<rx::ReceiveControls> controls;
};

// The receive thread's body: it runs until the environment's stop flag is set.
using ReceiveThreadBody = std::function<void(ReceiveEnvironment)>;

class ReceiveHandle {
  public:
    // Starts the receive thread running `body` on a new status slot. When the thread cannot be
    // started, the slot holds the empty snapshot carrying "reception state is unavailable" and the
    // handle has no thread. A body that throws publishes the same and ends the thread only. The
    // controls hold `settings` and `held` before the thread runs.
    static ReceiveHandle start(audio::CaptureReader reader, std::uint32_t sample_rate,
                               const rx::ReceiveSettings& settings, bool held,
                               std::optional<rx::RepaintRequest> repaint, ReceiveThreadBody body);

    bool has_thread() const { return m_worker && m_worker->has_thread(); }
    // Stops and joins the thread, then takes what it published last and the application never
    // took: on its way out it hands out a finished picture still waiting. The handle is spent.
    std::optional<rx::ReceiveSnapshot> join();
    rx::ReceiveStatusSlot& slot() const { return *m_slot; }

    void set_hold(bool held) { m_controls->hold.store(held, std::memory_order_relaxed); }
    void request_reset() { m_controls->reset.store(true); }
    void set_slant(bool on) { m_controls->slant.store(on, std::memory_order_relaxed); }
    void set_vis_restart(bool on) { m_controls->vis_restart.store(on, std::memory_order_relaxed); }
    void set_vis_strict(bool on) { m_controls->vis_strict.store(on, std::memory_order_relaxed); }
    void set_mode(rx::ModeSelection selection) {
        m_controls->mode.store(selection, std::memory_order_relaxed);
    }

  private:
    ReceiveHandle() = default;

    std::shared_ptr<rx::ReceiveControls> m_controls;
    std::shared_ptr<rx::ReceiveStatusSlot> m_slot;
    std::optional<base::WorkerHandle> m_worker;  // last, so that it is joined first
};

// The thread's body: the receive session on the steady clock, logging to the application log. The
// environment, and with it the capture reader, is dropped when the session ends.
void receive_thread_main(ReceiveEnvironment environment);

}  // namespace tessaron::app
