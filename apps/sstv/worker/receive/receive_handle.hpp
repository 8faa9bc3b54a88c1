// The receive thread "tessaron-sstv-receive" and the UI thread's handle of it: the shared stop and
// hold flags, the receive controls and the status slot, around the thread's base::WorkerHandle.
// Dropping the handle stops and joins the thread. The handle is made and used on the UI thread only.
#pragma once

#include "audio/capture.hpp"
#include "base/worker_handle.hpp"
#include "worker/receive/receive_options.hpp"
#include "worker/receive/receive_snapshot.hpp"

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
    std::shared_ptr<ReceiveStatusSlot> slot;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<std::atomic<bool>> hold;
    std::shared_ptr<ReceiveOptions> options;
};

// The receive thread's body: it runs until the environment's stop flag is set.
using ReceiveThreadBody = std::function<void(ReceiveEnvironment)>;

// The option values a new receive thread starts with.
struct ReceiveStartOptions {
    bool slant = false;
    bool vis_restart = false;
    bool vis_strict = false;
    std::uint8_t mode = 43;  // the mode-selection byte
};

class ReceiveHandle {
  public:
    // Starts the receive thread running `body` on a new status slot. When the thread cannot be
    // started, the slot holds the empty snapshot carrying "reception state is unavailable" and the
    // handle has no thread. A body that throws publishes the same and ends the thread only.
    static ReceiveHandle start(audio::CaptureReader reader, std::uint32_t sample_rate,
                               const ReceiveStartOptions& options, std::optional<RepaintRequest> repaint,
                               ReceiveThreadBody body);

    bool has_thread() const { return m_worker && m_worker->has_thread(); }
    ReceiveStatusSlot& slot() const { return *m_slot; }

    void set_hold(bool held) { m_hold->store(held, std::memory_order_relaxed); }
    void request_reset() { m_options->reset.store(true); }
    void set_slant(bool on) { m_options->slant.store(on ? 1 : 0, std::memory_order_relaxed); }
    void set_vis_restart(bool on) { m_options->vis_restart.store(on ? 1 : 0, std::memory_order_relaxed); }
    void set_vis_strict(bool on) { m_options->vis_strict.store(on ? 1 : 0, std::memory_order_relaxed); }
    void set_mode(std::uint8_t selection) { m_options->mode.store(selection); }

  private:
    ReceiveHandle() = default;

    std::shared_ptr<std::atomic<bool>> m_hold;
    std::shared_ptr<ReceiveOptions> m_options;
    std::shared_ptr<ReceiveStatusSlot> m_slot;
    std::optional<base::WorkerHandle> m_worker;  // last, so that it is joined first
};

}  // namespace tessaron::app
