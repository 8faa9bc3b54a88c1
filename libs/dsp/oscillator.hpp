// The transmit side's sine source: a 4,096-entry table read with linear interpolation, whose
// frequency changes from tone to tone without a phase jump. Owned by one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <span>

#include "dsp/filter_error.hpp"

namespace tessaron::dsp {

inline constexpr std::size_t SINE_TABLE_SIZE = 4096;

class Oscillator {
  public:
    // sample_rate in Hz, at least 2 and finite, else InvalidRate; frequency in Hz, in [0, rate/2),
    // else InvalidFrequency. Frequency 0 yields silence.
    [[nodiscard]] static std::expected<Oscillator, FilterError> create(double sample_rate, double frequency);

    // Keeps the phase, so the waveform continues without a jump. The caller checks `frequency`
    // against the Nyquist limit first.
    void set_frequency(double frequency);

    // Advances the phase by one step, then reads the table there: the first sample after creation
    // is taken at phase = step. Full scale; the caller applies the level. Allocates nothing.
    float next_sample();

    // next_sample for every element of `out`, in order: the same samples, one call per block.
    void next_samples(std::span<float> out);

    double sample_rate() const { return m_sample_rate; }
    double frequency() const { return m_frequency; }
    // Cycles, always in [0, 1).
    double phase() const { return m_phase; }

  private:
    // The sine at each entry and the first again after the last, so that the interpolation reads
    // two neighbours without wrapping.
    using SineTable = std::array<double, SINE_TABLE_SIZE + 1>;

    Oscillator(const SineTable& table, double sample_rate, double frequency);

    // One table for the whole process: it never changes, and a copy per oscillator would make
    // every Oscillator 32 KB.
    static const SineTable& sine_table();

    const SineTable* m_table;
    double m_sample_rate;
    double m_frequency;
    double m_step;
    double m_phase = 0.0;
};

}  // namespace tessaron::dsp
