// The instant from which the script's deadline hook ends whatever call runs, brought forward by
// the rig worker when it cannot wait for a call's own deadline, as when the program is closing.
// Shared by the worker and the script's thread.
#pragma once

#include "worker/rig/rigctld_reply.hpp"

#include <atomic>
#include <limits>

namespace tessaron::app {

class CallCutoff {
  public:
    // From `at` on, every call ends as one past its deadline does. The worker's thread.
    void cut_at(RigClock::time_point at) { m_at.store(at.time_since_epoch().count()); }

    // Whether `now` is past the cut-off. Any thread.
    bool passed(RigClock::time_point now) const { return now.time_since_epoch().count() >= m_at.load(); }

  private:
    std::atomic<RigClock::rep> m_at{std::numeric_limits<RigClock::rep>::max()};
};

}  // namespace tessaron::app
