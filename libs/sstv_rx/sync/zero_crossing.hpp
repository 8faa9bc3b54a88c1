// A sample-by-sample frequency estimate from the spacing of zero crossings of the band-passed
// signal. The AFC uses it to measure the sync tone, independent of the tone detectors it retunes.
#pragma once

#include <cstdint>
#include <optional>

namespace tessaron::rx {

class ZeroCrossingEstimator {
  public:
    explicit ZeroCrossingEstimator(double rate) : m_rate(rate) {}

    // The frequency in Hz when this sample completes a crossing at least one sample after the
    // previous one (half a period between them), else none.
    // Inline: it runs on every sample, and a call would pass the optional through memory.
    std::optional<double> step(double y) {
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

  private:
    std::optional<double> m_previous_sample;
    std::optional<double> m_last_crossing;  // in samples
    double m_rate;
    std::uint64_t m_count = 0;
};

}  // namespace tessaron::rx
