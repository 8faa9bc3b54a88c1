#include "sstv_rx/decoder/pixel/pixel_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace tessaron::rx {
namespace {

constexpr std::uint64_t SCAN = 320'000'000'000;  // 1 ms pixels: 8 samples at 8 kHz, windows of 5
const LineClock CLOCK{0.0, 8000.0};

PixelReader martin_reader() {
    return PixelReader(sstv::SstvMode::Martin1, *sstv::rx_raster_profile(sstv::SstvMode::Martin1));
}

SampleStaging staged(std::uint64_t base, const std::vector<float>& frequency) {
    SampleStaging staging(base, 0);
    staging.append(frequency, std::vector<float>(frequency.size(), 0.0f), frequency.size());
    return staging;
}

TEST(PixelValue, UnstagedWindowsNameTheirFirstSampleOrTheStagedEnd) {
    const PixelReader reader = martin_reader();
    const SampleStaging live = staged(200, std::vector<float>(100, 1900.0f));  // samples 200 … 299
    const PixelSource source{live, CLOCK, false};
    EXPECT_EQ(reader.pixel_value(source, 0, 0, SCAN, 30), 128);  // 242 … 246
    EXPECT_EQ(reader.pixel_value(source, 0, 0, SCAN, 24).error(), DecoderError::sample_discarded(194));
    EXPECT_EQ(reader.pixel_value(source, 0, 0, SCAN, 25), 128);  // 202 … 206
    EXPECT_EQ(reader.pixel_value(source, 0, 0, SCAN, 37).error(), DecoderError::sample_discarded(300));
    EXPECT_EQ(reader.pixel_value(source, 0, 0, SCAN, 40).error(), DecoderError::sample_discarded(322));
    // During a re-decode the same windows are data still missing.
    const PixelSource redecoding{live, CLOCK, true};
    EXPECT_EQ(reader.pixel_value(redecoding, 0, 0, SCAN, 24).error(),
              DecoderError::insufficient_staged_data(194));
    EXPECT_EQ(reader.mean_hz(redecoding, {290, 310}).error(), DecoderError::insufficient_staged_data(300));
    EXPECT_EQ(reader.mean_hz(source, {210, 220}), 1900.0);
}

TEST(PixelValue, PixelsAtAScansEndsAreReadClearOfTheDemodulatorsGlide) {
    // A 320 ms scan of 1 ms pixels (8 samples at 8 kHz) from sample 0 to 2,560 at 1,900 Hz, whose
    // first four and last three samples still glide from and into the neighbouring tones.
    std::vector<float> samples(2600, 1900.0f);
    std::fill(samples.begin(), samples.begin() + 4, 1500.0f);
    std::fill(samples.begin() + 2557, samples.begin() + 2560, 1200.0f);
    const SampleStaging live = staged(0, samples);
    const auto read_ends = [&](std::uint64_t guard_ps) {
        PixelReader reader = martin_reader();
        reader.set_scan_edge_guard_ps(guard_ps);
        const PixelSource source{live, CLOCK, false};
        return std::pair{*reader.pixel_value(source, 0, 0, SCAN, 0),
                         *reader.pixel_value(source, 0, 0, SCAN, 319)};
    };
    // 0.45 ms is 3.6 samples: the windows slide to 4 … 8 and 2,552 … 2,556.
    EXPECT_EQ(martin_reader().scan_edge_guard_ps(), SCAN_EDGE_GUARD_PS);
    EXPECT_EQ(read_ends(SCAN_EDGE_GUARD_PS), (std::pair<std::uint8_t, std::uint8_t>{128, 128}));
    // Without the guard they are 2 … 6 and 2,554 … 2,558, two of their five samples in the glide.
    EXPECT_EQ(read_ends(0), (std::pair<std::uint8_t, std::uint8_t>{77, 38}));
}

TEST(ReadColumns, EveryScanOfEveryColumnInOrderOrTheFirstUnreadablePixel) {
    PixelReader reader = martin_reader();
    // Martin 1's green scan from 5.872 ms: 1,900 Hz; the rest of the group 1,500 Hz.
    const sstv::ScanSlot green =
        *sstv::find_scan_segment(*sstv::rx_raster_profile(sstv::SstvMode::Martin1), sstv::ScanChannel::G, 0);
    std::vector<float> samples(3600, 1500.0f);
    const auto first = static_cast<std::size_t>(samples_in(green.start, 8000.0));
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(first),
              samples.begin() + static_cast<std::ptrdiff_t>(first + 1172), 1900.0f);
    const SampleStaging live = staged(0, samples);
    const PixelSource source{live, CLOCK, false};
    std::vector<std::pair<std::uint64_t, std::array<std::uint8_t, 2>>> written;
    const auto read = reader.read_columns<2>(
        source, 0, {{{sstv::ScanChannel::G, 0}, {sstv::ScanChannel::R, 0}}}, 0,
        [&](std::uint64_t j, const std::array<std::uint8_t, 2>& values) { written.emplace_back(j, values); });
    ASSERT_TRUE(read);
    ASSERT_EQ(written.size(), 320u);
    EXPECT_EQ(written[5], (std::pair<std::uint64_t, std::array<std::uint8_t, 2>>{5, {128, 0}}));
    EXPECT_EQ(written[319].first, 319u);

    // A scan the mode does not have, and a group beyond the staged samples.
    EXPECT_EQ(reader
                  .read_columns<1>(source, 0, {{{sstv::ScanChannel::Y, 0}}}, 0,
                                   [](std::uint64_t, const std::array<std::uint8_t, 1>&) {})
                  .error(),
              DecoderError::unsupported_rx_mode(sstv::SstvMode::Martin1));
    std::uint64_t columns = 0;
    const auto late =
        reader.read_columns<1>(source, 1, {{{sstv::ScanChannel::G, 0}}}, 0,
                               [&](std::uint64_t, const std::array<std::uint8_t, 1>&) { ++columns; });
    EXPECT_EQ(late.error().kind, DecoderErrorKind::SampleDiscarded);
    EXPECT_EQ(columns, 0u);
}

TEST(ObserveNoise, TheMiddleOfAStagedPulseMeasuresTheNoise) {
    PixelReader reader = martin_reader();
    // A pulse whose frequency alternates 100 Hz about 1,200 Hz: a variance of 10,000 Hz².
    std::vector<float> samples(400);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        samples[k] = k % 2 == 0 ? 1100.0f : 1300.0f;
    }
    const SampleStaging live = staged(0, samples);
    reader.observe_noise({live, CLOCK, false}, 0);
    EXPECT_GT(reader.noise().variance_hz2(), 0.0);
    PixelReader unstaged = martin_reader();
    unstaged.observe_noise({staged(10'000, samples), CLOCK, false}, 0);
    EXPECT_EQ(unstaged.noise().variance_hz2(), 0.0);
}

}  // namespace
}  // namespace tessaron::rx
