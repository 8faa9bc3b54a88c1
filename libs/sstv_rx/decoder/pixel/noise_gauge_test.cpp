#include "sstv_rx/decoder/pixel/noise_gauge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace tessaron::rx {
namespace {

constexpr double RATE = 48000.0;

// Codes of 1/16 Hz alternating `swing` Hz either side of 1,200 Hz: a variance of swing².
std::vector<std::uint16_t> pulse(double swing_hz, std::size_t count = 100) {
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

// The variance a clean pulse leaves at `rate`, beyond which noise counts.
double clean_variance_at(double rate) {
    NoiseGauge probe;
    const std::vector<std::uint16_t> still = pulse(0.0);
    probe.observe(runs(still), rate);
    return probe.clean_variance_hz2();
}

// Pixels of Martin 2 (0.23 ms), Martin 1 (0.46 ms) and ScottieDX (1.08 ms).
constexpr double FAST_PIXEL = 0.2288e-3;
constexpr double PIXEL = 0.4576e-3;
constexpr double SLOW_PIXEL = 1.08e-3;

TEST(NoiseGauge, AStillPulseKeepsThePixelWindowAndFiltersNothing) {
    NoiseGauge gauge;
    EXPECT_EQ(gauge.averaging_samples(RATE, PIXEL, false), 0.0);
    EXPECT_EQ(gauge.level_spread(RATE, PIXEL), 0.0);
    const std::vector<std::uint16_t> clean = pulse(9.0);
    gauge.observe(runs(clean, 40), RATE);
    EXPECT_NEAR(gauge.variance_hz2(), 81.0, 1e-6);
    EXPECT_EQ(gauge.averaging_samples(RATE, PIXEL, true), 0.0);
    EXPECT_EQ(gauge.level_spread(RATE, PIXEL), 0.0);
}

// A clean pulse's floor is the discriminator's own ripple at the rate, so the same noise beyond it
// gives the same window in time at every rate, and rows filtered across lines.
TEST(NoiseGauge, TheSameNoiseReadsTheSameAtEveryRate) {
    double window_seconds = 0.0;
    for (const double rate : {48000.0, 44100.0, 22050.0, 11025.0, 8000.0}) {
        const double clean_hz2 = clean_variance_at(rate);
        EXPECT_GE(clean_hz2, 100.0) << rate;
        EXPECT_LE(clean_hz2, 105.0) << rate;
        NoiseGauge gauge;
        const std::vector<std::uint16_t> codes = pulse(std::sqrt(clean_hz2 + 4000.0), 400);
        gauge.observe(runs(codes), rate);
        const double seconds = gauge.averaging_samples(rate, PIXEL, false) / rate;
        if (rate == 48000.0) {
            window_seconds = seconds;
        }
        EXPECT_NEAR(seconds, window_seconds, 1e-5) << rate;
        EXPECT_GT(gauge.level_spread(rate, PIXEL), 0.0) << rate;
    }
}

TEST(NoiseGauge, TheWindowGrowsWithTheNoiseUpToFortyEightPixels) {
    struct Case {
        double swing_hz;
        double pixel_seconds;
        bool colour_difference;
        double seconds;
    };
    // 1.5e-5 s per hertz of deviation beyond a clean pulse's variance, twice that for a colour
    // difference, at most 48 pixels: deep noise averages a slow mode's pixel far longer.
    const double clean = clean_variance_at(RATE);
    const double wide = std::sqrt(101.0 * 101.0 - clean);
    const double deep = std::sqrt(1e6 - clean);
    for (const Case c :
         {Case{std::sqrt(clean + 1010.0), PIXEL, false, 1.5e-5 * std::sqrt(1010.0)},
          Case{101.0, PIXEL, false, 1.5e-5 * wide}, Case{101.0, PIXEL, true, 3e-5 * wide},
          Case{1000.0, FAST_PIXEL, false, 48 * FAST_PIXEL}, Case{1000.0, PIXEL, false, 1.5e-5 * deep},
          Case{1000.0, SLOW_PIXEL, true, 3e-5 * deep}, Case{1150.0, PIXEL, true, 48 * PIXEL}}) {
        NoiseGauge gauge;
        const std::vector<std::uint16_t> codes = pulse(c.swing_hz);
        gauge.observe(runs(codes), RATE);
        EXPECT_NEAR(gauge.averaging_samples(RATE, c.pixel_seconds, c.colour_difference), c.seconds * RATE,
                    0.05 * RATE * 1e-3)
            << c.swing_hz << " Hz, " << c.pixel_seconds << " s";
    }
}

// In deep noise luminance and G/B/R windows are a fifth shorter, colour differences not; the filter
// across lines reaches the rows two away only once a window spans more than 6 pixels (in full
// from 12), and weighs the neighbours along the row as much as the rows beside.
TEST(NoiseGauge, InDeepNoiseTheWindowShortensAndTheFilterReachesAsFarAcrossAsAlong) {
    struct Case {
        double pixel_seconds;
        double window_pixels;  // 1.2e-5 s × √(10⁶ Hz² less a clean pulse's) = 12.0 ms
        float far_weight;
    };
    const std::vector<std::uint16_t> codes = pulse(1000.0);
    const double deviation = std::sqrt(1e6 - clean_variance_at(RATE));
    for (const Case c : {Case{1.08e-3, 11.1, 0.85f}, Case{1.5e-3, 8.0, 0.33f}, Case{2.5e-3, 4.8, 0.0f},
                         Case{PIXEL, 26.2, 1.0f}}) {
        NoiseGauge gauge;
        gauge.observe(runs(codes), RATE);
        EXPECT_EQ(gauge.far_row_weight(RATE, c.pixel_seconds), 1.0f);
        EXPECT_EQ(gauge.along_row_weight(), 0.5f);
        gauge.read_deep(1600.0);
        EXPECT_NEAR(gauge.averaging_samples(RATE, c.pixel_seconds, false) / (c.pixel_seconds * RATE),
                    c.window_pixels, 0.1);
        EXPECT_NEAR(gauge.averaging_samples(RATE, c.pixel_seconds, true),
                    std::min(3e-5 * deviation, 48 * c.pixel_seconds) * RATE, 1.0);
        EXPECT_NEAR(gauge.far_row_weight(RATE, c.pixel_seconds), c.far_weight, 0.01f) << c.pixel_seconds;
        EXPECT_EQ(gauge.along_row_weight(), 1.0f);
    }
}

TEST(NoiseGauge, TheLevelSpreadFallsWithTheWindowLength) {
    NoiseGauge gauge;
    const std::vector<std::uint16_t> codes = pulse(101.0);
    gauge.observe(runs(codes), RATE);
    // Some 10,100 Hz² beyond the clean variance over a window of 1.5e-5 × 100.5 s, in levels of
    // 800 ÷ 255 Hz, counted as 48,000 samples a second.
    const double excess = gauge.variance_hz2() - gauge.clean_variance_hz2();
    const double samples = 1.5e-5 * std::sqrt(excess) * RATE;
    EXPECT_NEAR(gauge.level_spread(RATE, PIXEL), std::sqrt(excess / samples) * 255.0 / 800.0, 1e-9);
    // A pixel longer than the noise's window keeps its own middle 62.5 %.
    const double own = 0.625 * 0.01 * RATE;
    EXPECT_NEAR(gauge.level_spread(RATE, 0.01), std::sqrt(excess / own) * 255.0 / 800.0, 1e-9);
    // Noise of up to 1,000 Hz² beyond the clean variance leaves the rows alone.
    const double clean = gauge.clean_variance_hz2();
    for (const auto& [swing_hz, filtered] :
         {std::pair{std::sqrt(clean + 990.0), false}, std::pair{std::sqrt(clean + 1010.0), true}}) {
        NoiseGauge slight;
        const std::vector<std::uint16_t> slight_codes = pulse(swing_hz);
        slight.observe(runs(slight_codes), RATE);
        EXPECT_EQ(slight.level_spread(RATE, PIXEL) > 0.0, filtered) << swing_hz;
    }
}

TEST(NoiseGauge, FmClicksRuleFromSome300HzOfDeviation) {
    for (const auto& [swing_hz, clicks] :
         {std::pair{101.0, false}, std::pair{295.0, false}, std::pair{305.0, true}}) {
        NoiseGauge gauge;
        const std::vector<std::uint16_t> codes = pulse(swing_hz);
        gauge.observe(runs(codes), RATE);
        EXPECT_EQ(gauge.clicks(), clicks) << swing_hz;
    }
}

TEST(NoiseGauge, EachPulseWeighsAnEighthAndShortOnesNone) {
    NoiseGauge gauge;
    const std::vector<std::uint16_t> quiet = pulse(0.0);
    const std::vector<std::uint16_t> loud = pulse(80.0);
    gauge.observe(runs(quiet), RATE);
    gauge.observe(runs(loud), RATE);
    EXPECT_NEAR(gauge.variance_hz2(), 6400.0 / 8.0, 1e-6);
    const std::vector<std::uint16_t> short_pulse = pulse(500.0, 7);
    gauge.observe(runs(short_pulse), RATE);
    EXPECT_NEAR(gauge.variance_hz2(), 6400.0 / 8.0, 1e-6);
}

// In deep noise a pixel's long mean stands where the two means of the pixels about it agree within
// the short one's noise, and gives way to the short one by how much blur they show beyond it; the
// clip reaches across a repeat of the long lag's angle.
TEST(NoiseGauge, InDeepNoiseTheShortWindowKeepsEdges) {
    NoiseGauge gauge;
    const std::vector<std::uint16_t> deep = pulse(400.0);
    gauge.observe(runs(deep), RATE);
    EXPECT_EQ(gauge.clip_hz(), 150.0);
    EXPECT_EQ(gauge.repeat_hz(), 0.0);
    gauge.read_deep(1600.0);
    EXPECT_TRUE(gauge.deep());
    EXPECT_EQ(gauge.clip_hz(), 400.0);
    EXPECT_EQ(gauge.repeat_hz(), 1600.0);
    // A short window of 100 samples: its mean's noise, counted as if the samples were independent.
    const double short_samples = 100.0;
    const double noise_hz2 = (gauge.variance_hz2() - gauge.clean_variance_hz2()) / 100.0;
    const double filtered_hz2 = 0.49 * noise_hz2;
    const std::vector<double> short_hz(24, 1900.0);
    // The scans of one line, each with the same short means.
    const auto kept = [&](const std::vector<std::vector<double>>& long_hz) {
        std::vector<std::vector<double>> out(long_hz.size(), std::vector<double>(24));
        std::vector<NoiseGauge::EdgeRow> rows;
        for (std::size_t i = 0; i < long_hz.size(); ++i) {
            rows.push_back({long_hz[i], short_hz, short_samples, out[i]});
        }
        gauge.keep_edges(rows);
        return out;
    };
    // Apart by less than the noise: the long mean stands.
    const std::vector<double> near(24, 1905.0);
    EXPECT_EQ(kept({near})[0], near);
    // Apart all along by as much as noise and three times its filtered share: the long mean weighs
    // a quarter.
    const double apart = std::sqrt(noise_hz2 + 3.0 * filtered_hz2);
    const std::vector<double> along = kept({std::vector<double>(24, 1900.0 + apart)})[0];
    for (const double hz : along) {
        EXPECT_NEAR(hz, 1900.0 + apart / 4.0, 1e-9);
    }
    // One pixel apart by 150 Hz: over its five pixels a fifth of the square is blur beyond the
    // noise; its neighbours, where the two agree, are left alone.
    std::vector<double> lone(24, 1900.0);
    lone[10] = 2050.0;
    const double blur_hz2 = 150.0 * 150.0 / 5.0 - noise_hz2;
    const std::vector<double> one = kept({lone})[0];
    EXPECT_NEAR(one[10], 1900.0 + 150.0 * filtered_hz2 / (filtered_hz2 + blur_hz2), 1e-6);
    EXPECT_EQ(one[8], 1900.0);
    EXPECT_EQ(one[12], 1900.0);
    // In one scan of three the same pixel counts a third, within the noise.
    EXPECT_EQ(kept({lone, short_hz, short_hz})[0][10], 2050.0);
}

TEST(ClippedMean, AClickMovesTheMeanByItsClippedSwingOnly) {
    std::vector<std::uint16_t> codes(50, 1900 * 16);
    EXPECT_EQ(clipped_mean_hz(runs(codes, 20), 150.0), 1900.0);
    codes[10] = 1500 * 16;  // a click: 400 Hz down
    codes[30] = 2300 * 16;
    EXPECT_EQ(clipped_mean_hz(runs(codes, 20), 150.0), 1900.0);
    codes[30] = 1900 * 16;
    // Clipped about the plain mean, 1,892 Hz, the click counts as 1,742 Hz.
    EXPECT_NEAR(clipped_mean_hz(runs(codes, 20), 150.0), 1900.0 - (1900.0 - 1742.0) / 50.0, 1e-9);
}

// White, with five samples of fifty carried 400 Hz over it, across the repeat at 2,600 Hz of
// angles that repeat every 1,600 Hz: read as 1,100 Hz they drag the mean to 2,180 Hz and, clipped
// 400 Hz below it, to 2,248 Hz; read at their repeat nearest the mean they count as 2,700 Hz.
TEST(ClippedMean, RepeatingCodesCountAtTheRepeatNearestTheMean) {
    std::vector<std::uint16_t> codes(50, 2300 * 16);
    for (const std::size_t k : {3u, 14u, 22u, 37u, 45u}) {
        codes[k] = 1100 * 16;
    }
    EXPECT_NEAR(clipped_mean_hz(runs(codes, 20), 400.0), 2248.0, 1e-9);
    EXPECT_NEAR(clipped_mean_hz(runs(codes, 20), 400.0, 1600.0), 2340.0, 1e-9);
    // Black, five samples carried 600 Hz below it and read as 2,500 Hz: at 900 Hz they are clipped
    // 400 Hz below the mean they make, 1,440 Hz, rather than above the one they would, 1,600 Hz.
    std::vector<std::uint16_t> dark(50, 1500 * 16);
    for (const std::size_t k : {3u, 14u, 22u, 37u, 45u}) {
        dark[k] = 2500 * 16;
    }
    EXPECT_NEAR(clipped_mean_hz(runs(dark, 20), 400.0), 1550.0, 1e-9);
    EXPECT_NEAR(clipped_mean_hz(runs(dark, 20), 400.0, 1600.0), 1454.0, 1e-9);
}

// Each code read at its repeat nearest the mean and clipped one by one: what the counts must give.
double clipped_one_by_one(const std::vector<std::uint16_t>& codes, double limit_hz, double repeat_hz) {
    const auto nearest = [&](double hz, double about) {
        return hz - about > repeat_hz / 2.0   ? hz - repeat_hz
               : about - hz > repeat_hz / 2.0 ? hz + repeat_hz
                                              : hz;
    };
    double mean = 0.0;
    for (const std::uint16_t code : codes) {
        mean += code / 16.0 / static_cast<double>(codes.size());
    }
    for (int pass = 0; repeat_hz > 0.0 && pass < 2; ++pass) {
        double sum = 0.0;
        for (const std::uint16_t code : codes) {
            sum += nearest(code / 16.0, mean);
        }
        mean = sum / static_cast<double>(codes.size());
    }
    double sum = 0.0;
    for (const std::uint16_t code : codes) {
        sum += std::clamp(nearest(code / 16.0, mean), mean - limit_hz, mean + limit_hz);
    }
    return sum / static_cast<double>(codes.size());
}

// Windows of noisy codes about black, grey and white, with and without repeats, split anywhere
// in the ring, and codes at the ends of the code range.
TEST(ClippedMean, AgreesWithClippingEachCode) {
    struct Case {
        double centre_hz;
        double spread_hz;
        double limit_hz;
        double repeat_hz;
        std::size_t count;
    };
    const Case cases[] = {
        {1500.0, 300.0, 150.0, 0.0, 37},      {1900.0, 600.0, 150.0, 0.0, 400},
        {2300.0, 900.0, 400.0, 1600.0, 211},  {1500.0, 900.0, 400.0, 1600.0, 64},
        {2000.0, 1500.0, 400.0, 1500.0, 999}, {1900.0, 50.0, 150.0, 1600.0, 1},
        {100.0, 4000.0, 400.0, 1600.0, 300},  {3900.0, 4000.0, 150.0, 0.0, 70000},
        {1900.0, 350.0, 400.0, 1600.0, 250},  {1900.0, 700.0, 400.0, 1600.0, 250},
        {2100.0, 100.0, 150.0, 0.0, 33},
    };
    std::uint32_t seed = 12345;
    const auto uniform = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        return static_cast<double>(seed >> 8) / static_cast<double>(1U << 24);
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> codes(c.count);
        for (std::uint16_t& code : codes) {
            const double hz = c.centre_hz + c.spread_hz * (2.0 * uniform() - 1.0);
            code = static_cast<std::uint16_t>(std::clamp(std::lround(hz * 16.0), 0L, 65535L));
        }
        const double expected = clipped_one_by_one(codes, c.limit_hz, c.repeat_hz);
        for (const std::size_t split : {std::size_t{0}, c.count / 3, c.count}) {
            EXPECT_NEAR(clipped_mean_hz(runs(codes, split), c.limit_hz, c.repeat_hz), expected, 1e-6)
                << c.centre_hz << " Hz ± " << c.spread_hz << ", repeat " << c.repeat_hz << ", split "
                << split;
        }
    }
    const std::vector<std::uint16_t> ends = {0, 65535, 0, 65535, 32768};
    EXPECT_NEAR(clipped_mean_hz(runs(ends, 2), 150.0), clipped_one_by_one(ends, 150.0, 0.0), 1e-9);
}

}  // namespace
}  // namespace tessaron::rx
