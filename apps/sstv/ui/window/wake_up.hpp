// Wakes the window's event loop from any thread, so a worker that published something new gets a
// frame drawn without the loop polling on a timer. Requests that arrive before the loop took the
// last one fold into it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace tessaron::app {

class WakeUp {
  public:
    // A wake-up that reaches no loop: requests are only counted as pending. For tests.
    WakeUp();
    // Wakes the loop that receives SDL user events of `event_type` (from SDL_RegisterEvents).
    explicit WakeUp(std::uint32_t event_type);

    // Asks the loop for one frame soon. Any thread; never blocks.
    void request() const;

    // Called by the loop when it takes the wake-up event: later requests wake it again. UI thread.
    void taken() const;

    // True while a request has not been taken yet.
    bool pending() const;

    // After this, requests push nothing any more: the loop has gone. UI thread.
    void close() const;

  private:
    struct State {
        std::uint32_t event_type = 0;
        std::atomic<bool> open{true};
        std::atomic<bool> pending{false};
    };
    std::shared_ptr<State> m_state;
};

}  // namespace tessaron::app
