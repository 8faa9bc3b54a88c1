/*
 * Checks the ideal feed against values worked out by hand from one short two-tone sequence at 8
 * samples per millisecond. Each test builds its own feed and reads it through a shared helper that
 * advances it.
 */
#include "sstv_rx/decoder/testing/ideal_feed.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron::rx::testing {
namespace {

constexpr std::uint64_t MS = 1'000'000'000;

// 1 ms of sync at 1,200 Hz, then 2 ms at 1,500 Hz, at 8 kHz.
const std::vector<FeedTone> TONES{{1200, MS, true}, {1500, 2 * MS, false}};

struct Samples {
    std::vector<float> frequency;
    std::vector<float> sync;
};

Samples take(IdealFeed& feed, std::size_t count) {
    Samples samples{std::vector<float>(count), std::vector<float>(count)};
    feed.fill(samples.frequency, samples.sync);
    return samples;
}

TEST(IdealFeed, ToneEdgesRoundUpAndTheSyncTrails) {
    // Half a millisecond of lag is 4 samples, so the 8-sample sync tone shows as strength 1 over
    // samples 4 to 11. Reading 10 and then 20 samples shows that the feed carries on where the
    // last call stopped.
    IdealFeed feed(TONES, 8000, {.sync_lag_ps = MS / 2});
    const Samples first = take(feed, 10);
    const Samples rest = take(feed, 20);
    EXPECT_EQ(feed.position(), 30U);
    for (std::size_t k = 0; k < 30; ++k) {
        const float hz = k < 10 ? first.frequency[k] : rest.frequency[k - 10];
        const float sync = k < 10 ? first.sync[k] : rest.sync[k - 10];
        EXPECT_EQ(hz, k < 8 ? 1200.0f : k < 24 ? 1500.0f : 0.0f) << k;
        EXPECT_EQ(sync, k >= 4 && k < 12 ? 1.0f : 0.0f) << k;
    }
}

TEST(IdealFeed, RateErrorStretchesTheToneTimes) {
    // 100,000 ppm makes the effective rate 8,800 Hz; first_sample offsets position() but not the
    // tones, which still begin at the first sample read.
    IdealFeed feed(TONES, 8000, {.rate_error_ppm = 100'000, .sync_lag_ps = 0, .first_sample = 500});
    EXPECT_EQ(feed.position(), 500U);
    const Samples samples = take(feed, 30);
    EXPECT_EQ(samples.frequency[8], 1200.0f);  // 1 ms is 8.8 samples
    EXPECT_EQ(samples.frequency[9], 1500.0f);
    EXPECT_EQ(samples.frequency[26], 1500.0f);  // 3 ms is 26.4 samples
    EXPECT_EQ(samples.frequency[27], 0.0f);
}

TEST(IdealFeed, NoiseIsSeededAndStaysNonNegative) {
    const FeedOptions noisy{.noise_hz = 2000.0, .seed = 3};
    IdealFeed a(TONES, 8000, noisy);
    IdealFeed b(TONES, 8000, noisy);
    // Stops at 24 samples, where the second tone ends: the zeros of the silence after it would set
    // `moved` without any noise.
    const Samples first = take(a, 24);
    EXPECT_EQ(first.frequency, take(b, 24).frequency);
    bool moved = false;
    for (float hz : first.frequency) {
        EXPECT_GE(hz, 0.0f);
        moved = moved || (hz != 1200.0f && hz != 1500.0f);
    }
    EXPECT_TRUE(moved);
}

}  // namespace
}  // namespace tessaron::rx::testing
