/*
 * Keeps a count of frames due at once beside one optional repaint time; a count above zero wins
 * over the time, and each started frame lowers the count by one and clears the time.
 */
#include "ui/window/frame_schedule.hpp"

#include <algorithm>

namespace tessaron::app {

void FrameSchedule::note_input() {
    // The larger count wins, not the sum, so a burst of input still leaves 3 frames due.
    m_frames_due = std::max(m_frames_due, 1 + EXTRA_FRAMES_AFTER_INPUT);
}

void FrameSchedule::note_wake_up() {
    m_frames_due = std::max(m_frames_due, 1);
}

void FrameSchedule::request_repaint_after(Clock::time_point now, Clock::duration delay) {
    const Clock::time_point at = now + std::max(delay, Clock::duration::zero());
    m_repaint_at = m_repaint_at ? std::min(*m_repaint_at, at) : at;
}

std::optional<FrameSchedule::Clock::duration> FrameSchedule::wait_before_next_frame(
    Clock::time_point now) const {
    if (m_frames_due > 0) {
        return Clock::duration::zero();
    }
    if (!m_repaint_at) {
        return std::nullopt;
    }
    return std::max(*m_repaint_at - now, Clock::duration::zero());
}

void FrameSchedule::frame_started() {
    m_frames_due = std::max(m_frames_due - 1, 0);
    m_repaint_at.reset();
}

}  // namespace tessaron::app
