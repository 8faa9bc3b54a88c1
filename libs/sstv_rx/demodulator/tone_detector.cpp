/*
 * Measures how strongly each tone of a fixed table is present in a signal, sample by sample, and
 * turns those envelopes into a sync strength between 0 and 1. Each detector is a resonator
 * followed by a low-pass that smooths its rectified output. The bank designs its filters through
 * the detector objects, then copies the coefficients into lane arrays that also hold the running
 * filter state. Lane, table entry and envelope share one index, so their orders must agree.
 */
#include "sstv_rx/demodulator/tone_detector.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "base/invariant.hpp"
#include "dsp/filter/iir_design.hpp"

namespace tessaron::rx {
namespace {

constexpr double ENVELOPE_CUTOFF_HZ = 50.0;
// Keeps the denominator above zero: with every envelope at 0, sync_ratio gives 0 rather than 0 ÷
// 0.
constexpr double SYNC_FLOOR = 1e-6;

}  // namespace

std::expected<ToneDetector, dsp::FilterError> ToneDetector::create(double rate, double centre_hz,
                                                                   double bandwidth_hz) {
    auto resonator = dsp::Resonator::create(rate, centre_hz, bandwidth_hz);
    if (!resonator) {
        return std::unexpected(resonator.error());
    }
    // Order 2 gives the single biquad section that the ToneBank constructor checks for and the
    // lanes have room for.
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
    // Only the strongest rival counts: sync equal to it gives 0.5, and sync three times as strong
    // gives 0.75.
    return std::clamp(sync / (rival + sync), 0.0, 1.0);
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
    for (std::size_t i = 0; i < m_detectors.size(); ++i) {
        load_resonator(i);
        const std::vector<dsp::BiquadSection>& sections = m_detectors[i].envelope().sections();
        base::check_invariant(sections.size() == 1, "a second-order envelope low-pass");
        m_lanes.b0[i] = sections[0].b0;
        m_lanes.b1[i] = sections[0].b1;
        m_lanes.b2[i] = sections[0].b2;
        m_lanes.envelope_a1[i] = sections[0].a1;
        m_lanes.envelope_a2[i] = sections[0].a2;
    }
}

void ToneBank::load_resonator(std::size_t index) {
    const dsp::Resonator& resonator = m_detectors[index].resonator();
    m_lanes.gain[index] = resonator.gain();
    m_lanes.a1[index] = resonator.a1();
    m_lanes.a2[index] = resonator.a2();
}

Envelopes ToneBank::process(double u) {
    // Resonator::process, then IirFilter::process of one section, then the clamp at 0, written
    // out over plain lane arrays so the compiler can run the detectors in vector registers.
    constexpr double smallest = std::numeric_limits<double>::min();
    LaneFilters& f = m_lanes;
    Lanes envelope;
    for (std::size_t k = 0; k < LANES; ++k) {
        // The resonator's feedback terms are added, while the envelope's a1 and a2 below are
        // subtracted; the two coefficient sets follow opposite sign conventions.
        double s = (f.gain[k] * u + f.a1[k] * f.s1[k]) + f.a2[k] * f.s2[k];
        // State decaying in silence would sink into subnormal numbers, which many processors
        // handle slowly, so it is flushed to zero.
        s = std::fabs(s) < smallest ? 0.0 : s;
        f.s2[k] = f.s1[k];
        f.s1[k] = s;
        const double magnitude = std::fabs(s);
        const double y = f.b0[k] * magnitude + f.z1[k];
        // Needs z2 from the previous sample, so both new states are computed before either is
        // stored.
        const double z1 = f.b1[k] * magnitude - f.envelope_a1[k] * y + f.z2[k];
        const double z2 = f.b2[k] * magnitude - f.envelope_a2[k] * y;
        f.z1[k] = std::fabs(z1) < smallest ? 0.0 : z1;
        f.z2[k] = std::fabs(z2) < smallest ? 0.0 : z2;
        // The low-pass can undershoot after a tone stops; only the output is clamped, leaving the
        // filter state intact.
        envelope[k] = std::max(y, 0.0);
    }
    Envelopes envelopes;
    std::copy_n(envelope.begin(), envelopes.e.size(), envelopes.e.begin());
    return envelopes;
}

// The offset counts from the table's centres, not the current tuning, so repeated calls do not add
// up and 0 restores the nominal tones.
std::expected<void, dsp::FilterError> ToneBank::retune(double offset_hz) {
    for (std::size_t i = 0; i < m_detectors.size(); ++i) {
        if (auto tuned = m_detectors[i].retune(TONE_BANK[i].centre_hz + offset_hz); !tuned) {
            return tuned;
        }
        // Copies the new coefficients only; the lane's delay state stays, so its envelope
        // continues without a restart.
        load_resonator(i);
    }
    return {};
}

}  // namespace tessaron::rx
