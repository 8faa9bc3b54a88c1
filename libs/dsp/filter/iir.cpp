/*
 * Checks the coefficients of a biquad cascade and runs it one sample at a time. Each section's
 * output is the next one's input, and its two state values carry over to the next call.
 */
#include "dsp/filter/iir.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tessaron::dsp {
namespace {

bool is_finite(const BiquadSection& section) {
    return std::isfinite(section.b0) && std::isfinite(section.b1) && std::isfinite(section.b2) &&
           std::isfinite(section.a1) && std::isfinite(section.a2);
}

double flush_subnormal(double value) {
    return std::fabs(value) < std::numeric_limits<double>::min() ? 0.0 : value;
}

}  // namespace

std::expected<IirFilter, FilterError> IirFilter::create(std::vector<BiquadSection> sections) {
    if (!std::ranges::all_of(sections, is_finite)) {
        return std::unexpected(FilterError::NonFiniteCoefficients);
    }
    if (sections.empty()) {
        return std::unexpected(FilterError::CoefficientCountMismatch);
    }
    return IirFilter(std::move(sections));
}

// The size is read from `m_sections`, since the parameter has been moved from; this relies on
// `m_sections` being declared first.
IirFilter::IirFilter(std::vector<BiquadSection> sections)
    : m_sections(std::move(sections)), m_states(m_sections.size()) {}

double IirFilter::process(double x) {
    double value = x;
    for (std::size_t k = 0; k < m_sections.size(); ++k) {
        const BiquadSection& s = m_sections[k];
        SectionState& state = m_states[k];
        const double y = s.b0 * value + state.z1;
        // `z1` must be updated before `z2`, as it needs the value `z2` had after the previous
        // sample.
        state.z1 = flush_subnormal(s.b1 * value - s.a1 * y + state.z2);
        state.z2 = flush_subnormal(s.b2 * value - s.a2 * y);
        value = y;
    }
    return value;
}

}  // namespace tessaron::dsp
