#include "sstv_rx/front_end/demodulator/discriminator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/invariant.hpp"
#include "dsp/angle.hpp"
#include "dsp/filter/iir_design.hpp"

namespace tessaron::rx {
namespace {

constexpr double HILBERT_EDGE_HZ = 100.0;
// The least squared magnitude of a smoothed phase advance whose angle is read (a signal power of
// 1e-8); below it the input has faded into silence.
constexpr double MIN_ADVANCE_SQUARED = 1e-16 * 1e-16;

}  // namespace

std::size_t hilbert_tap_count(double rate) {
    return rate < 16000.0 ? 13 : rate < 40000.0 ? 25 : 49;
}

std::size_t phase_lag(double rate) {
    return rate < 16000.0 ? 1 : rate < 40000.0 ? 2 : 4;
}

std::expected<std::vector<double>, dsp::FilterError> design_hilbert(double rate) {
    const double low = HILBERT_EDGE_HZ;
    const double high = rate / 2.0 - HILBERT_EDGE_HZ;
    if (!(rate / 2.0 > HILBERT_EDGE_HZ) || !(high > HILBERT_EDGE_HZ)) {
        return std::unexpected(dsp::FilterError::InvalidFrequency);
    }
    constexpr double pi = std::numbers::pi;
    const std::size_t taps = hilbert_tap_count(rate);
    const double span = static_cast<double>(taps - 1);
    std::vector<double> coefficients(taps, 0.0);
    for (std::size_t m = 0; m < taps; ++m) {
        const double x = static_cast<double>(m) - span / 2.0;
        // high = rate ÷ 2 − low, so at an even x the two cosines are equal: the tap is zero, and
        // is kept exactly zero rather than a rounding residue, so that the filter skips it.
        if (std::fmod(x, 2.0) == 0.0) {
            continue;
        }
        const double window = 0.54 - 0.46 * std::cos(2.0 * pi * static_cast<double>(m) / span);
        coefficients[m] =
            window * (std::cos(2.0 * pi * low * x / rate) - std::cos(2.0 * pi * high * x / rate)) / (pi * x);
    }
    return coefficients;
}

std::expected<PhaseDiscriminator, dsp::FilterError> PhaseDiscriminator::create(double rate) {
    auto taps = design_hilbert(rate);
    if (!taps) {
        return std::unexpected(taps.error());
    }
    auto hilbert = dsp::FirFilter::create(std::move(*taps));
    if (!hilbert) {
        return std::unexpected(hilbert.error());
    }
    auto lowpass = dsp::design_iir_lowpass({.kind = dsp::IirKind::Butterworth,
                                            .ripple_db = 0.0,
                                            .order = 3,
                                            .sample_rate = rate,
                                            .cutoff_hz = std::min(0.45 * rate, 1800.0)});
    if (!lowpass) {
        return std::unexpected(lowpass.error());
    }
    return PhaseDiscriminator(std::move(*hilbert), *lowpass, phase_lag(rate), rate);
}

PhaseDiscriminator::PhaseDiscriminator(dsp::FirFilter hilbert, const dsp::IirFilter& lowpass, std::size_t lag,
                                       double rate)
    : m_hilbert(std::move(hilbert)),
      m_lowpass(lowpass.sections().size()),
      m_in_phase_before(in_phase_delay()),
      m_lag(lag),
      m_hz_per_radian(rate / (2.0 * std::numbers::pi * static_cast<double>(lag))) {
    for (std::size_t k = 0; k < m_lowpass.size(); ++k) {
        m_lowpass[k].coefficients = lowpass.sections()[k];
    }
}

dsp::Pair PhaseDiscriminator::lowpass(dsp::Pair advance) {
    const dsp::Pair smallest = dsp::broadcast(std::numeric_limits<double>::min());
    dsp::Pair value = advance;
    for (PairedSection& section : m_lowpass) {
        const dsp::BiquadSection& s = section.coefficients;
        const dsp::Pair y = dsp::broadcast(s.b0) * value + section.z1;
        const dsp::Pair z1 = dsp::broadcast(s.b1) * value - dsp::broadcast(s.a1) * y + section.z2;
        const dsp::Pair z2 = dsp::broadcast(s.b2) * value - dsp::broadcast(s.a2) * y;
        // As the scalar filter does, a state below the smallest normal double is flushed to 0.
        section.z1 = dsp::zero_where(dsp::abs(z1) < smallest, z1);
        section.z2 = dsp::zero_where(dsp::abs(z2) < smallest, z2);
        value = y;
    }
    return value;
}

double PhaseDiscriminator::process(double y) {
    double hz = 0.0;
    process_block(std::span(&y, 1), std::span(&hz, 1));
    return hz;
}

void PhaseDiscriminator::process_block(std::span<const double> band_passed, std::span<double> hz) {
    base::check_invariant(hz.size() == band_passed.size(), "one frequency per input");
    const std::size_t delay = in_phase_delay();
    const std::size_t early = std::min(delay, band_passed.size());
    // The Hilbert filter's own history is the matching delay for the in-phase path: output t pairs
    // with input t − delay, and the first ones reach back before the block.
    for (std::size_t t = 0; t < early; ++t) {
        m_in_phase_before[t] = m_hilbert.delayed(delay - 1 - t);
    }
    for (std::size_t t = early; t < delay; ++t) {
        m_in_phase_before[t] = 0.0;
    }
    // The quadrature goes to hz and is replaced there by the frequency.
    m_hilbert.process_block(band_passed, hz);
    for (std::size_t t = 0; t < early; ++t) {
        hz[t] = demodulate(m_in_phase_before[t], hz[t]);
    }
    for (std::size_t t = early; t < band_passed.size(); ++t) {
        hz[t] = demodulate(band_passed[t - delay], hz[t]);
    }
}

double PhaseDiscriminator::demodulate(double i, double q) {
    const PhasePair before = m_ring[m_next];
    const bool full = m_filled == m_lag;
    m_ring[m_next] = {i, q};
    m_next = m_next + 1 == m_lag ? 0 : m_next + 1;
    m_filled = std::min(m_filled + 1, m_lag);
    if (!full) {
        return m_held_hz;
    }
    const dsp::Pair advance = lowpass(
        dsp::Pair{i * before.in_phase + q * before.quadrature, q * before.in_phase - i * before.quadrature});
    const double real = advance[0];
    const double imaginary = advance[1];
    if (real * real + imaginary * imaginary > MIN_ADVANCE_SQUARED) {
        m_held_hz = std::clamp(dsp::absolute_angle(imaginary, real) * m_hz_per_radian, 0.0, MAX_HZ);
    }
    return m_held_hz;
}

}  // namespace tessaron::rx
