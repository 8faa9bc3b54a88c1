// How sharp a clean picture comes out: fine vertical stripes through the whole receive chain at
// the common sound-card rates, with their contrast, where they stand and the error of the outermost
// columns measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "sstv/tx/budget.hpp"
#include "sstv/tx/header.hpp"
#include "sstv/tx/testing/transmission_audio.hpp"
#include "sstv/tx/testing/transmit_pictures.hpp"
#include "sstv_rx/testing/receivable_modes.hpp"
#include "sstv_rx/testing/receive_chain.hpp"

namespace tessaron::rx {
namespace {

using sstv::SstvMode;

constexpr std::size_t STRIPE_WIDTH = 4;
constexpr std::size_t EDGE_COLUMNS = 4;
constexpr std::size_t ROWS = 24;  // enough rows to average over; the rest of the picture is not sent
constexpr double MAX_SHIFT_COLUMNS = 0.08;

// Grey stripes of four columns, dark and light, clear of black and white so no level clips.
sstv::RgbPicture stripes(SstvMode mode) {
    return sstv::test::picture_for(mode, [](std::size_t x, std::size_t) {
        const std::uint8_t level = (x / STRIPE_WIDTH) % 2 == 0 ? 60 : 190;
        return sstv::Rgb{level, level, level};
    });
}

// The mean of each column's component `component` (0 … 2), or of all three (3), over `rows` rows.
std::vector<double> column_means(const sstv::RgbPicture& picture, std::size_t first_row, std::size_t rows,
                                 std::size_t component = 3) {
    std::vector<double> means(picture.width, 0.0);
    for (std::size_t y = first_row; y < first_row + rows; ++y) {
        for (std::size_t x = 0; x < picture.width; ++x) {
            const sstv::Rgb& rgb = picture.at(x, y);
            const double value = component < 3 ? rgb[component] : (rgb[0] + rgb[1] + rgb[2]) / 3.0;
            means[x] += value / static_cast<double>(rows);
        }
    }
    return means;
}

double spread(const std::vector<double>& values, std::size_t from, std::size_t to) {
    double mean = 0.0;
    for (std::size_t x = from; x < to; ++x) {
        mean += values[x] / static_cast<double>(to - from);
    }
    double squares = 0.0;
    for (std::size_t x = from; x < to; ++x) {
        squares += (values[x] - mean) * (values[x] - mean);
    }
    return std::sqrt(squares / static_cast<double>(to - from));
}

struct Sharpness {
    double stripe_hz = 0.0;      // the stripes' fundamental as sent
    double contrast_db = 0.0;    // the stripes' RMS swing over the inner columns against the sent one
    double edge_ratio = 0.0;     // the mean squared error of the outer columns over the inner ones'
    double shift_columns = 0.0;  // how far the stripes stand to the right of where they were sent
};

// The phase of the stripes' fundamental over the inner columns, in columns.
double stripe_phase_columns(const std::vector<double>& means) {
    constexpr double PERIOD = 2.0 * STRIPE_WIDTH;
    double re = 0.0;
    double im = 0.0;
    for (std::size_t x = EDGE_COLUMNS; x + EDGE_COLUMNS < means.size(); ++x) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(x) / PERIOD;
        re += means[x] * std::cos(angle);
        im -= means[x] * std::sin(angle);
    }
    return -std::atan2(im, re) / (2.0 * std::numbers::pi) * PERIOD;
}

// On a clean signal the pixels are read through the wide band, which keeps most of the sidebands
// of fine stripes: up to some 500 Hz they lose under 1 dB, Martin 2's 546 Hz some 1 dB (1.1 at
// 22,050 Hz, whose shorter Hilbert filter is less even up to white's 2,300 Hz) and PD120's 658 Hz
// some 1.25 dB (through the narrow band, 1.3 and 2.9 dB, with ringing on top).
double allowed_loss_db(double stripe_hz) {
    return stripe_hz <= 500.0 ? 1.0 : stripe_hz <= 560.0 ? 1.15 : 1.4;
}

// The first ROWS + 2 rows of `sent` received clean at `rate`, or nothing with a test failure.
std::optional<sstv::RgbPicture> received_clean(SstvMode mode, const sstv::RgbPicture& sent,
                                               std::uint32_t rate) {
    const sstv::ModeSpec& spec = sstv::mode_spec(mode);
    std::vector<float> audio = sstv::test::transmission_audio(mode, sent, rate);
    const std::uint64_t groups = (ROWS + 2) / spec.lines_per_group + 1;
    audio.resize(sstv::sample_position(sstv::PREAMBLE_PS + sstv::VIS_HEADER_PS +
                                           groups * spec.line_period_ps +
                                           sstv::rx_raster_profile(mode)->prefix_ps,
                                       rate));
    test::ReceiveChain chain(*ReceiveFrontEnd::create(rate), false);
    const auto fed = chain.feed_all(audio);
    EXPECT_TRUE(fed.has_value()) << fed.error();
    if (!chain.decoder() || chain.decoder()->rows_counted() < ROWS + 2) {
        ADD_FAILURE() << "too few rows decoded";
        return std::nullopt;
    }
    return chain.decoder()->picture();
}

Sharpness receive_stripes(SstvMode mode, std::uint32_t rate) {
    const sstv::RgbPicture sent = stripes(mode);
    const std::optional<sstv::RgbPicture> received = received_clean(mode, sent, rate);
    if (!received) {
        return {};
    }
    // Row 0 waits on the first sync; rows 2 … 25 are well inside.
    const std::vector<double> got = column_means(*received, 2, ROWS);
    const std::vector<double> want = column_means(sent, 2, ROWS);
    const std::size_t width = sent.width;
    Sharpness s;
    const sstv::ScanSlot scan = sstv::rx_raster_profile(mode)->scans[0];
    s.stripe_hz = 1e12 * static_cast<double>(width) / (2.0 * STRIPE_WIDTH * static_cast<double>(scan.length));
    s.contrast_db = 20.0 * std::log10(spread(got, EDGE_COLUMNS, width - EDGE_COLUMNS) /
                                      spread(want, EDGE_COLUMNS, width - EDGE_COLUMNS));
    double outer = 0.0;
    double inner = 0.0;
    for (std::size_t x = 0; x < width; ++x) {
        const double squared = (got[x] - want[x]) * (got[x] - want[x]);
        (x < EDGE_COLUMNS || x >= width - EDGE_COLUMNS ? outer : inner) += squared;
    }
    outer /= static_cast<double>(2 * EDGE_COLUMNS);
    inner /= static_cast<double>(width - 2 * EDGE_COLUMNS);
    s.edge_ratio = outer / std::max(inner, 1.0);
    s.shift_columns =
        std::remainder(stripe_phase_columns(got) - stripe_phase_columns(want), 2.0 * STRIPE_WIDTH);
    return s;
}

class FineStripes : public ::testing::TestWithParam<std::tuple<SstvMode, std::uint32_t>> {};

TEST_P(FineStripes, KeepTheirContrastToTheEdges) {
    const auto [mode, rate] = GetParam();
    const Sharpness s = receive_stripes(mode, rate);
    std::printf(
        "%-9s %6u Hz  stripes %4.0f Hz  contrast %+6.2f dB  outer columns %5.2f x inner  shift %+.3f\n",
        std::string(sstv::mode_identifier(mode)).c_str(), rate, s.stripe_hz, s.contrast_db, s.edge_ratio,
        s.shift_columns);
    EXPECT_GE(s.contrast_db, -allowed_loss_db(s.stripe_hz));
    EXPECT_LE(s.edge_ratio, 2.0);
    // Where they were sent, to a small fraction of a column: with the sync pulses placed to whole
    // samples each mode stood off by its own fraction at each rate, Martin 2 at 44,100 Hz by 0.12.
    EXPECT_LE(std::abs(s.shift_columns), MAX_SHIFT_COLUMNS);
}

INSTANTIATE_TEST_SUITE_P(Modes, FineStripes,
                         ::testing::Combine(::testing::ValuesIn(test::receivable_modes()),
                                            ::testing::Values(22050u, 44100u, 48000u)),
                         [](const auto& case_info) {
                             return std::string(sstv::mode_identifier(std::get<0>(case_info.param))) +
                                    std::to_string(std::get<1>(case_info.param));
                         });

// A flat picture comes out flat to the ends of every scan: the steps between the porches or pulses
// and the picture must not ring into a scan's outer columns. Three components far apart, so each
// scan steps from black by its own height.
class FlatScans : public ::testing::TestWithParam<SstvMode> {};

TEST_P(FlatScans, ReadTheirLevelsToTheEdges) {
    const SstvMode mode = GetParam();
    constexpr sstv::Rgb LEVELS{40, 180, 220};
    const sstv::RgbPicture sent =
        sstv::test::picture_for(mode, [&](std::size_t, std::size_t) { return LEVELS; });
    const std::optional<sstv::RgbPicture> received = received_clean(mode, sent, 48000);
    if (!received) {
        return;
    }
    for (std::size_t component = 0; component < 3; ++component) {
        const std::vector<double> got = column_means(*received, 2, ROWS, component);
        const std::vector<double> want = column_means(sent, 2, ROWS, component);
        for (std::size_t x = 0; x < got.size(); ++x) {
            EXPECT_NEAR(got[x], want[x], 4.0) << "component " << component << ", column " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FlatScans, ::testing::ValuesIn(test::receivable_modes()),
                         [](const auto& case_info) {
                             return std::string(sstv::mode_identifier(case_info.param));
                         });

}  // namespace
}  // namespace tessaron::rx
