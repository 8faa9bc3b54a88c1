#include "sstv_rx/front_end/sync/afc.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace tessaron::rx {
namespace {

constexpr double RATE = 48000.0;

// One sync pulse as the front end sees it: a tone of `samples` with a zero-crossing reading of
// `hz` on every tenth sample, and a sync strength above the threshold for as long, trailing the
// tone by the detectors' lag; then `quiet` samples of nothing (longer than the 100 ms hold-off by
// default). Returns what the end of the sync strength reported.
std::optional<double> pulse(AfcTracker& afc, double hz, std::size_t samples = 480, std::size_t quiet = 5000,
                            std::optional<double> after_hz = std::nullopt) {
    const std::size_t lag = afc.reading_lag();
    std::optional<double> result;
    for (std::size_t n = 0; n < lag + samples + quiet; ++n) {
        const bool strong = n >= lag && n < lag + samples;
        std::optional<double> reading;
        if (n % 10 == 5) {
            reading = n < samples ? std::optional(hz) : after_hz;
        }
        if (const auto offset = afc.step(strong ? 0.9 : 0.1, reading)) {
            EXPECT_EQ(n, lag + samples);
            result = offset;
        }
    }
    return result;
}

// A pulse of 480 samples whose zero-crossing reading at sample n is reading(n), 0 for none, with
// the sync strength trailing it by the lag; what the pulse's end reported.
template <typename Reading>
std::optional<double> pulse_read(AfcTracker& afc, Reading reading) {
    const std::size_t lag = afc.reading_lag();
    std::optional<double> offset;
    for (std::size_t n = 0; n <= lag + 480; ++n) {
        const double hz = reading(n);
        offset =
            afc.step(n >= lag && n < lag + 480 ? 0.9 : 0.1, hz != 0.0 ? std::optional(hz) : std::nullopt);
    }
    return offset;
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

TEST(AfcTracker, ThePulsesEdgesDoNotPullTheOffset) {
    // 48 readings of a pulse at exactly 1,200 Hz, of which the first and last few glide in from
    // and out into the neighbouring tones but still fall inside the ±100 Hz window: only the
    // middle half of the readings counts.
    AfcTracker afc = enabled_tracker();
    const std::optional<double> offset = pulse_read(afc, [](std::size_t n) {
        return n % 10 != 5 || n >= 480 ? 0.0 : n < 40 ? 1290.0 : n > 440 ? 1280.0 : 1200.0;
    });
    ASSERT_TRUE(offset.has_value());
    EXPECT_DOUBLE_EQ(*offset, 0.0);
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

TEST(AfcTracker, NeedsEightReadingsInsideTheWindow) {
    for (const std::size_t readings : {std::size_t{7}, std::size_t{8}}) {
        AfcTracker afc = enabled_tracker();
        const std::size_t lag = afc.reading_lag();
        std::optional<double> offset;
        for (std::size_t n = 0; n < lag + 480 + 1; ++n) {
            const bool read = n >= 100 && n < 100 + 10 * readings && n % 10 == 0;
            offset =
                afc.step(n >= lag && n < lag + 480 ? 0.9 : 0.1, read ? std::optional(1210.0) : std::nullopt);
        }
        EXPECT_EQ(offset.has_value(), readings == 8) << readings;
    }
    // Readings more than 100 Hz from the expected sync are not collected.
    AfcTracker afc = enabled_tracker();
    EXPECT_EQ(pulse(afc, 1301.0), std::nullopt);
    EXPECT_DOUBLE_EQ(*pulse(afc, 1300.0), 100.0 / 15.0);
}

// In noise the crossings of a pulse scatter and lean towards the middle of the band: a pulse whose
// middle readings spread by more than 7 Hz (RMS) moves nothing.
TEST(AfcTracker, IgnoresAPulseWhoseReadingsScatter) {
    for (const double swing : {6.0, 8.0}) {
        AfcTracker afc = enabled_tracker();
        const std::optional<double> offset = pulse_read(afc, [&](std::size_t n) {
            return n % 10 != 5 || n >= 480 ? 0.0 : 1230.0 + ((n / 10) % 2 == 0 ? swing : -swing);
        });
        EXPECT_EQ(offset.has_value(), swing < 7.0) << swing;
    }
}

TEST(AfcTracker, APresetOffsetIsRefinedByThePulses) {
    AfcTracker afc = enabled_tracker();
    afc.preset(-90.0);
    EXPECT_DOUBLE_EQ(afc.offset(), -90.0);
    // The collection window moved with it; a pulse at 1,105 Hz replaces one of fifteen −90s.
    EXPECT_DOUBLE_EQ(*pulse(afc, 1105.0), (14 * -90.0 - 95.0) / 15.0);
    afc.preset(0.0);
    EXPECT_DOUBLE_EQ(*pulse(afc, 1260.0), 4.0);
}

// Held near a header's tuning, pulses that keep reading 60 Hz high move the offset only 15 Hz, in
// either direction from where it was held; refinement within that reach is untouched.
TEST(AfcTracker, HeldNearItsTuningItTravelsNoFurther) {
    AfcTracker afc = enabled_tracker();
    afc.preset(-40.0);
    afc.hold_near_present(15.0);
    EXPECT_DOUBLE_EQ(*pulse(afc, 1165.0), (14 * -40.0 - 35.0) / 15.0);
    for (int k = 0; k < 20; ++k) {
        pulse(afc, 1220.0);
    }
    EXPECT_DOUBLE_EQ(afc.offset(), -25.0);
    for (int k = 0; k < 20; ++k) {
        pulse(afc, 1100.0);
    }
    EXPECT_DOUBLE_EQ(afc.offset(), -55.0);
}

TEST(AfcTracker, ReadingsMeetTheSyncStrengthTheyCaused) {
    // 6 ms at 48 kHz: the lag the decoder's sync searches compensate as well.
    AfcTracker afc = enabled_tracker();
    EXPECT_EQ(afc.reading_lag(), 288u);
    // The porch after the pulse reads 1,280 Hz while the sync strength is still high: those
    // readings belong to no pulse and leave a correctly tuned signal alone.
    EXPECT_DOUBLE_EQ(*pulse(afc, 1200.0, 480, 5000, 1280.0), 0.0);
    EXPECT_DOUBLE_EQ(afc.offset(), 0.0);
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
