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

namespace {

// Advances `phase` by `step` and keeps it in [0, 1). Only a phase that left the interval needs the
// floor; for one inside it the floor is 0 and the subtraction would change nothing.
double advance_phase(double phase, double step) {
    phase += step;
    if (phase >= 1.0 || phase < 0.0) {
        phase -= std::floor(phase);
        // A tiny negative phase wraps to exactly 1.0 in double precision.
        if (phase >= 1.0) {
            phase = 0.0;
        }
    }
    return phase;
}

float read_table(const std::array<double, SINE_TABLE_SIZE>& table, double phase) {
    const double position = phase * static_cast<double>(SINE_TABLE_SIZE);
    // The position is never negative, so truncation is the floor (and needs no libm call). Clamped
    // so that no rounding can ever read past the table.
    const std::size_t i = std::min(base::saturating_truncate<std::size_t>(position), SINE_TABLE_SIZE - 1);
    const std::size_t j = i + 1 == SINE_TABLE_SIZE ? 0 : i + 1;
    const double y = (table[j] - table[i]) * (position - static_cast<double>(i)) + table[i];
    return static_cast<float>(y);
}

}  // namespace

float Oscillator::next_sample() {
    m_phase = advance_phase(m_phase, m_step);
    return read_table(*m_table, m_phase);
}

void Oscillator::next_samples(std::span<float> out) {
    const SineTable& table = *m_table;
    double phase = m_phase;
    for (float& sample : out) {
        phase = advance_phase(phase, m_step);
        sample = read_table(table, phase);
    }
    m_phase = phase;
}

}  // namespace tessaron::dsp
