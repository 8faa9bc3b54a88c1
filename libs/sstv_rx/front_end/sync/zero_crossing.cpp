#include "sstv_rx/front_end/sync/zero_crossing.hpp"

#include "base/invariant.hpp"

namespace tessaron::rx {

double ZeroCrossingEstimator::reading(double y) {
    double frequency = 0.0;
    if (m_previous_sample) {
        const double p = *m_previous_sample;
        if ((p < 0.0 && y >= 0.0) || (y < 0.0 && p >= 0.0)) {
            // Linear interpolation between the previous sample (index n − 1) and this one (n).
            const double t = static_cast<double>(m_count) - y / (y - p);
            if (m_last_crossing && t - *m_last_crossing >= 1.0) {
                frequency = 0.5 * m_rate / (t - *m_last_crossing);
            }
            m_last_crossing = t;
        }
    }
    m_previous_sample = y;
    ++m_count;
    return frequency;
}

void ZeroCrossingEstimator::process_block(std::span<const double> y, std::span<double> hz) {
    base::check_invariant(hz.size() == y.size(), "one reading per sample");
    // On a copy, as the stores to hz could alias the members and would reload them each sample.
    ZeroCrossingEstimator estimator = *this;
    for (std::size_t k = 0; k < y.size(); ++k) {
        hz[k] = estimator.reading(y[k]);
    }
    *this = estimator;
}

}  // namespace tessaron::rx
