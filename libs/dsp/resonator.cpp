/*
 * Runs a two-pole recursive filter that rings at the tuned frequency and returns the magnitude of
 * each output. create leaves all checking to retune, which derives the coefficients that process
 * then applies to its last two outputs.
 */
#include "dsp/resonator.hpp"

#include <cmath>
#include <limits>
#include <numbers>

namespace tessaron::dsp {

std::expected<Resonator, FilterError> Resonator::create(double sample_rate, double frequency,
                                                        double bandwidth) {
    Resonator resonator(sample_rate, bandwidth);
    if (auto tuned = resonator.retune(frequency); !tuned) {
        return std::unexpected(tuned.error());
    }
    return resonator;
}

std::expected<void, FilterError> Resonator::retune(double frequency) {
    if (!std::isfinite(m_sample_rate) || m_sample_rate <= 0.0) {
        return std::unexpected(FilterError::InvalidRate);
    }
    if (!std::isfinite(frequency) || frequency <= 0.0 || frequency >= m_sample_rate / 2.0) {
        return std::unexpected(FilterError::InvalidFrequency);
    }
    if (!std::isfinite(m_bandwidth) || m_bandwidth < 0.0) {
        return std::unexpected(FilterError::InvalidBandwidth);
    }
    constexpr double pi = std::numbers::pi;
    const double omega = 2.0 * pi * frequency / m_sample_rate;
    // Nothing is written until every check has passed, so a refused retune keeps the old tuning.
    // The stored outputs stay, so the ringing carries on.
    m_frequency = frequency;
    m_a1 = 2.0 * std::exp(-pi * m_bandwidth / m_sample_rate) * std::cos(omega);
    m_a2 = -std::exp(-2.0 * pi * m_bandwidth / m_sample_rate);
    // With zero bandwidth the second formula would give a gain of 0 and mute the input.
    m_gain = m_bandwidth == 0.0 ? std::sin(omega) : m_bandwidth * std::sin(omega) / (m_sample_rate / 6.0);
    return {};
}

double Resonator::process(double u) {
    double s = (m_gain * u + m_a1 * m_s1) + m_a2 * m_s2;
    // Flushes subnormal values, which many processors handle slowly, as the ringing decays.
    if (std::fabs(s) < std::numeric_limits<double>::min()) {
        s = 0.0;
    }
    m_s2 = m_s1;
    m_s1 = s;
    return std::fabs(s);
}

}  // namespace tessaron::dsp
