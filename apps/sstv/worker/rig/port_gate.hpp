// What lets a rig script's ports reach rigctld: open while the worker trusts the script, closed
// for good once it has given up on it, so that a script left running behind the worker can no
// longer key the rig. A transaction holds the gate, so closing it waits for one under way. The
// gate also counts the ports that have passed a command that may key the transmitter and no
// release since, whoever sent it: the worker reads that even when the script is stuck.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

namespace tessaron::app {

class PortGate {
  public:
    // Runs `transaction` while holding the gate; false, running nothing, once it is closed. The
    // script's thread.
    template <class Transaction>
    bool pass(Transaction&& transaction) {
        std::lock_guard guard(m_mutex);
        if (m_closed.load()) {
            return false;
        }
        transaction();
        return true;
    }

    // Closes the gate for good, waiting until `deadline` at the latest for a transaction under way
    // to end. The worker's thread.
    void close(std::chrono::steady_clock::time_point deadline) {
        m_closed.store(true);
        std::unique_lock lock(m_mutex, std::defer_lock);
        (void)lock.try_lock_until(deadline);
    }

    // A port passes a command that may key the transmitter, or a release that rigctld carried out.
    // Each port tells its own changes only once. The script's thread.
    void note_keyed() { m_keyed_ports.fetch_add(1); }
    void note_released() { m_keyed_ports.fetch_sub(1); }

    // Whether some port may have keyed the transmitter. Any thread.
    bool possibly_keyed() const { return m_keyed_ports.load() > 0; }

  private:
    std::timed_mutex m_mutex;
    std::atomic<bool> m_closed{false};
    std::atomic<int> m_keyed_ports{0};
};

}  // namespace tessaron::app
