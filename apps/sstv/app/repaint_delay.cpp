#include "app/repaint_delay.hpp"

#include <algorithm>

namespace tessaron::app {

std::optional<std::chrono::milliseconds> repaint_delay(const RepaintInputs& inputs) {
    std::optional<std::chrono::milliseconds> delay;
    if (inputs.sending) {
        delay = SENDING_REPAINT;
    } else if (inputs.awaiting_worker) {
        delay = AWAITING_REPAINT;
    } else if (inputs.uses_timestamp) {
        // The remainder taken non-negative, so times before 1970 also end on a whole minute.
        const std::int64_t into_minute = ((inputs.unix_seconds % 60) + 60) % 60;
        delay = std::chrono::seconds(60 - into_minute);
    }
    if (inputs.capture_open || inputs.rig_enabled) {
        delay = delay ? std::min(*delay, LIVE_REPAINT) : LIVE_REPAINT;
    }
    return delay;
}

}  // namespace tessaron::app
