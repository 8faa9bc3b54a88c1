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
    std::optional<double> step(double y);

  private:
    std::optional<double> m_previous_sample;
    std::optional<double> m_last_crossing;  // in samples
    double m_rate;
    std::uint64_t m_count = 0;
};

}  // namespace tessaron::rx
