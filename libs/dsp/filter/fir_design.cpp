/*
 * Designs band-pass taps from one half of a symmetric impulse response, index 0 being the middle
 * tap. A validated spec gives a low-pass half as wide as the band, which is windowed, scaled to
 * unit gain at zero frequency, shifted to the band centre and mirrored. Scaling has to precede the
 * shift, after which the plain sum of taps no longer measures the passband.
 */
#include "dsp/filter/fir_design.hpp"

#include <cmath>
#include <numbers>

namespace tessaron::dsp {
namespace {

[[nodiscard]] std::expected<void, FilterError> validate(const FirSpec& spec) {
    // An even order gives an odd tap count, hence a middle tap to mirror about: order 4 makes 5
    // taps.
    if (spec.order == 0 || spec.order % 2 != 0) {
        return std::unexpected(FilterError::InvalidOrder);
    }
    // A zero-only check would let NaN, infinite and negative rates through to taps of nothing.
    if (!std::isfinite(spec.sample_rate) || spec.sample_rate <= 0.0) {
        return std::unexpected(FilterError::InvalidRate);
    }
    const double nyquist = spec.sample_rate / 2.0;
    // An infinite or negative low edge would turn every tap into NaN or shift the band off the axis.
    const bool low_valid = std::isfinite(spec.low_hz) && spec.low_hz >= 0.0 && spec.low_hz < nyquist;
    const bool high_valid = std::isnormal(spec.high_hz) && spec.high_hz > 0.0;
    // Equal edges fail too; a band of no width would make every tap 0.
    if (!low_valid || !high_valid || !(spec.low_hz < spec.high_hz) || !(spec.high_hz < nyquist)) {
        return std::unexpected(FilterError::InvalidFrequency);
    }
    return {};
}

}  // namespace

std::expected<std::vector<double>, FilterError> design_fir_bandpass(const FirSpec& spec) {
    if (auto valid = validate(spec); !valid) {
        return std::unexpected(valid.error());
    }
    constexpr double pi = std::numbers::pi;
    const std::size_t half = spec.order / 2;
    const double half_bandwidth = (spec.high_hz - spec.low_hz) / 2.0;
    const double omega = 2.0 * pi * half_bandwidth / spec.sample_rate;

    std::vector<double> prototype(half + 1);
    // The limit of the formula below at index 0, where it would divide 0 by 0. For 1000 to 3000 Hz
    // at 8000 Hz it is 0.25.
    prototype[0] = 2.0 * half_bandwidth / spec.sample_rate;
    for (std::size_t i = 1; i <= half; ++i) {
        const double index = static_cast<double>(i);
        prototype[i] = std::sin(omega * index) / (pi * index);
    }

    if (spec.window == FirWindow::Blackman) {
        // Centred on the middle tap, zero one step beyond the outermost ones.
        const double span = static_cast<double>(half + 1);
        // Starts at 1 because the window is 1 at the middle tap.
        for (std::size_t i = 1; i <= half; ++i) {
            const double x = pi * static_cast<double>(i) / span;
            prototype[i] *= 0.42 + 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
        }
    }

    double side_sum = 0.0;
    for (std::size_t i = 1; i <= half; ++i) {
        side_sum += prototype[i];
    }
    // Side taps count twice, once for each half.
    const double dc_gain = prototype[0] + 2.0 * side_sum;
    if (dc_gain > 0.0) {
        for (double& tap : prototype) {
            tap /= dc_gain;
        }
    }

    const double centre = (spec.high_hz + spec.low_hz) * pi / spec.sample_rate;
    for (std::size_t i = 0; i <= half; ++i) {
        // The cosine splits the low-pass between plus and minus the centre frequency at half
        // height each; the 2 restores the gain.
        prototype[i] = 2.0 * std::cos(static_cast<double>(i) * centre) * prototype[i];
    }

    std::vector<double> taps;
    taps.reserve(2 * half + 1);
    // Stops before index 0 so that the middle tap is written once, by the next loop.
    for (std::size_t i = half; i > 0; --i) {
        taps.push_back(spec.gain * prototype[i]);
    }
    for (std::size_t i = 0; i <= half; ++i) {
        taps.push_back(spec.gain * prototype[i]);
    }
    return taps;
}

}  // namespace tessaron::dsp
