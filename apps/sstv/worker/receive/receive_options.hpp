// The receive controls the application shares with the receive thread. Every byte is an atomic
// written by the UI thread and read by the receive thread without ordering; the mode selection
// sits behind a mutex, held only while its byte is read or written.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tessaron::app {

// The mode-selection byte: 0 to 42 a fixed mode, 43 VIS headers only, 44 automatic.
class SharedModeByte {
  public:
    explicit SharedModeByte(std::uint8_t value) : m_value(value) {}

    std::uint8_t load() const {
        std::lock_guard guard(m_mutex);
        return m_value;
    }
    void store(std::uint8_t value) {
        std::lock_guard guard(m_mutex);
        m_value = value;
    }

  private:
    mutable std::mutex m_mutex;
    std::uint8_t m_value;
};

struct ReceiveOptions {
    // Throw the picture in progress away and start over; the thread takes it with a swap to false.
    std::atomic<bool> reset{false};
    std::atomic<std::uint8_t> slant{0};        // non-zero: slant correction, read when a picture starts
    std::atomic<std::uint8_t> vis_restart{0};  // non-zero: a VIS header cuts the picture off
    std::atomic<std::uint8_t> vis_strict{0};   // non-zero: a VIS header needs 100 ms of leader
    SharedModeByte mode;

    ReceiveOptions(bool slant_on, bool vis_restart_on, bool vis_strict_on, std::uint8_t mode_byte)
        : slant(slant_on ? 1 : 0),
          vis_restart(vis_restart_on ? 1 : 0),
          vis_strict(vis_strict_on ? 1 : 0),
          mode(mode_byte) {}
};

}  // namespace tessaron::app
