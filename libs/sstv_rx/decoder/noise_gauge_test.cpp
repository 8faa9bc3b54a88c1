/*
 * Feeds synthetic sync pulses of known spread to a gauge and checks the variance it keeps and the
 * averaging window that follows, then checks how far a click can pull a clipped mean. Codes are
 * passed as two runs, the first empty unless a test gives a split.
 */
#include "sstv_rx/decoder/noise_gauge.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace tessaron::rx {
namespace {

constexpr double RATE = 48000.0;

// Codes of 1/16 Hz alternating `swing` Hz either side of 1,200 Hz: a variance of swing².
std::vector<std::uint16_t> pulse(double swing_hz, std::size_t count = 100) {
    // An even count keeps the mean at 1,200 Hz. A swing above 1,200 Hz would make the low codes
    // negative, and the unsigned cast would wrap them.
    std::vector<std::uint16_t> codes(count);
    for (std::size_t k = 0; k < count; ++k) {
        codes[k] =
            static_cast<std::uint16_t>(std::lround((1200.0 + (k % 2 == 0 ? swing_hz : -swing_hz)) * 16.0));
    }
    return codes;
}

RingRuns<const std::uint16_t> runs(const std::vector<std::uint16_t>& codes, std::size_t split = 0) {
    return {std::span(codes).first(split), std::span(codes).subspan(split)};
}

TEST(NoiseGauge, AStillPulseKeepsThePixelWindow) {
    NoiseGauge gauge;
    EXPECT_EQ(gauge.averaging_samples(RATE), 0.0);
    const std::vector<std::uint16_t> clean = pulse(25.0);
    gauge.observe(runs(clean, 40));
    EXPECT_NEAR(gauge.variance_hz2(), 625.0, 1e-6);
    EXPECT_EQ(gauge.averaging_samples(RATE), 0.0);
}

TEST(NoiseGauge, TheWindowGrowsWithTheNoiseUpToTwelveMilliseconds) {
    struct Case {
        double swing_hz;
        double seconds;
    };
    // 3e-5 s per hertz of deviation beyond the clean 1,000 Hz².
    for (const Case c :
         {Case{std::sqrt(2000.0), 3e-5 * std::sqrt(1000.0)}, Case{101.0, 3e-5 * 96.0}, Case{1000.0, 0.012}}) {
        NoiseGauge gauge;
        const std::vector<std::uint16_t> codes = pulse(c.swing_hz);
        gauge.observe(runs(codes));
        // A swing of 101 Hz gives 10,201 − 1,000 = 9,201 Hz², so 96 Hz, 2.88 ms and 138 samples.
        // The tolerance is 2.4 samples.
        EXPECT_NEAR(gauge.averaging_samples(RATE), c.seconds * RATE, 0.05 * RATE * 1e-3) << c.swing_hz;
    }
}

TEST(NoiseGauge, EachPulseWeighsAnEighthAndShortOnesNone) {
    NoiseGauge gauge;
    const std::vector<std::uint16_t> quiet = pulse(0.0);
    const std::vector<std::uint16_t> loud = pulse(80.0);
    gauge.observe(runs(quiet));
    // The quiet pulse came first and set the variance to 0; this one moves it an eighth of the way
    // to 6,400.
    gauge.observe(runs(loud));
    EXPECT_NEAR(gauge.variance_hz2(), 6400.0 / 8.0, 1e-6);
    const std::vector<std::uint16_t> short_pulse = pulse(500.0, 7);
    // If seven codes counted, the variance would jump to some 31,300 Hz².
    gauge.observe(runs(short_pulse));
    EXPECT_NEAR(gauge.variance_hz2(), 6400.0 / 8.0, 1e-6);
}

TEST(ClippedMean, AClickMovesTheMeanByItsClippedSwingOnly) {
    std::vector<std::uint16_t> codes(50, 1900 * 16);
    EXPECT_EQ(clipped_mean_hz(runs(codes, 20), 150.0), 1900.0);
    codes[10] = 1500 * 16;  // a click: 400 Hz down
    codes[30] = 2300 * 16;
    // One click lies in each run; they are clipped to 1,750 and 2,050 Hz and cancel.
    EXPECT_EQ(clipped_mean_hz(runs(codes, 20), 150.0), 1900.0);
    codes[30] = 1900 * 16;
    // Clipped about the plain mean, 1,892 Hz, the click counts as 1,742 Hz.
    EXPECT_NEAR(clipped_mean_hz(runs(codes, 20), 150.0), 1900.0 - (1900.0 - 1742.0) / 50.0, 1e-9);
}

}  // namespace
}  // namespace tessaron::rx
