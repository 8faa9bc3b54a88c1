/*
 * Scales each side of the monitor and caps it on its own, so the result need not keep the
 * monitor's proportions.
 */
#include "program/first_frame_size.hpp"

#include <algorithm>

namespace tessaron::app {

std::optional<PointSize> first_frame_size(PointSize monitor) {
    const PointSize target{std::min(monitor.width * FIRST_FRAME_SIZE_FACTOR, WINDOW_SIZE_CAP.width),
                           std::min(monitor.height * FIRST_FRAME_SIZE_FACTOR, WINDOW_SIZE_CAP.height)};
    // Both sides must reach the cap: 1280 × 720 gives 1024 × 662.4, which is still sent.
    if (target == WINDOW_SIZE_CAP) {
        return std::nullopt;
    }
    return target;
}

}  // namespace tessaron::app
