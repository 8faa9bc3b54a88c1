#include "sstv_rx/session/receive_clock.hpp"

#include <thread>

namespace tessaron::rx {

ReceiveClock::Instant SteadyReceiveClock::now() {
    return std::chrono::duration_cast<Instant>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyReceiveClock::pause() {
    // sleep_for resumes after a signal until the whole time has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace tessaron::rx
