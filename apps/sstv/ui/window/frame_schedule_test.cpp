#include "ui/window/frame_schedule.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;
using Clock = FrameSchedule::Clock;

// Draws frames for as long as the schedule has one due now, and says how many.
int frames_due_now(FrameSchedule& schedule, Clock::time_point now) {
    int frames = 0;
    while (schedule.wait_before_next_frame(now) == Clock::duration::zero() && frames < 10) {
        schedule.frame_started();
        ++frames;
    }
    return frames;
}

TEST(FrameSchedule, IdleWaitsForTheNextEvent) {
    FrameSchedule schedule;
    EXPECT_EQ(schedule.wait_before_next_frame(Clock::now()), std::nullopt);
}

TEST(FrameSchedule, InputDrawsOneFrameAndTwoMoreAWakeUpOne) {
    const auto now = Clock::now();
    FrameSchedule input;
    input.note_input();
    EXPECT_EQ(frames_due_now(input, now), 1 + FrameSchedule::EXTRA_FRAMES_AFTER_INPUT);
    EXPECT_EQ(input.wait_before_next_frame(now), std::nullopt);

    FrameSchedule wake;
    wake.note_wake_up();
    wake.note_wake_up();
    EXPECT_EQ(frames_due_now(wake, now), 1);

    FrameSchedule both;  // a wake-up during the frames after input adds none
    both.note_input();
    both.frame_started();
    both.note_wake_up();
    EXPECT_EQ(frames_due_now(both, now), FrameSchedule::EXTRA_FRAMES_AFTER_INPUT);
}

TEST(FrameSchedule, WaitsUntilTheEarliestRepaintOfTheLastFrame) {
    const auto now = Clock::now();
    FrameSchedule schedule;
    schedule.request_repaint_after(now, 500ms);
    schedule.request_repaint_after(now, 33ms);
    schedule.request_repaint_after(now, 100ms);
    EXPECT_EQ(schedule.wait_before_next_frame(now), Clock::duration(33ms));
    EXPECT_EQ(schedule.wait_before_next_frame(now + 20ms), Clock::duration(13ms));
    EXPECT_EQ(schedule.wait_before_next_frame(now + 40ms), Clock::duration::zero());

    // The next frame asks anew: a frame that asks for nothing leaves the loop waiting for events.
    schedule.frame_started();
    EXPECT_EQ(schedule.wait_before_next_frame(now + 40ms), std::nullopt);
}

TEST(FrameSchedule, ANegativeDelayIsDueAtOnce) {
    const auto now = Clock::now();
    FrameSchedule schedule;
    schedule.request_repaint_after(now, -5ms);
    EXPECT_EQ(schedule.wait_before_next_frame(now), Clock::duration::zero());
}

}  // namespace
}  // namespace tessaron::app
