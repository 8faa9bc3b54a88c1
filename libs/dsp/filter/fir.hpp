// A finite-impulse-response filter over a double-precision sample stream.
// The taps come from a design function (fir_design.hpp) or anywhere else; the filter only runs them.
#pragma once

#include <cstddef>
#include <expected>
#include <vector>

#include "dsp/filter_error.hpp"

namespace tessaron::dsp {

class FirFilter {
  public:
    // Takes the taps as given. No taps gives CoefficientCountMismatch; an infinite or NaN tap gives
    // NonFiniteCoefficients. Allocates the history here and never again.
    static std::expected<FirFilter, FilterError> create(std::vector<double> coefficients);

    // One output per input: the sum over j of taps[j] * x(t - j). Allocates nothing.
    double process(double x);

    // The input `lag` samples before the latest one given to process (0 is the latest; 0 before
    // any input), so a caller can delay a signal in step with the filter without a second line.
    // `lag` below the tap count; a larger one is a programming error (InvariantViolation).
    double delayed(std::size_t lag) const;

    const std::vector<double>& coefficients() const { return m_coefficients; }

  private:
    explicit FirFilter(std::vector<double> coefficients);

    std::vector<double> m_coefficients;
    std::vector<double> m_reversed;
    // Every sample is written twice, n apart, so the last n samples always form one contiguous run.
    std::vector<double> m_history;
    std::size_t m_position = 0;
};

}  // namespace tessaron::dsp
