#include "dsp/filter/fir_design.hpp"

#include <cmath>
#include <numbers>

namespace tessaron::dsp {
namespace {

[[nodiscard]] std::expected<void, FilterError> validate(const FirSpec& spec) {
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
    if (!low_valid || !high_valid || !(spec.low_hz < spec.high_hz) || !(spec.high_hz < nyquist)) {
        return std::unexpected(FilterError::InvalidFrequency);
    }
    return {};
}

// Tapers side taps 1 … half of a centred design, zero one step beyond the outermost ones.
void blackman(std::vector<double>& side) {
    constexpr double pi = std::numbers::pi;
    const std::size_t half = side.size() - 1;
    const double span = static_cast<double>(half + 1);
    for (std::size_t i = 1; i <= half; ++i) {
        const double x = pi * static_cast<double>(i) / span;
        side[i] *= 0.42 + 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    }
}

// The symmetric taps from the centre tap and side taps 1 … half, each times `gain`.
std::vector<double> mirrored(const std::vector<double>& side, double gain) {
    const std::size_t half = side.size() - 1;
    std::vector<double> taps;
    taps.reserve(2 * half + 1);
    for (std::size_t i = half; i > 0; --i) {
        taps.push_back(gain * side[i]);
    }
    for (std::size_t i = 0; i <= half; ++i) {
        taps.push_back(gain * side[i]);
    }
    return taps;
}

// The points across the band at which the tilted design's response is summed.
constexpr std::size_t BAND_POINTS = 256;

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
    prototype[0] = 2.0 * half_bandwidth / spec.sample_rate;
    for (std::size_t i = 1; i <= half; ++i) {
        const double index = static_cast<double>(i);
        prototype[i] = std::sin(omega * index) / (pi * index);
    }

    if (spec.window == FirWindow::Blackman) {
        blackman(prototype);
    }

    double side_sum = 0.0;
    for (std::size_t i = 1; i <= half; ++i) {
        side_sum += prototype[i];
    }
    const double dc_gain = prototype[0] + 2.0 * side_sum;
    if (dc_gain > 0.0) {
        for (double& tap : prototype) {
            tap /= dc_gain;
        }
    }

    const double centre = (spec.high_hz + spec.low_hz) * pi / spec.sample_rate;
    for (std::size_t i = 0; i <= half; ++i) {
        prototype[i] = 2.0 * std::cos(static_cast<double>(i) * centre) * prototype[i];
    }

    return mirrored(prototype, spec.gain);
}

std::expected<std::vector<double>, FilterError> design_fir_bandpass_behind_average(const FirSpec& spec) {
    if (auto valid = validate(spec); !valid) {
        return std::unexpected(valid.error());
    }
    constexpr double pi = std::numbers::pi;
    const std::size_t half = spec.order / 2;
    // Each tap is the band's inverse transform, 1 ÷ cos(π f ÷ rate) across it, by the midpoint rule.
    const double step = (spec.high_hz - spec.low_hz) / static_cast<double>(BAND_POINTS);
    std::vector<double> side(half + 1, 0.0);
    for (std::size_t p = 0; p < BAND_POINTS; ++p) {
        const double hz = spec.low_hz + (static_cast<double>(p) + 0.5) * step;
        const double weight = 2.0 * step / spec.sample_rate / std::cos(pi * hz / spec.sample_rate);
        for (std::size_t i = 0; i <= half; ++i) {
            side[i] += weight * std::cos(2.0 * pi * hz * static_cast<double>(i) / spec.sample_rate);
        }
    }
    if (spec.window == FirWindow::Blackman) {
        blackman(side);
    }
    // Behind the average, the band's centre passes at `gain`.
    const double centre = (spec.high_hz + spec.low_hz) * pi / spec.sample_rate;
    double response = side[0];
    for (std::size_t i = 1; i <= half; ++i) {
        response += 2.0 * side[i] * std::cos(static_cast<double>(i) * centre);
    }
    response *= std::cos(centre / 2.0);
    return mirrored(side, response > 0.0 ? spec.gain / response : spec.gain);
}

}  // namespace tessaron::dsp
