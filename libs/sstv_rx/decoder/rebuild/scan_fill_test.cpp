#include "sstv_rx/decoder/rebuild/scan_fill.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "sstv_rx/decoder/testing/pulse_staging.hpp"

namespace tessaron::rx {
namespace {

constexpr double RATE = 8000.0;
constexpr std::uint64_t GROUPS = 6;
constexpr std::uint64_t PORCH_PS = 1'500'000'000;

struct Case {
    const char* name;
    sstv::SstvMode mode;
    bool ends_early;   // the other encoders' timing: each scan's content ends one porch early
    float content_hz;  // the picture, on every scan
    bool black_right;  // the picture's last two porches' worth of columns black
    std::uint64_t trim_ps;
    // With black_right: how many groups, from the first, hold picture up to one porch before the
    // end, as a disc on black does where its rim nears the right edge.
    std::uint64_t rim_groups = 0;
};

SampleStaging staged(const Case& c, const sstv::RxRasterProfile& profile) {
    const auto at = [](std::uint64_t ps) { return static_cast<std::size_t>(samples_in(ps, RATE)); };
    testing::PulseStaging picture(at(GROUPS * profile.line_period_ps), 1500.0f);
    for (std::uint64_t group = 0; group < GROUPS; ++group) {
        for (const sstv::ScanSlot& scan : profile.filled_scans()) {
            const std::uint64_t start = group * profile.line_period_ps + scan.start;
            std::uint64_t end = start + scan.length;
            const std::uint64_t content_end = c.ends_early ? end - PORCH_PS : end;
            const std::uint64_t margin = group < c.rim_groups ? PORCH_PS : 2 * PORCH_PS;
            const std::uint64_t bright_end = c.black_right ? content_end - margin : content_end;
            for (std::size_t k = at(start); k < at(bright_end); ++k) {
                // Some texture, as a picture has.
                picture.frequency[k] = c.content_hz + static_cast<float>(k % 7) * 20.0f;
            }
        }
    }
    return picture.stage(0);
}

TEST(MeasuredScanTrim, FindsScansThatEndOnePorchEarly) {
    const Case cases[] = {
        {"nominal Scottie 1", sstv::SstvMode::Scottie1, false, 1900.0f, false, 0},
        {"Scottie 1 ending early", sstv::SstvMode::Scottie1, true, 1900.0f, false, PORCH_PS},
        {"a dark picture ending early", sstv::SstvMode::ScottieDx, true, 1540.0f, false, PORCH_PS},
        {"nominal, black at the right", sstv::SstvMode::Scottie1, false, 1900.0f, true, 0},
        {"nominal, a disc's rim near the right", sstv::SstvMode::Scottie1, false, 1900.0f, true, 0, 2},
        {"ending early, a disc's rim near the right", sstv::SstvMode::Scottie1, true, 1900.0f, true, 0, 2},
        {"scans without a gap", sstv::SstvMode::Pd120, false, 1900.0f, false, 0},
    };
    for (const Case& c : cases) {
        const std::optional<sstv::RxRasterProfile> profile = sstv::rx_raster_profile(c.mode);
        ASSERT_TRUE(profile.has_value()) << c.name;
        const SampleStaging staging = staged(c, *profile);
        EXPECT_EQ(
            measured_scan_trim_ps(staging, *profile, LineClock{.start = 0.0, .rate = RATE}, GROUPS, RATE),
            c.trim_ps)
            << c.name;
    }
}

TEST(MeasuredScanTrim, UnstagedPicturesKeepTheNominalTiming) {
    const std::optional<sstv::RxRasterProfile> profile = sstv::rx_raster_profile(sstv::SstvMode::Scottie1);
    ASSERT_TRUE(profile.has_value());
    const SampleStaging empty(0, 0);
    EXPECT_EQ(measured_scan_trim_ps(empty, *profile, LineClock{.start = 0.0, .rate = RATE}, GROUPS, RATE),
              0U);
}

}  // namespace
}  // namespace tessaron::rx
