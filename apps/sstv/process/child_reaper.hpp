// Collecting the exit of children the program never waits for, such as the desktop opener, so
// none stays a zombie. Each child gets a thread "tessaron-sstv-reap" that the reaper owns; dropping
// the reaper stops and joins them all, leaving a child still running to the system.
#pragma once

#include <sys/types.h>

#include <vector>

#include "base/worker_handle.hpp"

namespace tessaron::app {

class ChildReaper {
  public:
    ChildReaper() = default;
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;
    // Tells every thread to stop before the first join, so the joins do not wait one after another.
    ~ChildReaper();

    // Starts a thread that collects `child` once it exits, and joins the threads that have
    // collected theirs. When the system refuses a thread the child stays a zombie until the
    // program ends. The owner's thread.
    void reap(pid_t child);

  private:
    std::vector<base::WorkerHandle> m_reapers;
};

}  // namespace tessaron::app
