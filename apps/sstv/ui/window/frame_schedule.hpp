// When the window draws: at once after input or a wake-up, two frames more after input so the GUI
// kit settles what the input changed, and otherwise only at the earliest time a frame asked for.
// With nothing asked for, the loop sleeps until the next event.
#pragma once

#include <chrono>
#include <optional>

namespace tessaron::app {

class FrameSchedule {
  public:
    using Clock = std::chrono::steady_clock;

    // Frames drawn after the one that shows an input.
    static constexpr int EXTRA_FRAMES_AFTER_INPUT = 2;

    // Input arrived: draw now and EXTRA_FRAMES_AFTER_INPUT more.
    void note_input();

    // A worker or the window system asked for a frame: draw now.
    void note_wake_up();

    // A frame wants the next one `delay` after `now`; of several requests the earliest counts.
    void request_repaint_after(Clock::time_point now, Clock::duration delay);

    // How long the loop may wait for events before it must draw: zero when a frame is due now,
    // none when no frame is asked for at all.
    std::optional<Clock::duration> wait_before_next_frame(Clock::time_point now) const;

    // A frame starts: it uses up one due frame, and any repaint time asked for earlier, since each
    // frame asks anew for the one after it.
    void frame_started();

  private:
    int m_frames_due = 0;
    std::optional<Clock::time_point> m_repaint_at;
};

}  // namespace tessaron::app
