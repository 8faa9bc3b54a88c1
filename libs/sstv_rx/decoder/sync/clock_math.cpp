/*
 * Computes where a raster time falls among the samples, staying in integer picoseconds until the
 * last step. Group, period and offset are combined in 128 bits, checked by fit_time and converted
 * once by clock_position, so rounding does not build up from group to group. The window functions
 * take two such positions and round them up with ceil_index, handing on the first error they meet.
 * slide_inside works on finished windows alone and needs no clock.
 */
#include "sstv_rx/decoder/sync/clock_math.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/saturating.hpp"
#include "base/uint128.hpp"

namespace tessaron::rx {
namespace {

using u128 = base::Uint128;

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();
constexpr double TWO_POW_64 = 18446744073709551616.0;

[[nodiscard]] std::expected<std::uint64_t, DecoderError> fit_time(u128 time) {
    if (time > U64_MAX) {
        return std::unexpected(DecoderError{DecoderErrorKind::TimeOverflow});
    }
    return static_cast<std::uint64_t>(time);
}

std::uint64_t ceil_index(double position) {
    return base::saturating_ceil<std::uint64_t>(position);
}

// Picoseconds from the group's start to the start of pixel j: ⌊j × length ÷ width⌋.
u128 pixel_offset(std::uint64_t j, std::uint64_t segment_length, std::size_t width) {
    // Multiplying before dividing keeps the last boundary exactly at the segment's end, and pixel
    // j ends where pixel j + 1 starts. A length of 10 over 4 pixels gives 0, 2, 5, 7, 10. The
    // width must not be zero.
    return static_cast<u128>(j) * segment_length / width;
}

[[nodiscard]] std::expected<double, DecoderError> position_at(const LineClock& clock, std::uint64_t group,
                                                              std::uint64_t period_ps, u128 offset_ps) {
    const auto time = fit_time(static_cast<u128>(group) * period_ps + offset_ps);
    if (!time) {
        return std::unexpected(time.error());
    }
    return clock_position(clock, *time);
}

[[nodiscard]] std::expected<SampleWindow, DecoderError> one_sample_from(std::uint64_t lo) {
    // lo + 1 would wrap to 0 here. clock_position lets positions up to 2^64 through, so this case
    // is left for this check.
    if (lo == U64_MAX) {
        return std::unexpected(DecoderError{DecoderErrorKind::SamplePositionOverflow});
    }
    return SampleWindow{lo, lo + 1};
}

}  // namespace

std::expected<std::uint64_t, DecoderError> group_time_ps(std::uint64_t group, std::uint64_t period_ps,
                                                         std::uint64_t offset_ps) {
    return fit_time(static_cast<u128>(group) * period_ps + offset_ps);
}

std::expected<double, DecoderError> group_position(const LineClock& clock, std::uint64_t group,
                                                   std::uint64_t period_ps, std::uint64_t offset_ps) {
    return position_at(clock, group, period_ps, offset_ps);
}

std::expected<double, DecoderError> clock_position(const LineClock& clock, std::uint64_t time_ps) {
    const double position = clock.start + samples_in(time_ps, clock.rate);
    // 2^64 is exact as a double, while the largest 64-bit integer is not, so the bound is compared
    // against the power of two.
    if (!std::isfinite(position) || position < 0.0 || position > TWO_POW_64) {
        return std::unexpected(DecoderError{DecoderErrorKind::SamplePositionOverflow});
    }
    return position;
}

std::expected<SampleWindow, DecoderError> pixel_window_under(const LineClock& clock, std::uint64_t period_ps,
                                                             std::size_t width, std::uint64_t group,
                                                             std::uint64_t segment_start,
                                                             std::uint64_t segment_length, std::uint64_t j) {
    const auto s0 =
        position_at(clock, group, period_ps, segment_start + pixel_offset(j, segment_length, width));
    if (!s0) {
        return std::unexpected(s0.error());
    }
    const auto s1 =
        position_at(clock, group, period_ps, segment_start + pixel_offset(j + 1, segment_length, width));
    if (!s1) {
        return std::unexpected(s1.error());
    }
    // A pixel from 100 to 108 has a trim of 1.5, so the bounds 101.5 and 106.5 round up to 102 and
    // 107: samples 102 … 106 are read.
    const double trim = (*s1 - *s0) * PIXEL_WINDOW_TRIM;
    const std::uint64_t lo = ceil_index(*s0 + trim);
    const std::uint64_t hi = ceil_index(*s1 - trim);
    if (hi > lo) {
        return SampleWindow{lo, hi};
    }
    // A pixel from 10.0 to 10.8 rounds to lo = hi = 11 and holds no sample. Its middle, 10.4, less
    // 0.5 rounds up to 10, the nearest sample; an exact half goes to the lower one.
    return one_sample_from(ceil_index((*s0 + *s1) / 2.0 - 0.5));
}

std::expected<SampleWindow, DecoderError> scan_interior_under(const LineClock& clock, std::uint64_t period_ps,
                                                              std::uint64_t group,
                                                              std::uint64_t segment_start,
                                                              std::uint64_t segment_length, double guard) {
    const auto start = position_at(clock, group, period_ps, segment_start);
    if (!start) {
        return std::unexpected(start.error());
    }
    // Widening before the addition keeps start + length from wrapping at 64 bits, so an oversized
    // sum reaches fit_time and is reported as TimeOverflow.
    const auto end = position_at(clock, group, period_ps, static_cast<u128>(segment_start) + segment_length);
    if (!end) {
        return std::unexpected(end.error());
    }
    return SampleWindow{ceil_index(*start + guard), ceil_index(*end - guard)};
}

SampleWindow slide_inside(const SampleWindow& window, const SampleWindow& interior) {
    if (interior.hi <= interior.lo) {
        return window;
    }
    const std::uint64_t length = window.hi - window.lo;
    if (window.hi > interior.hi) {
        // Interior 10 … 20 moves window 18 … 23 to 15 … 20. A window longer than the interior
        // starts at interior.lo and sticks out above: 12 … 27 becomes 10 … 25.
        const std::uint64_t hi = std::max(interior.hi, interior.lo + length);
        return {hi - length, hi};
    }
    if (window.lo < interior.lo) {
        // Here the window already ends within the interior's upper bound, so one that is too long
        // ends at interior.hi and sticks out below: with interior 10 … 20, window 2 … 18 becomes 4
        // … 20.
        const std::uint64_t lo = std::min(interior.lo, interior.hi - std::min(length, interior.hi));
        return {lo, lo + length};
    }
    return window;
}

std::expected<SampleWindow, DecoderError> separator_window_under(const LineClock& clock,
                                                                 std::uint64_t period_ps, std::uint64_t group,
                                                                 const sstv::TimeWindow& separator) {
    const auto start = position_at(clock, group, period_ps, separator.start);
    if (!start) {
        return std::unexpected(start.error());
    }
    const auto end = position_at(clock, group, period_ps, separator.end);
    if (!end) {
        return std::unexpected(end.error());
    }
    const auto one = one_sample_from(ceil_index(*start));
    if (!one) {
        return std::unexpected(one.error());
    }
    // A tone from 100.2 to 100.7 rounds to 101 at both ends; taking the larger hi widens it to the
    // single sample 101.
    return SampleWindow{one->lo, std::max(one->hi, ceil_index(*end))};
}

}  // namespace tessaron::rx
