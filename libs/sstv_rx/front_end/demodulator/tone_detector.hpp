// A narrow-band tone detector of the receive front end: a resonator on one frequency whose output
// magnitude is smoothed into an envelope, and the bank of five that watches the SSTV control tones.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>

#include "dsp/filter/iir.hpp"
#include "dsp/filter_error.hpp"
#include "dsp/resonator.hpp"

namespace tessaron::rx {

// The sync strength trails the true pulse by the envelope's smoothing.
inline constexpr std::uint64_t DETECTOR_SYNC_LAG_PS = 6'000'000'000;

class ToneDetector {
  public:
    // Rate, centre and bandwidth in Hz. The resonator's checks: InvalidRate, InvalidFrequency
    // unless 0 < centre < rate ÷ 2, InvalidBandwidth; then a 50 Hz second-order envelope low-pass.
    [[nodiscard]] static std::expected<ToneDetector, dsp::FilterError> create(double rate, double centre_hz,
                                                                              double bandwidth_hz);

    // One normalised sample in, the envelope (never negative) out. Allocates nothing.
    double process(double u);

    // Moves the centre, keeping the bandwidth and every state; on error nothing changes.
    [[nodiscard]] std::expected<void, dsp::FilterError> retune(double centre_hz) {
        return m_resonator.retune(centre_hz);
    }

    const dsp::Resonator& resonator() const { return m_resonator; }
    const dsp::IirFilter& envelope() const { return m_envelope; }

  private:
    ToneDetector(dsp::IirFilter envelope, dsp::Resonator resonator)
        : m_envelope(std::move(envelope)), m_resonator(resonator) {}

    dsp::IirFilter m_envelope;
    dsp::Resonator m_resonator;
};

struct ToneBankEntry {
    double centre_hz;
    double bandwidth_hz;
};

// The VIS "1" tone, sync, the VIS "0" tone, the leader / FSK mark and the FSK space, in this order.
inline constexpr std::array<ToneBankEntry, 5> TONE_BANK{{
    {1080.0, 80.0},
    {1200.0, 100.0},
    {1320.0, 80.0},
    {1900.0, 100.0},
    {2100.0, 100.0},
}};

// The envelopes e0 … e4 of one sample, in TONE_BANK order.
struct Envelopes {
    static constexpr std::size_t VIS_ONE = 0;
    static constexpr std::size_t SYNC = 1;
    static constexpr std::size_t VIS_ZERO = 2;
    static constexpr std::size_t MARK = 3;
    static constexpr std::size_t SPACE = 4;

    std::array<double, TONE_BANK.size()> e{};

    double operator[](std::size_t index) const { return e[index]; }
};

// The share of the 1,200 Hz tone against the strongest other detector: e1 ÷ (m + e1) with
// m = max(e0, e2, e3, e4, 1e-6), clamped to 0 … 1.
double sync_ratio(const Envelopes& envelopes);
// sync_ratio of each set of envelopes, to ratios (as long).
void sync_ratios(std::span<const Envelopes> envelopes, std::span<double> ratios);

class ToneBank {
  public:
    // The detectors padded to eight, so that on a wide enough machine one vector operation serves
    // them all. A padding lane's resonator has all coefficients 0, so it stays at 0.
    static constexpr std::size_t LANES = 8;
    using Lanes = std::array<double, LANES>;

    // The recursion state of every detector, without the tuning.
    struct State {
        Lanes s1{};  // resonator
        Lanes s2{};
        Lanes z1{};  // envelope low-pass
        Lanes z2{};
    };

    // One detector per TONE_BANK row.
    [[nodiscard]] static std::expected<ToneBank, dsp::FilterError> create(double rate);

    // The five detectors' process on one sample, run side by side with the sums grouped for speed:
    // the same envelopes but for the last bits.
    Envelopes process(double u);
    // process for every sample of u, to envelopes (as long). Allocates nothing.
    void process_block(std::span<const double> u, std::span<Envelopes> envelopes);

    // Every detector to its TONE_BANK centre + offset_hz. Stops at the first refusal, which
    // can leave the earlier detectors moved; the front end is rebuilt after any failure.
    [[nodiscard]] std::expected<void, dsp::FilterError> retune(double offset_hz);

    // So a caller can run the bank ahead and return to an earlier sample; a retune keeps it.
    const State& state() const { return m_state; }
    void restore(const State& state) { m_state = state; }

    // Its tuning and filters; the bank keeps the running state itself.
    const ToneDetector& detector(std::size_t index) const { return m_detectors[index]; }

  private:
    // Each detector's resonator, one lane per detector, and the envelope low-pass they all share.
    struct Coefficients {
        Lanes gain{};
        Lanes a1{};
        Lanes a2{};
        dsp::BiquadSection envelope;
    };

    explicit ToneBank(std::array<ToneDetector, TONE_BANK.size()> detectors);

    // Takes detector index's resonator coefficients into its lane.
    void load_resonator(std::size_t index);

    std::array<ToneDetector, TONE_BANK.size()> m_detectors;
    Coefficients m_coefficients;
    State m_state;
};

}  // namespace tessaron::rx
