// Test support: stagings with sync pulses placed by hand — picture tone everywhere, 1,200 Hz and a
// full sync strength (trailing by a chosen lag) over each pulse.
#pragma once

#include <cstdint>
#include <vector>

#include "sstv_rx/decoder/input/sample_staging.hpp"

namespace tessaron::rx::testing {

struct PulseStaging {
    std::vector<float> frequency;
    std::vector<float> sync;

    PulseStaging(std::size_t samples, float picture_hz = 1900.0f)
        : frequency(samples, picture_hz), sync(samples, 0.0f) {}

    // A pulse of `length` samples centred on `centre` (its first sample centre − length ÷ 2), whose
    // sync strength trails by `lag` samples.
    PulseStaging& pulse(std::size_t centre, std::size_t length, std::size_t lag = 0, float strength = 1.0f) {
        const std::size_t first = centre - length / 2;
        for (std::size_t k = first; k < first + length && k < frequency.size(); ++k) {
            frequency[k] = 1200.0f;
        }
        for (std::size_t k = first + lag; k < first + lag + length && k < sync.size(); ++k) {
            sync[k] = strength;
        }
        return *this;
    }

    SampleStaging stage(std::uint64_t base, std::size_t count) const {
        SampleStaging staging(base, count);
        staging.append(frequency, sync, count);
        return staging;
    }
    SampleStaging stage(std::uint64_t base) const { return stage(base, frequency.size()); }
};

}  // namespace tessaron::rx::testing
