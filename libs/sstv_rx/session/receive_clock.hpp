// The receive session's monotonic clock and its 2 ms pause when no audio is waiting. Injected, so
// that tests and the WAV tools run the session's waits (stall, FSK ID wait, raster interval) on
// audio time instead of wall time.
#pragma once

#include <chrono>

namespace tessaron::rx {

class ReceiveClock {
  public:
    using Instant = std::chrono::nanoseconds;  // since the clock's own epoch

    virtual ~ReceiveClock() = default;
    virtual Instant now() = 0;
    // Waits 2 ms before the capture ring is read again.
    virtual void pause() = 0;
};

// The live clock: the steady clock, and a real 2 ms sleep.
class SteadyReceiveClock final : public ReceiveClock {
  public:
    Instant now() override;
    void pause() override;
};

}  // namespace tessaron::rx
