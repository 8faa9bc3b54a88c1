#include "sstv_rx/front_end/demodulator/tone_detector.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "base/invariant.hpp"
#include "dsp/filter/iir_design.hpp"
#include "dsp/pair.hpp"
#include "dsp/widest_lanes.hpp"

namespace tessaron::rx {
namespace {

constexpr double ENVELOPE_CUTOFF_HZ = 50.0;
constexpr double SYNC_FLOOR = 1e-6;
// Samples the bank runs between two clearings of its tiny states: over them even the fastest
// decay, a 100 Hz wide resonator's at 6,000 Hz, loses no more than a factor of 1e-6.
constexpr std::size_t TINY_RUN = 256;
constexpr double TINY_STATE = 1e-200;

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

// v, or 0 where |v| < smallest. By reference: vectors passed or returned by value would take an ABI
// that depends on the target.
template <typename V>
[[gnu::always_inline]] inline void flush(V& v, const V& smallest) {
    using Bits = decltype(V{} < V{});
    const Bits bits = reinterpret_cast<Bits>(v);
    v = reinterpret_cast<V>(bits &
                            ~(reinterpret_cast<V>(bits & (Bits{} + 0x7FFF'FFFF'FFFF'FFFFLL)) < smallest));
}

// Resonator::process, then IirFilter::process of one section, then the clamp at 0, the detectors
// in vectors V of lanes side by side with the recursions held in registers. The sums are grouped so
// that each recursion waits on one product and one sum per sample, not two or three: the envelopes
// differ from the scalar detectors' in the last bits only. Instead of a flush per sample, a state
// below TINY_STATE is cleared at the end of the run: runs are short enough that none decays from
// there into subnormals, and a state that small adds nothing an envelope could show.
template <typename V>
[[gnu::always_inline]] inline void run_bank(const ToneBank::Lanes& gain_lanes,
                                            const ToneBank::Lanes& a1_lanes, const ToneBank::Lanes& a2_lanes,
                                            const dsp::BiquadSection& envelope, ToneBank::State& state,
                                            const double* u, std::size_t count, Envelopes* envelopes) {
    using Bits = decltype(V{} < V{});
    constexpr std::size_t WIDTH = sizeof(V) / sizeof(double);
    constexpr std::size_t GROUPS = (TONE_BANK.size() + WIDTH - 1) / WIDTH;
    static_assert(GROUPS * WIDTH <= ToneBank::LANES);
    V gain[GROUPS], a1[GROUPS], a2[GROUPS], s1[GROUPS], s2[GROUPS], z1[GROUPS], z2[GROUPS];
    for (std::size_t g = 0; g < GROUPS; ++g) {
        std::memcpy(&gain[g], gain_lanes.data() + g * WIDTH, sizeof(V));
        std::memcpy(&a1[g], a1_lanes.data() + g * WIDTH, sizeof(V));
        std::memcpy(&a2[g], a2_lanes.data() + g * WIDTH, sizeof(V));
        std::memcpy(&s1[g], state.s1.data() + g * WIDTH, sizeof(V));
        std::memcpy(&s2[g], state.s2.data() + g * WIDTH, sizeof(V));
        std::memcpy(&z1[g], state.z1.data() + g * WIDTH, sizeof(V));
        std::memcpy(&z2[g], state.z2.data() + g * WIDTH, sizeof(V));
    }
    // The envelope's states updated from each other as the discriminator's low-pass does, without
    // waiting on y: z1' = (b1 − a1·b0)·m + z2 − a1·z1, z2' = (b2 − a2·b0)·m − a2·z1.
    const V b0 = V{} + envelope.b0;
    const V c1 = V{} + (envelope.b1 - envelope.a1 * envelope.b0);
    const V c2 = V{} + (envelope.b2 - envelope.a2 * envelope.b0);
    const V ea1 = V{} + envelope.a1;
    const V ea2 = V{} + envelope.a2;
    const Bits magnitude_bits = Bits{} + 0x7FFF'FFFF'FFFF'FFFFLL;
    for (std::size_t t = 0; t < count; ++t) {
        const V x = V{} + u[t];
        double out[GROUPS * WIDTH];
#pragma GCC unroll 4
        for (std::size_t g = 0; g < GROUPS; ++g) {
            const V s = a1[g] * s1[g] + (gain[g] * x + a2[g] * s2[g]);
            s2[g] = s1[g];
            s1[g] = s;
            const V magnitude = reinterpret_cast<V>(reinterpret_cast<Bits>(s) & magnitude_bits);
            const V y = b0 * magnitude + z1[g];
            const V before_z1 = z1[g];
            z1[g] = (c1 * magnitude + z2[g]) - ea1 * before_z1;
            z2[g] = c2 * magnitude - ea2 * before_z1;
            const V kept = reinterpret_cast<V>(reinterpret_cast<Bits>(y) & ~(y < V{}));
            std::memcpy(out + g * WIDTH, &kept, sizeof(V));
        }
        std::copy_n(out, envelopes[t].e.size(), envelopes[t].e.begin());
    }
    const V tiny = V{} + TINY_STATE;
    for (std::size_t g = 0; g < GROUPS; ++g) {
        flush(s1[g], tiny);
        flush(s2[g], tiny);
        flush(z1[g], tiny);
        flush(z2[g], tiny);
    }
    for (std::size_t g = 0; g < GROUPS; ++g) {
        std::memcpy(state.s1.data() + g * WIDTH, &s1[g], sizeof(V));
        std::memcpy(state.s2.data() + g * WIDTH, &s2[g], sizeof(V));
        std::memcpy(state.z1.data() + g * WIDTH, &z1[g], sizeof(V));
        std::memcpy(state.z2.data() + g * WIDTH, &z2[g], sizeof(V));
    }
}

// Every detector in one AVX-512 register, or in two AVX or three SSE2 ones.
struct BankInLanes {
    template <typename V>
    [[gnu::always_inline]] static inline void run(const ToneBank::Lanes* gain, const ToneBank::Lanes* a1,
                                                  const ToneBank::Lanes* a2,
                                                  const dsp::BiquadSection* envelope, ToneBank::State* state,
                                                  const double* u, std::size_t count, Envelopes* envelopes) {
        run_bank<V>(*gain, *a1, *a2, *envelope, *state, u, count, envelopes);
    }
};

}  // namespace

void ToneBank::process_block(std::span<const double> u, std::span<Envelopes> envelopes) {
    base::check_invariant(envelopes.size() == u.size(), "one set of envelopes per sample");
    for (std::size_t from = 0; from < u.size(); from += TINY_RUN) {
        dsp::run_widest<BankInLanes>(&m_coefficients.gain, &m_coefficients.a1, &m_coefficients.a2,
                                     &m_coefficients.envelope, &m_state, u.data() + from,
                                     std::min(TINY_RUN, u.size() - from), envelopes.data() + from);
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
