// Float-to-integer conversions that are defined for every input.
// A plain cast of NaN or of an out-of-range value is undefined behaviour in C++; these helpers
// map NaN to 0 and clamp everything else to the target type's range.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace tessaron::base {

// Truncates toward zero, then saturates. NaN gives 0.
template <std::integral T>
constexpr T saturating_truncate(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Compare against the bounds as doubles: the largest 64-bit values are not exact in a double,
    // so the upper test uses >= on 2^bits, which is exact.
    constexpr double lowest = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double above_max = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (value <= lowest) {
        return std::numeric_limits<T>::lowest();
    }
    if (value >= above_max) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(value);
}

// Half away from zero, as std::round, without a call into the maths library on machines
// without a rounding instruction (the pixel filters round every level). Below 2^52 the
// truncation and the fraction left are exact; from there on every double is whole. NaN stays.
constexpr double round_half_away(double value) {
    constexpr double WHOLE_FROM = 4503599627370496.0;  // 2^52
    if (!(value < WHOLE_FROM && value > -WHOLE_FROM)) {
        return value;
    }
    const auto whole = static_cast<double>(static_cast<std::int64_t>(value));
    const double fraction = value - whole;
    // Counted from the comparisons rather than branched on: the fraction of a noisy level is random.
    return whole +
           static_cast<double>(static_cast<int>(fraction >= 0.5) - static_cast<int>(fraction <= -0.5));
}

// Rounds half away from zero (as std::round does), then saturates. NaN gives 0.
template <std::integral T>
constexpr T saturating_round(double value) {
    return saturating_truncate<T>(round_half_away(value));
}

// Rounds toward positive infinity, then saturates. NaN gives 0.
template <std::integral T>
constexpr T saturating_ceil(double value) {
    return saturating_truncate<T>(std::ceil(value));
}

// Rounds toward negative infinity, then saturates. NaN gives 0.
template <std::integral T>
constexpr T saturating_floor(double value) {
    return saturating_truncate<T>(std::floor(value));
}

}  // namespace tessaron::base
