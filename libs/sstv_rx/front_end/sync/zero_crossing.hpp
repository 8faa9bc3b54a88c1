// A sample-by-sample frequency estimate from the spacing of zero crossings of the band-passed
// signal. The AFC uses it to measure the sync tone, independent of the tone detectors it retunes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tessaron::rx {

class ZeroCrossingEstimator {
  public:
    // rate in Hz, above 0.
    explicit ZeroCrossingEstimator(double rate) : m_rate(rate) {}

    // The frequency in Hz when this sample completes a crossing at least one sample after the
    // previous one (half a period between them), else none.
    std::optional<double> step(double y) {
        const double hz = reading(y);
        return hz != 0.0 ? std::optional(hz) : std::nullopt;
    }

    // step for every sample of y: hz[k] (as long as y) is sample k's frequency, 0 where it
    // completes no crossing (a frequency is never 0). Allocates nothing.
    void process_block(std::span<const double> y, std::span<double> hz);

  private:
    // step's frequency, 0 for none.
    double reading(double y);

    std::optional<double> m_previous_sample;
    std::optional<double> m_last_crossing;  // in samples
    double m_rate;
    std::uint64_t m_count = 0;
};

}  // namespace tessaron::rx
