#include "sstv_rx/front_end/demodulator/tone_detector.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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

namespace {

// All the bank's lanes as one vector: one AVX-512 register, two AVX ones, four SSE2 ones.
using Lanes8 = double __attribute__((vector_size(ToneBank::LANES * sizeof(double))));
using Bits8 = long long __attribute__((vector_size(ToneBank::LANES * sizeof(long long))));
static_assert(sizeof(Lanes8) == sizeof(ToneBank::Lanes));

// Resonator::process, then IirFilter::process of one section, then the clamp at 0, every detector
// at once with the recursions held in registers. Each step gives what the scalar code gives for
// every value, NaN included: the flush clears a lane whose magnitude, compared as bits, lies below
// the smallest normal double's, and the clamp clears a lane where y < 0. Vectors stay out of
// helper functions, whose vector arguments would take an ABI that depends on the clone. Cloned for
// the wider vector units, chosen at run time.
__attribute__((target_clones("avx512f", "avx2", "default"))) void run_bank(
    const ToneBank::Lanes& gain_lanes, const ToneBank::Lanes& a1_lanes, const ToneBank::Lanes& a2_lanes,
    const dsp::BiquadSection& envelope, ToneBank::State& state, const double* u, std::size_t count,
    Envelopes* envelopes) {
    Lanes8 gain, a1, a2, s1, s2, z1, z2;
    std::memcpy(&gain, gain_lanes.data(), sizeof gain);
    std::memcpy(&a1, a1_lanes.data(), sizeof a1);
    std::memcpy(&a2, a2_lanes.data(), sizeof a2);
    std::memcpy(&s1, state.s1.data(), sizeof s1);
    std::memcpy(&s2, state.s2.data(), sizeof s2);
    std::memcpy(&z1, state.z1.data(), sizeof z1);
    std::memcpy(&z2, state.z2.data(), sizeof z2);
    const Lanes8 b0 = Lanes8{} + envelope.b0;
    const Lanes8 b1 = Lanes8{} + envelope.b1;
    const Lanes8 b2 = Lanes8{} + envelope.b2;
    const Lanes8 ea1 = Lanes8{} + envelope.a1;
    const Lanes8 ea2 = Lanes8{} + envelope.a2;
    const Bits8 magnitude_bits = Bits8{} + 0x7FFF'FFFF'FFFF'FFFFLL;
    const Bits8 smallest = Bits8{} + std::bit_cast<long long>(std::numeric_limits<double>::min());
    for (std::size_t t = 0; t < count; ++t) {
        const Lanes8 x = Lanes8{} + u[t];
        Bits8 bits = reinterpret_cast<Bits8>((gain * x + a1 * s1) + a2 * s2);
        const Lanes8 s = reinterpret_cast<Lanes8>(bits & ((bits & magnitude_bits) >= smallest));
        s2 = s1;
        s1 = s;
        const Lanes8 magnitude = reinterpret_cast<Lanes8>(reinterpret_cast<Bits8>(s) & magnitude_bits);
        const Lanes8 y = b0 * magnitude + z1;
        bits = reinterpret_cast<Bits8>(b1 * magnitude - ea1 * y + z2);
        z1 = reinterpret_cast<Lanes8>(bits & ((bits & magnitude_bits) >= smallest));
        bits = reinterpret_cast<Bits8>(b2 * magnitude - ea2 * y);
        z2 = reinterpret_cast<Lanes8>(bits & ((bits & magnitude_bits) >= smallest));
        const Lanes8 out = reinterpret_cast<Lanes8>(reinterpret_cast<Bits8>(y) & ~(y < Lanes8{}));
        std::memcpy(envelopes[t].e.data(), &out, sizeof envelopes[t].e);
    }
    std::memcpy(state.s1.data(), &s1, sizeof s1);
    std::memcpy(state.s2.data(), &s2, sizeof s2);
    std::memcpy(state.z1.data(), &z1, sizeof z1);
    std::memcpy(state.z2.data(), &z2, sizeof z2);
}

}  // namespace

void ToneBank::process_block(std::span<const double> u, std::span<Envelopes> envelopes) {
    base::check_invariant(envelopes.size() == u.size(), "one set of envelopes per sample");
    run_bank(m_coefficients.gain, m_coefficients.a1, m_coefficients.a2, m_coefficients.envelope, m_state,
             u.data(), u.size(), envelopes.data());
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
