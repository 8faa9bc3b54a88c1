// Line clock arithmetic of the decoder: group times in exact 128-bit picoseconds, sample positions
// in double precision, and the sample windows of pixels and of the chroma separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>

#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx {

// Samples lo … hi − 1.
struct SampleWindow {
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;

    friend bool operator==(const SampleWindow&, const SampleWindow&) = default;
};

// group × period + offset, exact; TimeOverflow when it does not fit 64 bits.
[[nodiscard]] std::expected<std::uint64_t, DecoderError> group_time_ps(std::uint64_t group,
                                                                       std::uint64_t period_ps,
                                                                       std::uint64_t offset_ps);

// The position of `offset_ps` into group `group`: clock_position of group × period + offset.
[[nodiscard]] std::expected<double, DecoderError> group_position(const LineClock& clock, std::uint64_t group,
                                                                 std::uint64_t period_ps,
                                                                 std::uint64_t offset_ps);

// start + t × rate ÷ 10^12; SamplePositionOverflow when not finite, negative (−0 passes) or
// beyond 2^64.
[[nodiscard]] std::expected<double, DecoderError> clock_position(const LineClock& clock,
                                                                 std::uint64_t time_ps);

// What a pixel's window leaves out at each end of the pixel's time: it reads the middle 62.5 %.
inline constexpr double PIXEL_WINDOW_TRIM = 0.1875;

// The samples read for pixel j of a scan that starts segment_start ps into group `group` and lasts
// segment_length ps: the middle 62.5 % of the pixel's time, or the one sample nearest its middle
// when that holds none. Bounds round up.
[[nodiscard]] std::expected<SampleWindow, DecoderError> pixel_window_under(
    const LineClock& clock, std::uint64_t period_ps, std::size_t width, std::uint64_t group,
    std::uint64_t segment_start, std::uint64_t segment_length, std::uint64_t j);

// The samples of a scan that lie at least `guard` samples inside both of its ends: lo is the first,
// hi one past the last. Empty (hi ≤ lo) when the scan is shorter than twice the guard.
[[nodiscard]] std::expected<SampleWindow, DecoderError> scan_interior_under(
    const LineClock& clock, std::uint64_t period_ps, std::uint64_t group, std::uint64_t segment_start,
    std::uint64_t segment_length, double guard);

// `window` slid, keeping its length, until it lies inside `interior` as far as it can; unchanged
// when it already does or the interior is empty.
SampleWindow slide_inside(const SampleWindow& window, const SampleWindow& interior);

// The samples of the chroma separator tone of group `group`, at least one.
[[nodiscard]] std::expected<SampleWindow, DecoderError> separator_window_under(
    const LineClock& clock, std::uint64_t period_ps, std::uint64_t group, const sstv::TimeWindow& separator);

}  // namespace tessaron::rx
