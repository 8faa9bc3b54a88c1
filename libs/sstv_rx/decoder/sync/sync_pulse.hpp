// Finds the exact centre of one sync pulse near a rough position: the stretch, one pulse long,
// whose mean staged frequency is lowest, provided it lies below 1,350 Hz.
#pragma once

#include <cstdint>
#include <optional>

#include "sstv_rx/decoder/input/sample_staging.hpp"

namespace tessaron::rx {

// Between the 1,200 Hz sync tone and the 1,500 Hz of black: a frequency read below it is sync.
inline constexpr double SYNC_CEILING_HZ = 1350.0;

// A pulse centre at sample + fraction, 0 ≤ fraction < 1.
struct LocatedPulse {
    std::uint64_t sample = 0;
    double fraction = 0.0;

    friend bool operator==(const LocatedPulse&, const LocatedPulse&) = default;
};

// Searches about 1.5 pulse lengths either side of near − sync_lag (samples) and returns the
// absolute position of the pulse centre, or none (zero pulse length, a window too short or
// unstaged, no stretch below 1,350 Hz). The staging is only read.
std::optional<LocatedPulse> locate_sync_pulse(const SampleStaging& staging, std::uint64_t pulse_length_ps,
                                              std::uint64_t near, std::uint32_t sample_rate,
                                              std::uint64_t sync_lag_ps);

// near − sync_lag (samples), rounded down and stopping at 0: the pulse centre assumed when
// locate_sync_pulse finds none.
std::uint64_t lag_compensated(std::uint64_t near, std::uint32_t sample_rate, std::uint64_t sync_lag_ps);

}  // namespace tessaron::rx
