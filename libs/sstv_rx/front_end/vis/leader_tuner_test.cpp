#include "sstv_rx/front_end/vis/leader_tuner.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

namespace tessaron::rx {
namespace {

constexpr double RATE = 11025.0;

// Feeds `seconds` of a tone's zero-crossing readings, one every half period, each off by up to
// `jitter_hz`; returns every offset reported and the samples at which they came.
struct Reports {
    std::vector<double> offsets;
    std::vector<std::size_t> samples;
};

Reports feed(LeaderTuner& tuner, double hz, double seconds, double jitter_hz = 2.0, std::uint64_t seed = 1) {
    std::mt19937_64 generator(seed);
    std::uniform_real_distribution<double> jitter(-jitter_hz, jitter_hz);
    Reports reports;
    const auto count = static_cast<std::size_t>(seconds * RATE);
    const double half_period = RATE / (2.0 * hz);
    double next = half_period;
    for (std::size_t n = 0; n < count; ++n) {
        double reading = 0.0;
        if (static_cast<double>(n) >= next) {
            reading = hz + jitter(generator);
            next += half_period;
        }
        if (const auto offset = tuner.step(reading)) {
            reports.offsets.push_back(*offset);
            reports.samples.push_back(n);
        }
    }
    return reports;
}

TEST(LeaderTuner, ReportsAMistunedLeaderOnceAfterTwoHundredMilliseconds) {
    for (const double offset : {-100.0, -50.0, 0.0, 80.0, 140.0}) {
        LeaderTuner tuner(RATE);
        const Reports reports = feed(tuner, LeaderTuner::LEADER_HZ + offset, 0.6);
        ASSERT_EQ(reports.offsets.size(), 1u) << offset;
        EXPECT_NEAR(reports.offsets[0], offset, 1.0);
        EXPECT_NEAR(static_cast<double>(reports.samples[0]) / RATE, 0.2, 0.011);
    }
}

TEST(LeaderTuner, IgnoresTonesTooFarOffAndUnsteadyOnes) {
    LeaderTuner far(RATE);
    EXPECT_TRUE(feed(far, 1700.0, 0.6).offsets.empty());
    EXPECT_TRUE(feed(far, 2100.0, 0.6).offsets.empty());
    // Noise scatters the crossings far more than a tone's.
    LeaderTuner noisy(RATE);
    EXPECT_TRUE(feed(noisy, 1900.0, 0.6, 120.0).offsets.empty());
}

TEST(LeaderTuner, ANewToneIsMeasuredAfresh) {
    LeaderTuner tuner(RATE);
    EXPECT_EQ(feed(tuner, 1900.0, 0.3).offsets.size(), 1u);
    // Gliding by more than the drift a run allows starts a new one, reported in turn.
    const Reports moved = feed(tuner, 1960.0, 0.3);
    ASSERT_EQ(moved.offsets.size(), 1u);
    EXPECT_NEAR(moved.offsets[0], 60.0, 1.0);
}

}  // namespace
}  // namespace tessaron::rx
