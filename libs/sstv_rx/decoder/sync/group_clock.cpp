/*
 * Binds the clock arithmetic to one mode, profile and sample rate, so that callers pass only a
 * clock, a group and a position within it. A clock comes either from after_vis, which trusts the
 * staging's base as the reference, or from acquire, which searches for sync pulses. The other
 * methods take that clock as an argument and keep nothing between calls.
 */
#include "sstv_rx/decoder/sync/group_clock.hpp"

#include <cmath>

#include "base/uint128.hpp"
#include "sstv_rx/decoder/sync/clock_acquisition.hpp"

namespace tessaron::rx {
namespace {

constexpr std::uint64_t PS_PER_SECOND = 1'000'000'000'000;
constexpr std::uint64_t ACQUISITION_GROUPS = 5;

// ⌈groups × P × r ÷ 10^12⌉, exact.
std::uint64_t samples_of_groups(std::uint64_t groups, std::uint64_t line_period_ps,
                                std::uint32_t sample_rate) {
    // Adding the divisor less one rounds any remainder up. Five groups of 150,000,000,000 ps at
    // 11,025 Hz come to 8,268.75 samples and give 8,269.
    const base::Uint128 product = static_cast<base::Uint128>(groups) * line_period_ps * sample_rate;
    return static_cast<std::uint64_t>((product + PS_PER_SECOND - 1) / PS_PER_SECOND);
}

}  // namespace

// The initialisers read the parameters and not other members, so they do not depend on declaration
// order. The group count is a whole-number division: 240 lines at two per group make 120.
GroupClock::GroupClock(sstv::SstvMode mode, const sstv::RxRasterProfile& profile, std::uint32_t sample_rate)
    : m_mode(mode),
      m_profile(profile),
      m_sample_rate(sample_rate),
      m_width(sstv::mode_spec(mode).width),
      m_group_count(
          static_cast<std::uint64_t>(sstv::mode_spec(mode).lines / sstv::mode_spec(mode).lines_per_group)),
      m_acquisition_samples(samples_of_groups(ACQUISITION_GROUPS, profile.line_period_ps, sample_rate)) {}

std::expected<LineClock, DecoderError> GroupClock::after_vis(const SampleStaging& live) const {
    const auto rate = static_cast<double>(m_sample_rate);
    const double start = static_cast<double>(live.base()) + samples_in(m_profile.prefix_ps, rate);
    // A zero rate would put all times at the same sample position, so no clock is made from it.
    if (m_sample_rate == 0 || !std::isfinite(start)) {
        return std::unexpected(DecoderError{DecoderErrorKind::RasterNotAcquired});
    }
    return LineClock{start, rate};
}

std::expected<LineClock, DecoderError> GroupClock::acquire(const SampleStaging& live,
                                                           std::uint64_t sync_lag_ps) const {
    // The constant serves here as the interval limit, so a chain holds at most six pulses. The
    // rate stays nominal and the whole staging is scanned.
    return acquire_line_clock(live, m_profile, m_sample_rate, sync_lag_ps,
                              {std::nullopt, ACQUISITION_GROUPS, true});
}

std::expected<std::uint64_t, DecoderError> GroupClock::first_staged_group(const LineClock& clock,
                                                                          const SampleStaging& live) const {
    if (m_profile.scan_count == 0) {
        return std::unexpected(DecoderError::unsupported_rx_mode(m_mode));
    }
    const sstv::ScanSlot& first = m_profile.scans[0];
    const std::uint64_t base = live.base();
    // Group 0 may have begun before the oldest staged sample. With base 50,000 and first-pixel
    // windows starting at 49,000 and 50,200, group 1 is returned; a group whose first window is
    // partly gone is skipped.
    for (std::uint64_t group = 0; group < m_group_count; ++group) {
        const auto window = pixel_window(clock, group, first.start, first.length, 0);
        if (!window) {
            return std::unexpected(window.error());
        }
        if (window->lo >= base) {
            return group;
        }
    }
    return std::unexpected(DecoderError{DecoderErrorKind::RasterNotAcquired});
}

std::expected<SampleWindow, DecoderError> GroupClock::pixel_window(const LineClock& clock,
                                                                   std::uint64_t group,
                                                                   std::uint64_t segment_start,
                                                                   std::uint64_t segment_length,
                                                                   std::uint64_t j) const {
    return pixel_window_under(clock, m_profile.line_period_ps, m_width, group, segment_start, segment_length,
                              j);
}

std::expected<std::optional<SampleWindow>, DecoderError> GroupClock::last_pixel_window(
    const LineClock& clock, std::uint64_t group) const {
    if (group >= m_group_count) {
        // An empty optional means the group lies past the picture's end, which is kept apart from
        // a failure to compute the window.
        return std::nullopt;
    }
    const std::optional<sstv::ScanSlot> last = sstv::last_scan_segment(m_profile);
    if (!last) {
        return std::unexpected(DecoderError::unsupported_rx_mode(m_mode));
    }
    const auto window = pixel_window(clock, group, last->start, last->length, m_width - 1U);
    if (!window) {
        return std::unexpected(window.error());
    }
    return *window;
}

}  // namespace tessaron::rx
