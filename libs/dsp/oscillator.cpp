#include "dsp/oscillator.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/saturating.hpp"

namespace tessaron::dsp {

const Oscillator::SineTable& Oscillator::sine_table() {
    static const SineTable table = [] {
        SineTable entries{};
        const double radians_per_entry = 2.0 * std::numbers::pi * std::ldexp(1.0, -12);
        for (std::size_t i = 0; i < SINE_TABLE_SIZE; ++i) {
            entries[i] = std::sin(static_cast<double>(i) * radians_per_entry);
        }
        return entries;
    }();
    return table;
}

std::expected<Oscillator, FilterError> Oscillator::create(double sample_rate, double frequency) {
    if (!std::isfinite(sample_rate) || sample_rate < 2.0) {
        return std::unexpected(FilterError::InvalidRate);
    }
    // -0 passes: it compares equal to 0.
    if (!std::isfinite(frequency) || frequency < 0.0 || frequency >= sample_rate / 2.0) {
        return std::unexpected(FilterError::InvalidFrequency);
    }
    return Oscillator(sine_table(), sample_rate, frequency);
}

Oscillator::Oscillator(const SineTable& table, double sample_rate, double frequency)
    : m_table(&table), m_sample_rate(sample_rate), m_frequency(frequency), m_step(frequency / sample_rate) {}

void Oscillator::set_frequency(double frequency) {
    m_frequency = frequency;
    m_step = frequency / m_sample_rate;
}

float Oscillator::next_sample() {
    m_phase += m_step;
    m_phase -= std::floor(m_phase);
    // A tiny negative phase wraps to exactly 1.0 in double precision; keep it in [0, 1).
    if (m_phase >= 1.0) {
        m_phase = 0.0;
    }
    const double position = m_phase * static_cast<double>(SINE_TABLE_SIZE);
    // Clamped so that no rounding can ever read past the table.
    const std::size_t i = std::min(base::saturating_floor<std::size_t>(position), SINE_TABLE_SIZE - 1);
    const std::size_t j = i + 1 == SINE_TABLE_SIZE ? 0 : i + 1;
    const SineTable& table = *m_table;
    const double y = (table[j] - table[i]) * (position - static_cast<double>(i)) + table[i];
    return static_cast<float>(y);
}

}  // namespace tessaron::dsp
