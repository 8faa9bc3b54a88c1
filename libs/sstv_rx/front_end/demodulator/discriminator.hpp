// The frequency demodulator of the receive front end: a Hilbert filter gives the quadrature of the
// band-passed signal, and the phase advance over k samples, as the complex product of a sample
// with the one k before, smoothed by a third-order low-pass, gives the frequency. Smoothing the
// product rather than its angle weighs each moment by the signal's power, so in noise the faded
// moments where the phase slips (FM clicks) count little. Without a usable product the last
// frequency is held. The Hilbert filter runs in float, as the band-pass before it does.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "dsp/filter/fir.hpp"
#include "dsp/filter/iir.hpp"
#include "dsp/filter_error.hpp"
#include "dsp/pair.hpp"

namespace tessaron::rx {

// 25, 49 or 97 taps below 16,000 Hz, below 40,000 Hz and from 40,000 Hz on.
std::size_t hilbert_tap_count(double rate);
// The deep-noise reading's shorter Hilbert filter: 13, 25 or 49 taps by the same thresholds.
std::size_t deep_hilbert_tap_count(double rate);
// The phase lag k in samples: 1, 2 or 4 by the same thresholds.
std::size_t phase_lag(double rate);
// The long lag of deep noise: rate ÷ 1,600 rounded, at least 2 (30 at 48,000 Hz, 14 at 22,050 Hz).
std::size_t deep_phase_lag(double rate);
// A Hamming-windowed Hilbert transformer of hilbert_tap_count(rate) taps limited to 100 Hz …
// rate ÷ 2 − 100 Hz; every tap at an even distance from the centre is exactly 0.
// InvalidFrequency when rate ÷ 2 leaves no such band (never from 6,000 Hz on).
[[nodiscard]] std::expected<std::vector<double>, dsp::FilterError> design_hilbert(double rate);
// The same over `taps` taps, centred in `length` (both odd, taps ≤ length) with zeros about it: the
// delay of a longer filter.
[[nodiscard]] std::expected<std::vector<double>, dsp::FilterError> design_hilbert(double rate,
                                                                                  std::size_t taps,
                                                                                  std::size_t length);

// The variance in Hz² of the frequency the discriminator reads from a steady `tone_hz` tone at
// `rate` Hz: its own ripple, at twice the tone, from the Hilbert filter's unevenness (some 2 Hz²
// on the sync tone from 11,025 Hz up, 0.3 Hz² at 8,000 Hz). 0 where no discriminator can be built
// at `rate`.
double tone_ripple_variance_hz2(double rate, double tone_hz);

class PhaseDiscriminator {
  public:
    static constexpr double INITIAL_HZ = 1900.0;
    static constexpr double MAX_HZ = 3000.0;

    [[nodiscard]] static std::expected<PhaseDiscriminator, dsp::FilterError> create(double rate);

    // One band-passed sample in, the frequency in Hz of the low-passed phase advance out.
    // Allocates nothing.
    double process(double y);

    // process for every sample of band_passed, the frequencies to hz (as long, apart from
    // band_passed), to the bit as one sample at a time. Allocates nothing.
    void process_block(std::span<const double> band_passed, std::span<double> hz);

    std::size_t hilbert_taps() const { return m_hilbert.coefficients().size(); }
    // How many samples later the frequency comes through the Hilbert filter than through the deep
    // reading's shorter one alone.
    std::size_t long_filter_delay() const {
        return (hilbert_tap_count(m_rate) - deep_hilbert_tap_count(m_rate)) / 2;
    }
    std::size_t lag() const { return m_lag; }

    // In deep noise the phase advance is read over the long lag deep_lag() instead: over it the
    // noise of the narrow band has lost its correlation, so its product averages to nothing
    // rather than pulling every frequency toward the band's centre. The angle then repeats every
    // rate ÷ deep_lag() Hz (some 1,600 Hz) and is read about the narrow band's centre, and the
    // frequency comes some (deep_lag() − lag()) ÷ 2 samples later. The long-lag advance is smoothed
    // only while it is read; switching to it starts it afresh, the frequency held until its ring
    // has filled.
    void set_deep(bool deep);
    bool deep() const { return m_deep; }
    std::size_t deep_lag() const { return m_deep_ring.size(); }
    // How often the long-lag angle repeats, rate ÷ deep_lag() Hz.
    double deep_repeat_hz() const { return 2.0 * std::numbers::pi * m_deep_hz_per_radian; }

  private:
    struct PhasePair {
        double in_phase = 0.0;
        double quadrature = 0.0;
    };

    PhaseDiscriminator(dsp::FloatFirFilter hilbert, dsp::FloatFirFilter deep_hilbert,
                       const dsp::IirFilter& lowpass, std::size_t lag, double rate);

    // How far the in-phase path trails the latest input: the Hilbert filter's centre tap.
    std::size_t in_phase_delay() const { return (m_hilbert.coefficients().size() - 1) / 2; }
    // The frequencies of one stretch of band-passed samples, at most STRETCH, to hz.
    void demodulate_stretch(std::span<const double> band_passed, std::span<double> hz);

    // The low-pass's sections, each with the state of the real (lane 0) and the imaginary part
    // (lane 1) of the phase advance, run side by side.
    struct PairedSection {
        dsp::BiquadSection coefficients;
        dsp::Pair z1{};
        dsp::Pair z2{};
    };
    // A third-order low-pass: a second-order section and a first-order one.
    static constexpr std::size_t LOWPASS_SECTIONS = 2;
    using Lowpass = std::array<PairedSection, LOWPASS_SECTIONS>;
    // The frequencies of one stretch's smoothed advances to hz, the size of each angle in Hz mapped
    // by to_hz(size_hz, imaginary part) and clamped to 0 … MAX_HZ.
    template <typename ToHz>
    void read_angles(std::span<const double> real_parts, std::span<const double> imaginary_parts,
                     double hz_per_radian, std::span<double> hz, ToHz to_hz);
    // The phase advances over ring.size() samples of the stretch, smoothed by `lowpass`, to real
    // and imaginary; the ring keeps the last samples of the stretch before, `filled` and `next` its
    // place across stretches.
    void smooth_advances(std::span<const double> in_phase, std::span<const double> quadrature,
                         std::span<PhasePair> ring, std::size_t& filled, std::size_t& next, Lowpass& lowpass,
                         std::span<double> real, std::span<double> imaginary) const;
    // Samples whose phase advances are smoothed before their angles are read, a vector at a time.
    static constexpr std::size_t STRETCH = 256;

    dsp::FloatFirFilter m_hilbert;
    Lowpass m_lowpass;
    // The stretch's in-phase samples, each paired with the quadrature of the same moment.
    std::vector<double> m_in_phase = std::vector<double>(STRETCH);
    // The stretch's samples as the Hilbert filter takes them.
    std::vector<float> m_quadrature = std::vector<float>(STRETCH);
    // The smoothed phase advances of one stretch: real and imaginary parts.
    std::vector<double> m_real = std::vector<double>(STRETCH);
    std::vector<double> m_imaginary = std::vector<double>(STRETCH);
    std::array<PhasePair, 4> m_ring{};
    std::size_t m_filled = 0;
    std::size_t m_next = 0;
    std::size_t m_lag;
    double m_hz_per_radian;
    // The long lag reads a shorter Hilbert filter's quadrature, delayed as the other's: deep-noise
    // pictures read through the longer one came out some 2 dB worse, and what its sharpness keeps
    // is lost in that noise anyway. Between deep readings it only remembers its input.
    dsp::FloatFirFilter m_deep_hilbert;
    std::vector<float> m_deep_quadrature = std::vector<float>(STRETCH);
    std::vector<double> m_deep_quadrature_wide = std::vector<double>(STRETCH);
    Lowpass m_deep_lowpass;
    std::vector<double> m_deep_real = std::vector<double>(STRETCH);
    std::vector<double> m_deep_imaginary = std::vector<double>(STRETCH);
    std::vector<PhasePair> m_deep_ring;
    std::size_t m_deep_filled = 0;
    std::size_t m_deep_next = 0;
    double m_deep_hz_per_radian;
    double m_rate;
    bool m_deep = false;
    double m_held_hz = INITIAL_HZ;
};

}  // namespace tessaron::rx
