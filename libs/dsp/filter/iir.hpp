// A cascade of second-order (biquad) sections run in transposed direct form II.
// The sections come from a design function (iir_design.hpp); the filter only holds their state.
#pragma once

#include <expected>
#include <vector>

#include "dsp/filter_error.hpp"

namespace tessaron::dsp {

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2); a first-order section has b2 = a2 = 0.
struct BiquadSection {
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    friend bool operator==(const BiquadSection&, const BiquadSection&) = default;
};

class IirFilter {
  public:
    // No section gives CoefficientCountMismatch; an infinite or NaN coefficient gives
    // NonFiniteCoefficients. The state of every section starts at 0.
    [[nodiscard]] static std::expected<IirFilter, FilterError> create(std::vector<BiquadSection> sections);

    // Runs x through every section in cascade order. Allocates nothing; a state that falls below the
    // smallest normal double is flushed to 0 so subnormals never enter the recursion.
    double process(double x);

    const std::vector<BiquadSection>& sections() const { return m_sections; }

  private:
    struct SectionState {
        double z1 = 0.0;
        double z2 = 0.0;
    };

    explicit IirFilter(std::vector<BiquadSection> sections);

    std::vector<BiquadSection> m_sections;
    std::vector<SectionState> m_states;
};

}  // namespace tessaron::dsp
