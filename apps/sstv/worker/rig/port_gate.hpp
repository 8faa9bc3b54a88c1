// What lets a rig script's ports reach rigctld: open while the worker trusts the script, closed
// for good once it has given up on it, so that a script left running behind the worker can no
// longer key the rig. A transaction holds the gate, so closing it waits for one under way. The
// gate also counts the ports that have passed a command that may key the transmitter and no
// release since, whoever sent it: the worker reads that even when the script is stuck.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tessaron::app {

class PortGate {
  public:
    // Runs `transaction` while holding the gate; false, running nothing, once it is closed. The
    // script's thread.
    template <class Transaction>
    bool pass(Transaction&& transaction) {
        {
            std::lock_guard guard(m_mutex);
            if (m_closed) {
                return false;
            }
            ++m_under_way;
        }
        const Passing passing(*this);
        transaction();
        return true;
    }

    // Closes the gate for good, waiting until `deadline` at the latest for a transaction under way
    // to end. The worker's thread.
    void close(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        m_closed = true;
        (void)m_ended.wait_until(lock, deadline, [this] { return m_under_way == 0; });
    }

    // A port passes a command that may key the transmitter, or a release that rigctld carried out.
    // Each port tells its own changes only once. The script's thread.
    void note_keyed() { m_keyed_ports.fetch_add(1); }
    void note_released() { m_keyed_ports.fetch_sub(1); }

    // Whether some port may have keyed the transmitter. Any thread.
    bool possibly_keyed() const { return m_keyed_ports.load() > 0; }

  private:
    // Ends a transaction however it ends, a thrown exception included.
    class Passing {
      public:
        explicit Passing(PortGate& gate) : m_gate(gate) {}
        Passing(const Passing&) = delete;
        Passing& operator=(const Passing&) = delete;
        ~Passing() {
            {
                std::lock_guard guard(m_gate.m_mutex);
                --m_gate.m_under_way;
            }
            m_gate.m_ended.notify_all();
        }

      private:
        PortGate& m_gate;
    };

    // A plain mutex and a condition variable rather than a timed mutex: the thread sanitizer does
    // not see a timed mutex taken until a steady-clock deadline as locked.
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_closed = false;
    int m_under_way = 0;
    std::atomic<int> m_keyed_ports{0};
};

}  // namespace tessaron::app
