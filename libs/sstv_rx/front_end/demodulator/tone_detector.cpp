#include "sstv_rx/front_end/demodulator/tone_detector.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "base/invariant.hpp"
#include "dsp/filter/iir_design.hpp"
#include "dsp/pair.hpp"

namespace tessaron::rx {
namespace {

constexpr double ENVELOPE_CUTOFF_HZ = 50.0;
constexpr double SYNC_FLOOR = 1e-6;

}  // namespace

std::expected<ToneDetector, dsp::FilterError> ToneDetector::create(double rate, double centre_hz,
                                                                   double bandwidth_hz) {
    auto resonator = dsp::Resonator::create(rate, centre_hz, bandwidth_hz);
    if (!resonator) {
        return std::unexpected(resonator.error());
    }
    auto envelope = dsp::design_iir_lowpass({.kind = dsp::IirKind::Butterworth,
                                             .ripple_db = 0.0,
                                             .order = 2,
                                             .sample_rate = rate,
                                             .cutoff_hz = ENVELOPE_CUTOFF_HZ});
    if (!envelope) {
        return std::unexpected(envelope.error());
    }
    return ToneDetector(std::move(*envelope), *resonator);
}

double ToneDetector::process(double u) {
    return std::max(m_envelope.process(m_resonator.process(u)), 0.0);
}

double sync_ratio(const Envelopes& envelopes) {
    const double sync = envelopes[Envelopes::SYNC];
    const double rival = std::max({envelopes[Envelopes::VIS_ONE], envelopes[Envelopes::VIS_ZERO],
                                   envelopes[Envelopes::MARK], envelopes[Envelopes::SPACE], SYNC_FLOOR});
    return std::clamp(sync / (rival + sync), 0.0, 1.0);
}

// Two samples at a time in vector arithmetic. Every envelope is a number of at least 0 and the floor
// is above 0, so the largest rival is the same value in any order of comparison: the ratios are
// sync_ratio's to the bit.
void sync_ratios(std::span<const Envelopes> envelopes, std::span<double> ratios) {
    using dsp::Pair;
    base::check_invariant(ratios.size() == envelopes.size(), "one sync strength per sample");
    const auto larger = [](Pair a, Pair b) { return dsp::select(a < b, b, a); };
    const Pair zero{};
    const Pair one = dsp::broadcast(1.0);
    std::size_t k = 0;
    for (; k + 2 <= envelopes.size(); k += 2) {
        const auto both = [&](std::size_t index) {
            return Pair{envelopes[k][index], envelopes[k + 1][index]};
        };
        const Pair sync = both(Envelopes::SYNC);
        const Pair rival = larger(
            larger(larger(larger(both(Envelopes::VIS_ONE), both(Envelopes::VIS_ZERO)), both(Envelopes::MARK)),
                   both(Envelopes::SPACE)),
            dsp::broadcast(SYNC_FLOOR));
        const Pair ratio = sync / (rival + sync);
        dsp::store_pair(ratios.data() + k,
                        dsp::select(ratio < zero, zero, dsp::select(one < ratio, one, ratio)));
    }
    for (; k < envelopes.size(); ++k) {
        ratios[k] = sync_ratio(envelopes[k]);
    }
}

std::expected<ToneBank, dsp::FilterError> ToneBank::create(double rate) {
    auto detector = [rate](std::size_t index) {
        return ToneDetector::create(rate, TONE_BANK[index].centre_hz, TONE_BANK[index].bandwidth_hz);
    };
    auto d0 = detector(0);
    auto d1 = detector(1);
    auto d2 = detector(2);
    auto d3 = detector(3);
    auto d4 = detector(4);
    for (const auto* made : {&d0, &d1, &d2, &d3, &d4}) {
        if (!*made) {
            return std::unexpected(made->error());
        }
    }
    return ToneBank({std::move(*d0), std::move(*d1), std::move(*d2), std::move(*d3), std::move(*d4)});
}

ToneBank::ToneBank(std::array<ToneDetector, TONE_BANK.size()> detectors) : m_detectors(std::move(detectors)) {
    m_coefficients.envelope = m_detectors[0].envelope().sections()[0];
    for (std::size_t i = 0; i < m_detectors.size(); ++i) {
        load_resonator(i);
        const std::vector<dsp::BiquadSection>& sections = m_detectors[i].envelope().sections();
        base::check_invariant(sections.size() == 1 && sections[0] == m_coefficients.envelope,
                              "one second-order envelope low-pass for every detector");
    }
}

void ToneBank::load_resonator(std::size_t index) {
    const dsp::Resonator& resonator = m_detectors[index].resonator();
    m_coefficients.gain[index] = resonator.gain();
    m_coefficients.a1[index] = resonator.a1();
    m_coefficients.a2[index] = resonator.a2();
}

Envelopes ToneBank::process(double u) {
    Envelopes envelopes;
    process_block(std::span(&u, 1), std::span(&envelopes, 1));
    return envelopes;
}

// Resonator::process, then IirFilter::process of one section, then the clamp at 0, two
// detectors to a pair with the recursions held in registers. Each step gives what the scalar
// code gives for every value, NaN included: the flush clears a lane where |v| < min, and
// max(y, 0) clears it where y < 0.
void ToneBank::process_block(std::span<const double> u, std::span<Envelopes> envelopes) {
    using dsp::Pair;
    base::check_invariant(envelopes.size() == u.size(), "one set of envelopes per sample");
    constexpr std::size_t PAIRS = LANES / 2;
    const auto load = [](const Lanes& lanes, std::size_t p) { return dsp::load_pair(lanes.data() + 2 * p); };
    const auto store = [](Lanes& lanes, std::size_t p, Pair pair) {
        dsp::store_pair(lanes.data() + 2 * p, pair);
    };
    const Coefficients& c = m_coefficients;
    const Pair b0 = dsp::broadcast(c.envelope.b0);
    const Pair b1 = dsp::broadcast(c.envelope.b1);
    const Pair b2 = dsp::broadcast(c.envelope.b2);
    const Pair ea1 = dsp::broadcast(c.envelope.a1);
    const Pair ea2 = dsp::broadcast(c.envelope.a2);
    Pair gain[PAIRS], a1[PAIRS], a2[PAIRS], s1[PAIRS], s2[PAIRS], z1[PAIRS], z2[PAIRS];
    for (std::size_t p = 0; p < PAIRS; ++p) {
        gain[p] = load(c.gain, p);
        a1[p] = load(c.a1, p);
        a2[p] = load(c.a2, p);
        s1[p] = load(m_state.s1, p);
        s2[p] = load(m_state.s2, p);
        z1[p] = load(m_state.z1, p);
        z2[p] = load(m_state.z2, p);
    }
    const Pair zero{};
    const Pair smallest = dsp::broadcast(std::numeric_limits<double>::min());
    const auto flush = [&](Pair v) { return dsp::zero_where(dsp::abs(v) < smallest, v); };
    for (std::size_t t = 0; t < u.size(); ++t) {
        const Pair x = dsp::broadcast(u[t]);
        double out[LANES];
#pragma GCC unroll 4
        for (std::size_t p = 0; p < PAIRS; ++p) {
            const Pair s = flush((gain[p] * x + a1[p] * s1[p]) + a2[p] * s2[p]);
            s2[p] = s1[p];
            s1[p] = s;
            const Pair magnitude = dsp::abs(s);
            const Pair y = b0 * magnitude + z1[p];
            z1[p] = flush(b1 * magnitude - ea1 * y + z2[p]);
            z2[p] = flush(b2 * magnitude - ea2 * y);
            dsp::store_pair(out + 2 * p, dsp::zero_where(y < zero, y));
        }
        std::copy_n(out, envelopes[t].e.size(), envelopes[t].e.begin());
    }
    for (std::size_t p = 0; p < PAIRS; ++p) {
        store(m_state.s1, p, s1[p]);
        store(m_state.s2, p, s2[p]);
        store(m_state.z1, p, z1[p]);
        store(m_state.z2, p, z2[p]);
    }
}

std::expected<void, dsp::FilterError> ToneBank::retune(double offset_hz) {
    for (std::size_t i = 0; i < m_detectors.size(); ++i) {
        if (auto tuned = m_detectors[i].retune(TONE_BANK[i].centre_hz + offset_hz); !tuned) {
            return tuned;
        }
        load_resonator(i);
    }
    return {};
}

}  // namespace tessaron::rx
