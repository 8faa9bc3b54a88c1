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
        entries[SINE_TABLE_SIZE] = entries[0];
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

// The table's linear interpolation at `phase` (cycles, in [0, 1)).
float interpolate(const double* table, double phase) {
    const double position = phase * static_cast<double>(SINE_TABLE_SIZE);
    // The position is never negative, so truncation is the floor (and needs no libm call); to a
    // 32-bit integer it is one instruction. Clamped so that no rounding can ever read past the table.
    const auto i = static_cast<std::size_t>(std::clamp(base::saturating_truncate<std::int32_t>(position), 0,
                                                       static_cast<std::int32_t>(SINE_TABLE_SIZE - 1)));
    return static_cast<float>((table[i + 1] - table[i]) * (position - static_cast<double>(i)) + table[i]);
}

}  // namespace

float Oscillator::next_sample() {
    float sample = 0.0f;
    next_samples(std::span(&sample, 1));
    return sample;
}

void Oscillator::next_samples(std::span<float> out) {
    const double* table = m_table->data();
    const double step = m_step;
    double phase = m_phase;
    for (float& sample : out) {
        phase = advance_phase(phase, step);
        sample = interpolate(table, phase);
    }
    m_phase = phase;
}

}  // namespace tessaron::dsp
