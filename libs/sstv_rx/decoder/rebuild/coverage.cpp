/*
 * Walks a group's filled scans in profile order, places the first and last pixel windows under the
 * clock, and stops at the first edge sample outside the staging. Testing edges is enough because
 * the staging is treated as one unbroken range from base() to end(). A clock failure is returned
 * as an error, apart from a missing sample.
 */
#include "sstv_rx/decoder/rebuild/coverage.hpp"

#include <array>

#include "sstv_rx/decoder/sync/clock_math.hpp"

namespace tessaron::rx {
namespace {

std::optional<std::uint64_t> first_outside(const SampleStaging& staging, const SampleWindow& first,
                                           const SampleWindow& last) {
    // `hi` is exclusive, so the last sample is hi - 1 and the window must not be empty. The result
    // is the edge itself: with 200 to 299 staged, a last window {298, 303} gives 302, not 300.
    for (std::uint64_t sample : std::array{first.lo, last.hi - 1}) {
        if (sample < staging.base() || sample >= staging.end()) {
            return sample;
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::optional<std::uint64_t>, DecoderError> first_unstaged_edge(
    const SampleStaging& staging, const sstv::RxRasterProfile& profile, std::size_t width,
    const LineClock& clock, std::uint64_t group) {
    const std::uint64_t period = profile.line_period_ps;
    for (const sstv::ScanSlot& slot : profile.filled_scans()) {
        const auto first = pixel_window_under(clock, period, width, group, slot.start, slot.length, 0);
        if (!first) {
            return std::unexpected(first.error());
        }
        const auto last = pixel_window_under(clock, period, width, group, slot.start, slot.length, width - 1);
        if (!last) {
            return std::unexpected(last.error());
        }
        if (const auto outside = first_outside(staging, *first, *last)) {
            return outside;
        }
    }
    if (profile.layout == sstv::ColorLayout::AlternatingChroma && profile.separator) {
        const auto separator = separator_window_under(clock, period, group, *profile.separator);
        if (!separator) {
            return std::unexpected(separator.error());
        }
        return first_outside(staging, *separator, *separator);
    }
    return std::nullopt;
}

}  // namespace tessaron::rx
