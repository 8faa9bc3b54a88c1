// The receive session's monotonic clock and its 20 ms pause when no audio is waiting. Injected, so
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
    // Waits 20 ms before the capture ring is read again.
    virtual void pause() = 0;
};

// The live clock: the steady clock, and a real 20 ms sleep. Sound servers hand over audio every
// few tens of milliseconds; waking more often finds the ring empty, and on silence those idle
// wake-ups were most of what the thread cost.
class SteadyReceiveClock final : public ReceiveClock {
  public:
    Instant now() override;
    void pause() override;
};

}  // namespace tessaron::rx
