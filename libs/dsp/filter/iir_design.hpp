// Design of Butterworth and Chebyshev type I low-pass filters as cascades of biquad sections,
// by the bilinear transform with a prewarped cutoff.
#pragma once

#include <cstdint>
#include <expected>

#include "dsp/filter/iir.hpp"
#include "dsp/filter_error.hpp"

namespace tessaron::dsp {

enum class IirKind : std::uint8_t {
    Butterworth,
    ChebyshevI,
};

struct IirSpec {
    IirKind kind = IirKind::Butterworth;
    double ripple_db = 0.0;  // pass-band ripple, ChebyshevI only
    std::uint32_t order = 0;
    double sample_rate = 0.0;  // Hz
    double cutoff_hz = 0.0;
};

// ⌊order/2⌋ biquads, then one first-order section when the order is odd. Errors: InvalidOrder,
// InvalidRate, InvalidFrequency (cutoff outside (0, rate/2)), InvalidRipple (ChebyshevI only),
// NonFiniteCoefficients. A Butterworth design has DC gain 1; an even-order ChebyshevI design has
// its pass band peak at 0 dB and DC at the bottom of the ripple.
[[nodiscard]] std::expected<IirFilter, FilterError> design_iir_lowpass(const IirSpec& spec);

}  // namespace tessaron::dsp
