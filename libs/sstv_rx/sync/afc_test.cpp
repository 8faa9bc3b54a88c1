#include "sstv_rx/sync/afc.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace tessaron::rx {
namespace {

constexpr double RATE = 48000.0;

// One pulse of `samples` at ratio 0.9 with a zero-crossing reading of `hz` on every tenth sample,
// its end, and then `quiet` samples of ratio 0 (longer than the 100 ms hold-off by default).
// Returns what the pulse's end reported.
std::optional<double> pulse(AfcTracker& afc, double hz, std::size_t samples = 480, std::size_t quiet = 5000) {
    for (std::size_t n = 0; n < samples; ++n) {
        EXPECT_EQ(afc.step(0.9, n % 10 == 5 ? std::optional(hz) : std::nullopt), std::nullopt);
    }
    const std::optional<double> result = afc.step(0.1, std::nullopt);
    for (std::size_t n = 1; n < quiet; ++n) {
        EXPECT_EQ(afc.step(0.1, std::nullopt), std::nullopt);
    }
    return result;
}

AfcTracker enabled_tracker() {
    AfcTracker afc(RATE);
    afc.enable();
    return afc;
}

TEST(AfcTracker, DoesNothingUntilEnabled) {
    AfcTracker afc(RATE);
    EXPECT_EQ(pulse(afc, 1260.0), std::nullopt);
    EXPECT_EQ(afc.offset(), 0.0);
}

TEST(AfcTracker, TheOffsetGrowsInOverFifteenPulses) {
    AfcTracker afc = enabled_tracker();
    EXPECT_DOUBLE_EQ(*pulse(afc, 1260.0), 4.0);
    for (int k = 2; k <= 15; ++k) {
        EXPECT_DOUBLE_EQ(*pulse(afc, 1260.0), 4.0 * k);
    }
    EXPECT_DOUBLE_EQ(*pulse(afc, 1230.0), 58.0);
    EXPECT_DOUBLE_EQ(afc.offset(), 58.0);
}

TEST(AfcTracker, UsesPulsesOfThreeToFiftyMilliseconds) {
    struct Case {
        std::size_t samples;
        bool used;
    };
    for (const Case c : {Case{143, false}, Case{144, true}, Case{2400, true}, Case{2401, false}}) {
        AfcTracker afc = enabled_tracker();
        EXPECT_EQ(pulse(afc, 1215.0, c.samples).has_value(), c.used) << c.samples;
    }
}

TEST(AfcTracker, NeedsTwoReadingsInsideTheWindow) {
    AfcTracker afc = enabled_tracker();
    // One reading only.
    for (std::size_t n = 0; n < 480; ++n) {
        afc.step(0.9, n == 100 ? std::optional(1210.0) : std::nullopt);
    }
    EXPECT_EQ(afc.step(0.1, std::nullopt), std::nullopt);
    // Readings more than 100 Hz from the expected sync are not collected.
    EXPECT_EQ(pulse(afc, 1301.0), std::nullopt);
    EXPECT_DOUBLE_EQ(*pulse(afc, 1300.0), 100.0 / 15.0);
}

TEST(AfcTracker, IgnoresAPulseEndingWithinTheHoldOff) {
    AfcTracker afc = enabled_tracker();
    ASSERT_TRUE(pulse(afc, 1245.0, 480, 4000).has_value());
    EXPECT_EQ(pulse(afc, 1245.0, 480, 5000), std::nullopt);  // ends 4,480 samples later
    EXPECT_DOUBLE_EQ(*pulse(afc, 1245.0), 6.0);
}

TEST(AfcTracker, RejectsDeviationsOverOneHundredFiftyHertzWithoutHoldingOff) {
    AfcTracker afc = enabled_tracker();
    for (int k = 0; k < 15; ++k) {
        pulse(afc, 1300.0);
    }
    ASSERT_DOUBLE_EQ(afc.offset(), 100.0);
    // Inside the window around 1,300 Hz but 160 Hz from the sync tone.
    EXPECT_EQ(pulse(afc, 1360.0, 480, 1), std::nullopt);
    EXPECT_DOUBLE_EQ(*pulse(afc, 1240.0), (14 * 100.0 + 40.0) / 15.0);
}

}  // namespace
}  // namespace tessaron::rx
