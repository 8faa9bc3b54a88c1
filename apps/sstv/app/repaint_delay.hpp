// When the next frame must come without input: often while sending, soon while a worker's result
// is awaited, at the next whole minute for a frame that shows the clock, and at least twice a
// second while capture or rig control runs. Otherwise never: an idle window only waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace tessaron::app {

inline constexpr std::chrono::milliseconds SENDING_REPAINT{33};
inline constexpr std::chrono::milliseconds AWAITING_REPAINT{100};
inline constexpr std::chrono::milliseconds LIVE_REPAINT{500};

// What the choice depends on, read from the App at the end of a frame.
struct RepaintInputs {
    bool sending = false;          // a transmission is preparing, sounding or written, or a tone runs
    bool awaiting_worker = false;  // a composition or a library listing is pending
    bool uses_timestamp = false;   // the last composed frame shows the time
    std::int64_t unix_seconds = 0;
    bool capture_open = false;
    bool rig_enabled = false;
};

// The delay after which the frame asks for the next one, or none.
std::optional<std::chrono::milliseconds> repaint_delay(const RepaintInputs& inputs);

}  // namespace tessaron::app
