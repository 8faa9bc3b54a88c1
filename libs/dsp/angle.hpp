// The size of a complex number's angle without the library's atan2, for a discriminator that
// reads one on every sample: an odd polynomial and two folds, in vector lanes, free of calls.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <numbers>
#include <span>

#include "dsp/pair.hpp"

namespace tessaron::dsp {

// |atan2(imaginary, real)| in 0 … π of each lane of a vector V of doubles, for finite arguments,
// within 2.5e-7 rad; (0, ±0) gives what atan2 gives, 0 or π. atan on 0 … 1 is a minimax polynomial
// in t², folded out to the octant and then to the half plane. Each lane rounds as the scalar
// operations would, so every vector width gives the same angles to the bit. By reference and
// inlined always: a vector passed or returned by value would take an ABI that depends on the target.
template <typename V>
[[gnu::always_inline]] inline void absolute_angle_lanes(const V& imaginary, const V& real, V& angle) {
    using Bits = decltype(V{} < V{});
    const Bits magnitude_bits = Bits{} + 0x7FFF'FFFF'FFFF'FFFFLL;
    const V y = reinterpret_cast<V>(reinterpret_cast<Bits>(imaginary) & magnitude_bits);
    const V x = reinterpret_cast<V>(reinterpret_cast<Bits>(real) & magnitude_bits);
    // Every test is a floating-point comparison: 64-bit integer comparisons have no SSE2 form and
    // no AVX2 form wider than four lanes, and the compiler then takes the lanes one by one.
    const Bits steep = y > x;
    const V below =
        reinterpret_cast<V>((steep & reinterpret_cast<Bits>(x)) | (~steep & reinterpret_cast<Bits>(y)));
    const V above =
        reinterpret_cast<V>((steep & reinterpret_cast<Bits>(y)) | (~steep & reinterpret_cast<Bits>(x)));
    // Where the larger side is 0 so is the other: the angle is then that of the real axis.
    const V t = reinterpret_cast<V>(~(above == V{}) & reinterpret_cast<Bits>(below / above));
    const V t2 = t * t;
    V atan_t = V{} + 0.006811779377366808;
    for (const double c : {-0.033604179955562016, 0.07962362765069902, -0.13233339801993108,
                           0.19807815022831582, -0.33317368006154324, 0.9999961115422417}) {
        atan_t = atan_t * t2 + c;
    }
    atan_t *= t;
    const Bits folded = (steep & reinterpret_cast<Bits>((V{} + std::numbers::pi / 2.0) - atan_t)) |
                        (~steep & reinterpret_cast<Bits>(atan_t));
    // The sign bit of the real part, -0.0 included, puts the angle in the left half plane: it is
    // read as the sign of ±1.0.
    const Bits sign_bit = Bits{} + static_cast<long long>(0x8000'0000'0000'0000ULL);
    const Bits one_bits = Bits{} + 0x3FF0'0000'0000'0000LL;
    const Bits left = reinterpret_cast<V>((reinterpret_cast<Bits>(real) & sign_bit) | one_bits) < V{};
    angle = reinterpret_cast<V>(
        (left & reinterpret_cast<Bits>((V{} + std::numbers::pi) - reinterpret_cast<V>(folded))) |
        (~left & folded));
}

inline Pair absolute_angle(Pair imaginary, Pair real) {
    Pair angle;
    absolute_angle_lanes(imaginary, real, angle);
    return angle;
}

// absolute_angle of every (imaginary[k], real[k]) to angles[k], as wide as the machine's vectors
// allow (chosen at run time); the spans are as long. Allocates nothing.
void absolute_angles(std::span<const double> imaginary, std::span<const double> real,
                     std::span<double> angles);

}  // namespace tessaron::dsp
