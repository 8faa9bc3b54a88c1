// Where the line groups of a picture lie in the sample stream, what one measured sync pulse looks
// like, and the parameters of a clock search from scratch.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sstv/image/mode.hpp"
#include "sstv_rx/front_end/demodulator/tone_detector.hpp"

namespace tessaron::rx {

// A time t (ps from the start of group 0) lies at sample position start + t × rate ÷ 10^12.
struct LineClock {
    double start = 0.0;  // fractional sample position where group 0 begins
    double rate = 0.0;   // effective samples per second; differs from the nominal rate under slant

    friend bool operator==(const LineClock&, const LineClock&) = default;
};

// Over one pulse length where the clock expects the pulse, and a quarter and half a pulse either
// side: the share of the demodulated frequencies below 1,350 Hz, above the search window's share.
// No picture tone lies below 1,500 Hz, so noise alone leaves it near 0 and pulses raise it even
// over black, where the detectors' sync strength rises everywhere.
using SiteContrasts = std::array<float, 5>;

// One measured sync pulse.
struct SyncObservation {
    std::uint64_t group = 0;         // groups, not lines, for two-line modes
    std::uint64_t peak_sample = 0;   // strongest sync sample of the search window
    std::uint64_t pulse_sample = 0;  // pulse centre
    float confidence = 0.0f;         // 0 … 1
    float contrast = 0.0f;           // strongest sync sample above the window's mean
    // Whether pulses are there at all when noise hides each one's shape, with the clock drifted
    // off them a little.
    SiteContrasts site_contrasts{};
    // The pulse centre measured to a fraction of a sample, less pulse_sample.
    double pulse_fraction = 0.0;

    // pulse_sample + pulse_fraction.
    double pulse_position() const { return static_cast<double>(pulse_sample) + pulse_fraction; }

    friend bool operator==(const SyncObservation&, const SyncObservation&) = default;
};

struct ClockSearchLimits {
    std::optional<std::uint64_t> scan_limit;  // scan only the first this many staged samples
    std::uint64_t max_intervals = 0;          // a chain holds at most max_intervals + 1 pulses
    bool fixed_rate = false;                  // keep the nominal rate instead of fitting one
};

// The lag every sync search of a decoder for `mode` compensates: DETECTOR_SYNC_LAG_PS for the modes
// of the receive list, none for the others.
constexpr std::uint64_t sync_lag_ps(sstv::SstvMode mode) {
    return sstv::mode_spec(mode).rx_hidden ? 0 : DETECTOR_SYNC_LAG_PS;
}

// ps × rate ÷ 10^12 in double precision: a duration in (fractional) samples.
constexpr double samples_in(std::uint64_t ps, double rate) {
    return static_cast<double>(ps) * rate / 1e12;
}

}  // namespace tessaron::rx
