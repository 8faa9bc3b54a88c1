// A finite-impulse-response filter over a sample stream of doubles, or of floats where a long
// filter runs on every sample and a float's 24 bits are ample: twice the products per vector.
// The taps come from a design function (fir_design.hpp) or anywhere else; the filter only runs them.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "dsp/filter_error.hpp"

namespace tessaron::dsp {

// Sample is double or float; the filter runs its taps rounded to Sample and sums in Sample.
template <typename Sample>
class BasicFirFilter {
  public:
    // Takes the taps as given. No taps gives CoefficientCountMismatch; an infinite or NaN tap gives
    // NonFiniteCoefficients. Allocates the history here and never again.
    [[nodiscard]] static std::expected<BasicFirFilter, FilterError> create(std::vector<double> coefficients);

    // One output per input: the sum over j of taps[j] * x(t - j). Allocates nothing.
    Sample process(Sample x);

    // process for every sample of `input` in turn, written to `output` (the same length; it may be
    // `input` itself). The same values as sample by sample, several outputs computed side by side.
    // Taps of which every other one is zero (a Hilbert transformer's) run only the others.
    // A length mismatch is a programming error (InvariantViolation). Allocates nothing.
    void process_block(std::span<const Sample> input, std::span<Sample> output);

    // Takes `input` into the history as process_block does, without computing outputs: a filter
    // whose outputs are wanted only at times starts from the right history. Allocates nothing.
    void remember(std::span<const Sample> input);

    // The input `lag` samples before the latest one given to process (0 is the latest; 0 before
    // any input), so a caller can delay a signal in step with the filter without a second line.
    // `lag` below the tap count; a larger one is a programming error (InvariantViolation).
    Sample delayed(std::size_t lag) const;

    const std::vector<double>& coefficients() const { return m_coefficients; }

  private:
    explicit BasicFirFilter(std::vector<double> coefficients);

    // Moves the last n inputs to the front of the line once it is full.
    void make_room();
    // Makes room and copies as much of `input` as fits after m_end, without moving m_end; the
    // count copied.
    std::size_t copy_run(std::span<const Sample> input);

    std::vector<double> m_coefficients;
    std::vector<Sample> m_reversed;
    // When every other reversed tap is zero: the others, from index m_alternate_first on in
    // steps of two; empty otherwise.
    std::vector<Sample> m_alternate;
    std::size_t m_alternate_first = 0;
    // The inputs oldest first; the n before m_end are the window of the latest output, and
    // the space after m_end takes new inputs until the line is full and the window moves back.
    std::vector<Sample> m_line;
    std::size_t m_end;
};

using FirFilter = BasicFirFilter<double>;
using FloatFirFilter = BasicFirFilter<float>;

extern template class BasicFirFilter<double>;
extern template class BasicFirFilter<float>;

}  // namespace tessaron::dsp
