#include "sstv_rx/demodulator/tone_detector.hpp"

#include <algorithm>
#include <utility>

#include "dsp/filter/iir_design.hpp"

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

Envelopes ToneBank::process(double u) {
    Envelopes envelopes;
    for (std::size_t i = 0; i < m_detectors.size(); ++i) {
        envelopes.e[i] = m_detectors[i].process(u);
    }
    return envelopes;
}

std::expected<void, dsp::FilterError> ToneBank::retune(double offset_hz) {
    for (std::size_t i = 0; i < m_detectors.size(); ++i) {
        if (auto tuned = m_detectors[i].retune(TONE_BANK[i].centre_hz + offset_hz); !tuned) {
            return tuned;
        }
    }
    return {};
}

}  // namespace tessaron::rx
