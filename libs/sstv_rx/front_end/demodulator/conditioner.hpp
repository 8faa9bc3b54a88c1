// The first stage of the receive front end: a two-sample average, a band-pass and a decaying peak
// that scales the band-passed signal into −1 … 1 for the tone detectors. The band-pass is the
// 1,000 to 2,600 Hz one, which keeps noise out, or on a clean signal a wide one of the same length
// (so of the same delay) that keeps the FM sidebands of fine picture detail and of the sync pulse's
// steps, so the frequency reads sharper. The wide one is windowed: unwindowed, its sharp edges rang
// at every step between porch and picture and misread the outer columns of a scan by up to 15 levels.
// The band-passes run in float: their rounding lies some 120 dB below the signal, far under any
// noise a picture arrives with, and a vector holds twice the products.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>

#include "dsp/filter/fir.hpp"
#include "dsp/filter_error.hpp"

namespace tessaron::rx {

// round(24 × rate ÷ 11,025), at least 12, made even: 104 at 48,000 Hz, 18 at 8,000 Hz.
std::uint32_t bandpass_order(double rate);

// The wide band: 100 Hz to min(rate ÷ 2 − 100, 4,800) Hz under a Blackman window, whose gentle
// edges pass most of the band at full gain only from some 1,200 Hz in from each.
inline constexpr double WIDE_BAND_LOW_HZ = 100.0;
inline constexpr double WIDE_BAND_HIGH_HZ = 4800.0;

enum class Band : std::uint8_t { Narrow, Wide };

struct ConditionedSample {
    double band_passed;  // y: what the discriminator and the zero-crossing estimator see
    double normalised;   // u: y over the decaying peak, clamped to −1 … 1
};

class SignalConditioner {
  public:
    // Filter design errors only; none occurs from 6,000 Hz on.
    [[nodiscard]] static std::expected<SignalConditioner, dsp::FilterError> create(double rate);

    ConditionedSample process(double x);

    // process for every sample of x, the results to band_passed and normalised (each as long as
    // x; band_passed may be x itself), to the bit as one sample at a time, through `band`. The other
    // band-pass keeps its history all the same, so a switch of band at any sample gives what that
    // band would have given there. Allocates nothing.
    void process_block(std::span<const double> x, std::span<double> band_passed, std::span<double> normalised,
                       Band band = Band::Narrow);

    std::size_t bandpass_taps() const { return m_bandpass.coefficients().size(); }

  private:
    SignalConditioner(dsp::FloatFirFilter bandpass, dsp::FloatFirFilter wide, double peak_decay)
        : m_bandpass(std::move(bandpass)), m_wide(std::move(wide)), m_peak_decay(peak_decay) {}

    // Samples band-passed at a time, through the float scratch below.
    static constexpr std::size_t STRETCH = 256;
    void condition_stretch(std::span<const double> x, std::span<double> band_passed,
                           std::span<double> normalised, Band band);

    dsp::FloatFirFilter m_bandpass;
    dsp::FloatFirFilter m_wide;
    std::array<float, STRETCH> m_stretch{};
    double m_previous = 0.0;
    double m_peak = 1e-6;
    double m_peak_decay;
};

}  // namespace tessaron::rx
