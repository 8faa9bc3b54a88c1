// The receive side's narrow-band tone detector: a two-pole recursive resonator centred on one
// frequency, whose output magnitude the tone detectors low-pass into an envelope.
#pragma once

#include <expected>

#include "dsp/filter_error.hpp"

namespace tessaron::dsp {

class Resonator {
  public:
    // sample_rate and frequency in Hz, bandwidth in Hz (0 allowed). Errors as for retune.
    [[nodiscard]] static std::expected<Resonator, FilterError> create(double sample_rate, double frequency,
                                                                      double bandwidth);

    // Moves the centre to `frequency`, keeping the recursion state. InvalidRate, InvalidFrequency
    // (outside (0, rate/2)) or InvalidBandwidth (negative or not finite); on error nothing changes.
    [[nodiscard]] std::expected<void, FilterError> retune(double frequency);

    // One input sample in, the magnitude of the resonator's output out. Allocates nothing.
    double process(double u);

    double sample_rate() const { return m_sample_rate; }
    double frequency() const { return m_frequency; }
    double bandwidth() const { return m_bandwidth; }
    double gain() const { return m_gain; }
    double a1() const { return m_a1; }
    double a2() const { return m_a2; }

  private:
    Resonator(double sample_rate, double bandwidth) : m_sample_rate(sample_rate), m_bandwidth(bandwidth) {}

    double m_sample_rate;
    double m_frequency = 0.0;
    double m_bandwidth;
    double m_gain = 0.0;
    double m_a1 = 0.0;
    double m_a2 = 0.0;
    double m_s1 = 0.0;
    double m_s2 = 0.0;
};

}  // namespace tessaron::dsp
