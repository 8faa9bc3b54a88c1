// Finds a line clock from scratch: sync pulses where the staged sync strength is high, chained at
// the line period, and a clock fitted to the best chain.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "sstv/image/raster.hpp"
#include "sstv_rx/decoder/input/decoder_error.hpp"
#include "sstv_rx/decoder/input/sample_staging.hpp"
#include "sstv_rx/decoder/sync/line_clock.hpp"

namespace tessaron::rx {

// Group 0 of the clock is the group whose sync pulse starts the best chain. Every failure (no pulse,
// no chain of four, a rate more than 8 % off, residuals too large, an unusable start or rate) is
// RasterNotAcquired. The staging is only read.
[[nodiscard]] std::expected<LineClock, DecoderError> acquire_line_clock(const SampleStaging& staging,
                                                                        const sstv::RxRasterProfile& profile,
                                                                        std::uint32_t sample_rate,
                                                                        std::uint64_t sync_lag_ps,
                                                                        const ClockSearchLimits& limits);

// The index of the first pulse, counted from `from`, for which `at_or_past` holds, found by halving
// as if the pulses were ascending. Defined for any order: on an unsorted list it still ends at an
// index in from … pulses.size(), without relying on the list being sorted.
template <typename Predicate>
std::size_t first_pulse_where(std::span<const std::uint64_t> pulses, std::size_t from, Predicate at_or_past) {
    std::size_t lo = from;
    std::size_t hi = pulses.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (at_or_past(pulses[mid])) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

}  // namespace tessaron::rx
