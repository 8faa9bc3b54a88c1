#include "dsp/filter/fir.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/invariant.hpp"

namespace tessaron::dsp {

std::expected<FirFilter, FilterError> FirFilter::create(std::vector<double> coefficients) {
    if (coefficients.empty()) {
        return std::unexpected(FilterError::CoefficientCountMismatch);
    }
    if (!std::ranges::all_of(coefficients, [](double tap) { return std::isfinite(tap); })) {
        return std::unexpected(FilterError::NonFiniteCoefficients);
    }
    return FirFilter(std::move(coefficients));
}

FirFilter::FirFilter(std::vector<double> coefficients)
    : m_coefficients(std::move(coefficients)),
      m_reversed(m_coefficients.rbegin(), m_coefficients.rend()),
      m_history(2 * m_coefficients.size(), 0.0) {}

double FirFilter::process(double x) {
    const std::size_t n = m_reversed.size();
    m_history[m_position] = x;
    m_history[m_position + n] = x;

    // Oldest sample first, x last, against the reversed taps. Four partial sums let the compiler
    // keep independent accumulators in flight.
    const double* window = m_history.data() + m_position + 1;
    const double* taps = m_reversed.data();
    double sum0 = 0.0;
    double sum1 = 0.0;
    double sum2 = 0.0;
    double sum3 = 0.0;
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        sum0 += taps[k] * window[k];
        sum1 += taps[k + 1] * window[k + 1];
        sum2 += taps[k + 2] * window[k + 2];
        sum3 += taps[k + 3] * window[k + 3];
    }
    for (; k < n; ++k) {
        sum0 += taps[k] * window[k];
    }

    m_position = m_position + 1 == n ? 0 : m_position + 1;
    return (sum0 + sum1) + (sum2 + sum3);
}

double FirFilter::delayed(std::size_t lag) const {
    const std::size_t n = m_reversed.size();
    base::check_invariant(lag < n, "delay within the filter history");
    // The last n inputs lie oldest first from m_position on, whether or not the write wrapped.
    return m_history[m_position + n - 1 - lag];
}

}  // namespace tessaron::dsp
