/*
 * Turns an `IirSpec` into a ready `IirFilter`. `validate` refuses bad specs first, in a fixed
 * order; then each conjugate pole pair of the analog prototype becomes one biquad, and an odd
 * order adds a first-order section for the real pole.
 */
#include "dsp/filter/iir_design.hpp"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace tessaron::dsp {
namespace {

bool is_positive_finite(double value) {
    return std::isfinite(value) && value > 0.0;
}

[[nodiscard]] std::expected<void, FilterError> validate(const IirSpec& spec) {
    if (spec.order == 0) {
        return std::unexpected(FilterError::InvalidOrder);
    }
    if (!is_positive_finite(spec.sample_rate)) {
        return std::unexpected(FilterError::InvalidRate);
    }
    if (!is_positive_finite(spec.cutoff_hz) || spec.cutoff_hz >= spec.sample_rate / 2.0) {
        return std::unexpected(FilterError::InvalidFrequency);
    }
    if (spec.kind == IirKind::ChebyshevI && !is_positive_finite(spec.ripple_db)) {
        return std::unexpected(FilterError::InvalidRipple);
    }
    return {};
}

}  // namespace

std::expected<IirFilter, FilterError> design_iir_lowpass(const IirSpec& spec) {
    if (auto valid = validate(spec); !valid) {
        return std::unexpected(valid.error());
    }
    constexpr double pi = std::numbers::pi;
    const std::uint32_t n = spec.order;
    const double order = static_cast<double>(n);
    // The bilinear transform bends the frequency axis; taking the tangent here puts the cutoff
    // exactly at `cutoff_hz`.
    const double prewarped = std::tan(pi * spec.cutoff_hz / spec.sample_rate);
    const bool chebyshev = spec.kind == IirKind::ChebyshevI;
    // The Chebyshev pole ellipse: 0 for Butterworth, where it is not used.
    const double g =
        chebyshev ? std::asinh(1.0 / std::sqrt(std::pow(10.0, spec.ripple_db / 10.0) - 1.0)) / order : 0.0;

    std::vector<BiquadSection> sections;
    sections.reserve(n / 2 + n % 2);
    for (std::uint32_t k = 0; k < n / 2; ++k) {
        // The angle of the pole pair from the negative real axis. Order 4 gives pi/8 and 3pi/8;
        // order 3 gives pi/3, leaving angle 0 to the real pole.
        const double theta = static_cast<double>(2 * k + 1 + n % 2) * pi / (2.0 * order);
        double sigma = std::cos(theta);
        double radius = 1.0;
        if (chebyshev) {
            sigma = std::sinh(g) * std::cos(theta);
            const double imaginary = std::sin(theta) * std::cosh(g);
            radius = std::sqrt(imaginary * imaginary + sigma * sigma);
        }
        const double a = (prewarped * radius) * (prewarped * radius);
        const double b = 2.0 * prewarped * sigma;
        const double l = 1.0 + b + a;
        // Numerator and denominator both sum to 4a / l at DC, so each section has unit gain there.
        sections.push_back({
            .b0 = a / l,
            .b1 = 2.0 * a / l,
            .b2 = a / l,
            .a1 = 2.0 * (a - 1.0) / l,
            .a2 = (1.0 - b + a) / l,
        });
    }
    if (n % 2 == 1) {
        const double sigma0 = chebyshev ? std::sinh(g) : 1.0;
        const double c = prewarped * sigma0;
        sections.push_back({
            .b0 = c / (1.0 + c),
            .b1 = c / (1.0 + c),
            .b2 = 0.0,
            .a1 = (c - 1.0) / (1.0 + c),
            .a2 = 0.0,
        });
    }
    // An even-order Chebyshev response has its ripple minimum at DC, so the unit DC gain is
    // lowered. The factor is shared evenly: 1 dB at order 4 is 0.891 in all, 0.944 for each of two
    // sections.
    if (chebyshev && n % 2 == 0) {
        const double scale =
            std::pow(std::pow(10.0, -spec.ripple_db / 20.0), 1.0 / static_cast<double>(n / 2));
        for (BiquadSection& section : sections) {
            section.b0 *= scale;
            section.b1 *= scale;
            section.b2 *= scale;
        }
    }
    // `create` also catches coefficients that overflowed or became NaN above, which `validate`
    // can't foresee.
    return IirFilter::create(std::move(sections));
}

}  // namespace tessaron::dsp
