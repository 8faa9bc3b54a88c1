#include "sstv_rx/front_end/demodulator/discriminator.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/invariant.hpp"
#include "dsp/filter/iir_design.hpp"

namespace tessaron::rx {
namespace {

constexpr double HILBERT_EDGE_HZ = 100.0;
constexpr double MIN_PHASE_POWER = 1e-16;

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
        if (x == 0.0) {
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
    return PhaseDiscriminator(std::move(*hilbert), std::move(*lowpass), phase_lag(rate), rate);
}

PhaseDiscriminator::PhaseDiscriminator(dsp::FirFilter hilbert, dsp::IirFilter lowpass, std::size_t lag,
                                       double rate)
    : m_hilbert(std::move(hilbert)),
      m_lowpass(std::move(lowpass)),
      m_in_phase_before(in_phase_delay()),
      m_lag(lag),
      m_hz_per_radian(rate / (2.0 * std::numbers::pi * static_cast<double>(lag))) {}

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
    if (full && i * i + q * q > MIN_PHASE_POWER) {
        const double turn = std::atan2(q * before.in_phase - i * before.quadrature,
                                       i * before.in_phase + q * before.quadrature);
        m_held_hz = std::clamp(std::fabs(turn) * m_hz_per_radian, 0.0, MAX_HZ);
    }
    return m_lowpass.process(m_held_hz);
}

}  // namespace tessaron::rx
