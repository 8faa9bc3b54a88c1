#include "sstv_rx/front_end/demodulator/discriminator.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/invariant.hpp"
#include "dsp/angle.hpp"
#include "dsp/filter/iir_design.hpp"

namespace tessaron::rx {
namespace {

constexpr double HILBERT_EDGE_HZ = 100.0;
// The narrow band's width: over a lag of rate ÷ this its noise is no longer correlated.
constexpr double DEEP_SPAN_HZ = 1600.0;
// The centre of the narrow band, about which a long-lag angle is read.
constexpr double DEEP_CENTRE_HZ = 1800.0;
// The least squared magnitude of a smoothed phase advance whose angle is read (a signal power of
// 1e-8); below it the input has faded into silence.
constexpr double MIN_ADVANCE_SQUARED = 1e-16 * 1e-16;
// Low-pass states below this are cleared at the end of a stretch: some 1e-14 of the least advance
// whose angle is read. A state decays as its slowest poles do, by no more than 61 decades over a
// stretch (at 7,000 Hz), so from there it never reaches the subnormals.
constexpr double TINY_STATE = 1e-30;

}  // namespace

std::size_t hilbert_tap_count(double rate) {
    return rate < 16000.0 ? 25 : rate < 40000.0 ? 49 : 97;
}

std::size_t deep_hilbert_tap_count(double rate) {
    return rate < 16000.0 ? 13 : rate < 40000.0 ? 25 : 49;
}

std::size_t phase_lag(double rate) {
    return rate < 16000.0 ? 1 : rate < 40000.0 ? 2 : 4;
}

std::size_t deep_phase_lag(double rate) {
    return std::max<std::size_t>(2, static_cast<std::size_t>(std::lround(rate / DEEP_SPAN_HZ)));
}

std::expected<std::vector<double>, dsp::FilterError> design_hilbert(double rate) {
    return design_hilbert(rate, hilbert_tap_count(rate), hilbert_tap_count(rate));
}

std::expected<std::vector<double>, dsp::FilterError> design_hilbert(double rate, std::size_t taps,
                                                                    std::size_t length) {
    base::check_invariant(taps % 2 == 1 && length % 2 == 1 && taps <= length,
                          "an odd Hilbert filter inside an odd length");
    const double low = HILBERT_EDGE_HZ;
    const double high = rate / 2.0 - HILBERT_EDGE_HZ;
    if (!(rate / 2.0 > HILBERT_EDGE_HZ) || !(high > HILBERT_EDGE_HZ)) {
        return std::unexpected(dsp::FilterError::InvalidFrequency);
    }
    constexpr double pi = std::numbers::pi;
    const double span = static_cast<double>(taps - 1);
    const std::size_t pad = (length - taps) / 2;
    std::vector<double> coefficients(length, 0.0);
    for (std::size_t m = 0; m < taps; ++m) {
        const double x = static_cast<double>(m) - span / 2.0;
        // high = rate ÷ 2 − low, so at an even x the two cosines are equal: the tap is zero, and
        // is kept exactly zero rather than a rounding residue, so that the filter skips it.
        if (std::fmod(x, 2.0) == 0.0) {
            continue;
        }
        const double window = 0.54 - 0.46 * std::cos(2.0 * pi * static_cast<double>(m) / span);
        coefficients[pad + m] =
            window * (std::cos(2.0 * pi * low * x / rate) - std::cos(2.0 * pi * high * x / rate)) / (pi * x);
    }
    return coefficients;
}

double tone_ripple_variance_hz2(double rate, double tone_hz) {
    auto discriminator = PhaseDiscriminator::create(rate);
    if (!discriminator) {
        return 0.0;
    }
    // 40 ms for the filters to settle, then 40 ms measured: a whole number of ripple periods or
    // near it at every rate.
    constexpr double SETTLE_SECONDS = 0.04;
    constexpr double MEASURED_SECONDS = 0.04;
    const auto settle = static_cast<std::size_t>(SETTLE_SECONDS * rate);
    const auto measured = static_cast<std::size_t>(MEASURED_SECONDS * rate);
    std::vector<double> samples(settle + measured);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        samples[n] = std::sin(2.0 * std::numbers::pi * tone_hz * static_cast<double>(n) / rate);
    }
    std::vector<double> hz(samples.size());
    discriminator->process_block(samples, hz);
    double sum = 0.0;
    double squares = 0.0;
    for (std::size_t n = settle; n < hz.size(); ++n) {
        sum += hz[n];
        squares += hz[n] * hz[n];
    }
    const auto count = static_cast<double>(measured);
    const double mean = sum / count;
    return std::max(squares / count - mean * mean, 0.0);
}

std::expected<PhaseDiscriminator, dsp::FilterError> PhaseDiscriminator::create(double rate) {
    auto taps = design_hilbert(rate);
    if (!taps) {
        return std::unexpected(taps.error());
    }
    auto hilbert = dsp::FloatFirFilter::create(std::move(*taps));
    if (!hilbert) {
        return std::unexpected(hilbert.error());
    }
    auto deep_taps = design_hilbert(rate, deep_hilbert_tap_count(rate), hilbert_tap_count(rate));
    if (!deep_taps) {
        return std::unexpected(deep_taps.error());
    }
    auto deep_hilbert = dsp::FloatFirFilter::create(std::move(*deep_taps));
    if (!deep_hilbert) {
        return std::unexpected(deep_hilbert.error());
    }
    // Up to 2,600 Hz: the finest detail of the fast modes passes. The Hilbert filter is long enough
    // that its ripple at twice the tone needs no lower cut-off.
    auto lowpass = dsp::design_iir_lowpass({.kind = dsp::IirKind::Butterworth,
                                            .ripple_db = 0.0,
                                            .order = 3,
                                            .sample_rate = rate,
                                            .cutoff_hz = std::min(0.45 * rate, 2600.0)});
    if (!lowpass) {
        return std::unexpected(lowpass.error());
    }
    return PhaseDiscriminator(std::move(*hilbert), std::move(*deep_hilbert), *lowpass, phase_lag(rate), rate);
}

PhaseDiscriminator::PhaseDiscriminator(dsp::FloatFirFilter hilbert, dsp::FloatFirFilter deep_hilbert,
                                       const dsp::IirFilter& lowpass, std::size_t lag, double rate)
    : m_hilbert(std::move(hilbert)),
      m_lag(lag),
      m_hz_per_radian(rate / (2.0 * std::numbers::pi * static_cast<double>(lag))),
      m_deep_hilbert(std::move(deep_hilbert)),
      m_deep_ring(deep_phase_lag(rate)),
      m_deep_hz_per_radian(rate / (2.0 * std::numbers::pi * static_cast<double>(m_deep_ring.size()))),
      m_rate(rate) {
    base::check_invariant(lowpass.sections().size() == LOWPASS_SECTIONS, "a third-order FM low-pass");
    for (std::size_t k = 0; k < LOWPASS_SECTIONS; ++k) {
        m_lowpass[k].coefficients = lowpass.sections()[k];
        m_deep_lowpass[k].coefficients = lowpass.sections()[k];
    }
}

void PhaseDiscriminator::set_deep(bool deep) {
    if (deep && !m_deep) {
        m_deep_filled = 0;
        m_deep_next = 0;
        for (PairedSection& section : m_deep_lowpass) {
            section.z1 = dsp::Pair{};
            section.z2 = dsp::Pair{};
        }
    }
    m_deep = deep;
}

double PhaseDiscriminator::process(double y) {
    double hz = 0.0;
    process_block(std::span(&y, 1), std::span(&hz, 1));
    return hz;
}

void PhaseDiscriminator::process_block(std::span<const double> band_passed, std::span<double> hz) {
    base::check_invariant(hz.size() == band_passed.size(), "one frequency per input");
    for (std::size_t from = 0; from < hz.size(); from += STRETCH) {
        const std::size_t count = std::min(STRETCH, hz.size() - from);
        demodulate_stretch(band_passed.subspan(from, count), hz.subspan(from, count));
    }
}

void PhaseDiscriminator::smooth_advances(std::span<const double> in_phase, std::span<const double> quadrature,
                                         std::span<PhasePair> ring, std::size_t& filled, std::size_t& next,
                                         Lowpass& lowpass, std::span<double> real,
                                         std::span<double> imaginary) const {
    using dsp::Pair;
    const std::size_t lag = ring.size();
    const std::size_t count = quadrature.size();
    // The recursions run on locals: stores to the outputs could alias the members and would
    // reload them.
    std::size_t ring_filled = filled;
    std::size_t ring_next = next;
    // The sections' coefficients broadcast and their states held in registers.
    constexpr std::size_t SECTIONS = LOWPASS_SECTIONS;
    // With y = b0·v + z1 put into the states' updates, each waits on one product and one sum of
    // its own, not on y first: z1' = (b1 − a1·b0)·v + z2 − a1·z1, z2' = (b2 − a2·b0)·v − a2·z1.
    Pair b0[SECTIONS], c1[SECTIONS], c2[SECTIONS], a1[SECTIONS], a2[SECTIONS], z1[SECTIONS], z2[SECTIONS];
    for (std::size_t n = 0; n < SECTIONS; ++n) {
        const dsp::BiquadSection& c = lowpass[n].coefficients;
        b0[n] = dsp::broadcast(c.b0);
        c1[n] = dsp::broadcast(c.b1 - c.a1 * c.b0);
        c2[n] = dsp::broadcast(c.b2 - c.a2 * c.b0);
        a1[n] = dsp::broadcast(c.a1);
        a2[n] = dsp::broadcast(c.a2);
        z1[n] = lowpass[n].z1;
        z2[n] = lowpass[n].z2;
    }
    // The advance of sample k over `before`, smoothed, to the outputs.
    const auto smooth = [&](std::size_t k, PhasePair before) {
        const double i = in_phase[k];
        const double q = quadrature[k];
        Pair value{i * before.in_phase + q * before.quadrature, q * before.in_phase - i * before.quadrature};
#pragma GCC unroll 2
        for (std::size_t n = 0; n < SECTIONS; ++n) {
            const Pair y = b0[n] * value + z1[n];
            const Pair before_z1 = z1[n];
            z1[n] = (c1[n] * value + z2[n]) - a1[n] * before_z1;
            z2[n] = c2[n] * value - a2[n] * before_z1;
            value = y;
        }
        real[k] = value[0];
        imaginary[k] = value[1];
    };
    // Samples that pair with one before the stretch go through the ring, and all of them until it
    // has filled; the rest pair with a sample of the stretch itself.
    const std::size_t through_ring = ring_filled == lag ? std::min(lag, count) : count;
    for (std::size_t k = 0; k < through_ring; ++k) {
        const PhasePair before = ring[ring_next];
        const bool full = ring_filled == lag;
        ring[ring_next] = {in_phase[k], quadrature[k]};
        ring_next = ring_next + 1 == lag ? 0 : ring_next + 1;
        ring_filled = std::min(ring_filled + 1, lag);
        if (full) {
            smooth(k, before);
        } else {
            // Until the ring is full there is no advance, and a zero one holds the frequency.
            real[k] = 0.0;
            imaginary[k] = 0.0;
        }
    }
    if (through_ring < count) {
        for (std::size_t k = through_ring; k < count; ++k) {
            smooth(k, {in_phase[k - lag], quadrature[k - lag]});
        }
        // The ring holds the stretch's last lag samples, the oldest first.
        for (std::size_t j = 0; j < lag; ++j) {
            ring[j] = {in_phase[count - lag + j], quadrature[count - lag + j]};
        }
        ring_next = 0;
    }
    filled = ring_filled;
    next = ring_next;
    // Tiny states are cleared once a stretch rather than on every sample: so they never decay
    // into subnormals, and what they would add lies far below any advance whose angle is read.
    const Pair tiny = dsp::broadcast(TINY_STATE);
    for (std::size_t n = 0; n < SECTIONS; ++n) {
        lowpass[n].z1 = dsp::zero_where(dsp::abs(z1[n]) < tiny, z1[n]);
        lowpass[n].z2 = dsp::zero_where(dsp::abs(z2[n]) < tiny, z2[n]);
    }
}

void PhaseDiscriminator::demodulate_stretch(std::span<const double> band_passed, std::span<double> hz) {
    const std::size_t delay = in_phase_delay();
    const std::size_t early = std::min(delay, band_passed.size());
    // The Hilbert filter's own history is the matching delay for the in-phase path: output t pairs
    // with input t − delay, and the first ones reach back before the stretch. Rounded as the
    // Hilbert filter's input is, so that the two paths see the same samples.
    const std::span<double> in_phase = std::span(m_in_phase).first(hz.size());
    for (std::size_t t = 0; t < early; ++t) {
        in_phase[t] = m_hilbert.delayed(delay - 1 - t);
    }
    for (std::size_t t = early; t < in_phase.size(); ++t) {
        in_phase[t] = static_cast<float>(band_passed[t - delay]);
    }
    // The quadrature goes to hz and is replaced there by the frequency.
    const std::span<float> quadrature = std::span(m_quadrature).first(hz.size());
    std::copy(band_passed.begin(), band_passed.end(), quadrature.begin());
    const std::span<float> deep_quadrature = std::span(m_deep_quadrature).first(hz.size());
    if (m_deep) {
        std::copy(quadrature.begin(), quadrature.end(), deep_quadrature.begin());
        m_deep_hilbert.process_block(deep_quadrature, deep_quadrature);
    } else {
        m_deep_hilbert.remember(quadrature);
    }
    m_hilbert.process_block(quadrature, quadrature);
    std::copy(quadrature.begin(), quadrature.end(), hz.begin());
    smooth_advances(in_phase, hz, std::span(m_ring).first(m_lag), m_filled, m_next, m_lowpass,
                    std::span(m_real).first(hz.size()), std::span(m_imaginary).first(hz.size()));
    if (m_deep) {
        const std::span<double> deep_quadrature_wide = std::span(m_deep_quadrature_wide).first(hz.size());
        std::copy(deep_quadrature.begin(), deep_quadrature.end(), deep_quadrature_wide.begin());
        smooth_advances(in_phase, deep_quadrature_wide, m_deep_ring, m_deep_filled, m_deep_next,
                        m_deep_lowpass, std::span(m_deep_real).first(hz.size()),
                        std::span(m_deep_imaginary).first(hz.size()));
        const double span = m_deep_hz_per_radian * 2.0 * std::numbers::pi;
        read_angles(m_deep_real, m_deep_imaginary, m_deep_hz_per_radian, hz,
                    [span](double size_hz, double imaginary) {
                        // The signed angle, then the one of its repeats nearest the band's centre.
                        const double signed_hz = imaginary < 0.0 ? -size_hz : size_hz;
                        return signed_hz + span * std::round((DEEP_CENTRE_HZ - signed_hz) / span);
                    });
        return;
    }
    read_angles(m_real, m_imaginary, m_hz_per_radian, hz, [](double size_hz, double) { return size_hz; });
}

template <typename ToHz>
void PhaseDiscriminator::read_angles(std::span<const double> real_parts,
                                     std::span<const double> imaginary_parts, double hz_per_radian,
                                     std::span<double> hz, ToHz to_hz) {
    const std::span<const double> real = real_parts.first(hz.size());
    const std::span<const double> imaginary = imaginary_parts.first(hz.size());
    // The angles a vector at a time, then a sample whose advance has faded holds the frequency
    // before it.
    dsp::absolute_angles(imaginary, real, hz);
    double held = m_held_hz;
    for (std::size_t k = 0; k < hz.size(); ++k) {
        const bool usable = real[k] * real[k] + imaginary[k] * imaginary[k] > MIN_ADVANCE_SQUARED;
        // std::clamp's value as minimum and maximum, which compile without a branch.
        const double value = std::min(std::max(to_hz(hz[k] * hz_per_radian, imaginary[k]), 0.0), MAX_HZ);
        held = usable ? value : held;
        hz[k] = held;
    }
    m_held_hz = held;
}

}  // namespace tessaron::rx
