#include "sstv_rx/front_end/demodulator/band_choice.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace tessaron::rx {
namespace {

constexpr double RATE = 48000.0;
constexpr std::size_t PERIOD = 20;  // samples per 2,400 Hz ripple period

// A tone of `stretches` ripple periods about `hz` whose stretch means swing ±swing_hz in turn
// (a variance of swing²), then a 1,500 Hz porch.
std::vector<double> tone_then_porch(double hz, double swing_hz, std::size_t stretches) {
    std::vector<double> out;
    for (std::size_t s = 0; s < stretches; ++s) {
        out.insert(out.end(), PERIOD, hz + (s % 2 == 0 ? swing_hz : -swing_hz));
    }
    out.insert(out.end(), 10 * PERIOD, 1500.0);
    return out;
}

// Feeds one tone and its porch, then half of a second tone, and takes up the band there.
Band band_after(BandChoice& choice, double hz, double swing_hz, double offset_hz = 0.0,
                std::size_t stretches = 40) {
    choice.observe(tone_then_porch(hz + offset_hz, swing_hz, stretches), offset_hz);
    const std::vector<double> next(6 * PERIOD, 1200.0 + offset_hz);
    choice.observe(next, offset_hz);
    choice.switch_when_due();
    return choice.band();
}

struct Case {
    const char* name;
    double hz;
    double swing_hz;
    double offset_hz;
    std::size_t stretches;
    Band band;
};

TEST(BandChoice, ReadsCleanSyncTonesWideAndNoisyOnesNarrow) {
    const Case cases[] = {
        {"a clean VIS start bit", 1200.0, 2.0, 0.0, 40, Band::Wide},
        {"a clean tone off tune, the offset taken off", 1200.0, 2.0, 80.0, 40, Band::Wide},
        {"noise of 20 Hz standard deviation", 1200.0, 20.0, 0.0, 40, Band::Narrow},
        {"a clean VIS data bit, no sync tone", 1100.0, 2.0, 0.0, 40, Band::Narrow},
        {"one short steady tone, as deep noise lets through now and then", 1200.0, 2.0, 0.0, 12,
         Band::Narrow},
    };
    for (const Case& c : cases) {
        BandChoice choice(RATE);
        EXPECT_EQ(band_after(choice, c.hz, c.swing_hz, c.offset_hz, c.stretches), c.band) << c.name;
    }
}

TEST(BandChoice, SwitchesOnlyInsideATone) {
    BandChoice choice(RATE);
    EXPECT_EQ(choice.band(), Band::Narrow);
    choice.observe(tone_then_porch(1200.0, 2.0, 40), 0.0);
    // Wide is wanted now, but the porch is no tone to switch in.
    choice.switch_when_due();
    EXPECT_EQ(choice.band(), Band::Narrow);
    EXPECT_NEAR(choice.steady_variance_hz2(), 4.0, 1e-9);
    // Inside the next tone, but where the wide band may not be taken up (outside a VIS header).
    choice.observe(std::vector<double>(6 * PERIOD, 1200.0), 0.0);
    choice.switch_when_due(false);
    EXPECT_EQ(choice.band(), Band::Narrow);
    choice.switch_when_due(true);
    EXPECT_EQ(choice.band(), Band::Wide);
}

TEST(BandChoice, GoesBackToNarrowWhenTheNoiseRises) {
    BandChoice choice(RATE);
    ASSERT_EQ(band_after(choice, 1200.0, 2.0), Band::Wide);
    // Through the wide band a little more noise than chose it stays wide; much more does not.
    EXPECT_EQ(band_after(choice, 1200.0, 15.0), Band::Wide);
    BandChoice noisy(RATE);
    ASSERT_EQ(band_after(noisy, 1200.0, 2.0), Band::Wide);
    EXPECT_EQ(band_after(noisy, 1200.0, 40.0), Band::Narrow);
}

}  // namespace
}  // namespace tessaron::rx
