#include "sstv_rx/sync/zero_crossing.hpp"

namespace tessaron::rx {

std::optional<double> ZeroCrossingEstimator::step(double y) {
    std::optional<double> frequency;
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

}  // namespace tessaron::rx
