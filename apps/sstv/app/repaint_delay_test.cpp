/*
 * Checks repaint_delay with one table of inputs and expected delays. Rows that set several flags
 * at once pin the order of the rules and the 500 ms cap.
 */
#include "app/repaint_delay.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;

TEST(RepaintDelay, TheFirstRuleThatAppliesWinsAndLiveWorkCapsAt500Ms) {
    struct Case {
        const char* what;
        RepaintInputs inputs;
        std::optional<std::chrono::milliseconds> delay;
    };
    // 1700000000 is 20 s into its minute, so this is 1699999980 + 40 = 1700000020.
    constexpr std::int64_t AT_40_S = 1'700'000'000 - (1'700'000'000 % 60) + 40;
    // Exactly on the minute the wait is a full 60 s, not 0, which would repaint without pause. The
    // time -20 lies 40 s into its minute and leaves 20 s.
    const Case cases[] = {
        {"idle", {}, std::nullopt},
        {"sending", {.sending = true, .awaiting_worker = true, .uses_timestamp = true}, 33ms},
        {"awaiting a worker", {.awaiting_worker = true, .uses_timestamp = true}, 100ms},
        {"clock at hh:mm:40", {.uses_timestamp = true, .unix_seconds = AT_40_S}, 20s},
        {"clock on the minute", {.uses_timestamp = true, .unix_seconds = AT_40_S + 20}, 60s},
        {"clock a second before", {.uses_timestamp = true, .unix_seconds = AT_40_S + 19}, 1s},
        {"clock before 1970", {.uses_timestamp = true, .unix_seconds = -20}, 20s},
        {"capture open", {.capture_open = true}, 500ms},
        {"rig enabled", {.rig_enabled = true}, 500ms},
        {"clock with capture",
         {.uses_timestamp = true, .unix_seconds = AT_40_S, .capture_open = true},
         500ms},
        {"sending with capture", {.sending = true, .capture_open = true}, 33ms},
        {"awaiting with rig", {.awaiting_worker = true, .rig_enabled = true}, 100ms},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repaint_delay(c.inputs), c.delay) << c.what;
    }
}

}  // namespace
}  // namespace tessaron::app
