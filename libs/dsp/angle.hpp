// The size of a complex number's angle without the library's atan2, for a discriminator that
// reads one on every sample: an odd polynomial and two folds, two numbers at a time, free of calls.
#pragma once

#include <initializer_list>
#include <numbers>

#include "dsp/pair.hpp"

namespace tessaron::dsp {

// |atan2(imaginary, real)| in 0 … π of each lane, for finite arguments, within 2.5e-7 rad;
// (0, ±0) gives what atan2 gives, 0 or π. atan on 0 … 1 is a minimax polynomial in t², folded
// out to the octant and then to the half plane.
inline Pair absolute_angle(Pair imaginary, Pair real) {
    const Pair y = abs(imaginary);
    const Pair x = abs(real);
    const PairBits steep = y > x;
    const Pair below = select(steep, x, y);
    const Pair above = select(steep, y, x);
    // Where the larger side is 0 so is the other: the angle is then that of the real axis.
    const Pair t = zero_where(above == broadcast(0.0), below / above);
    const Pair t2 = t * t;
    Pair atan_t = broadcast(0.006811779377366808);
    for (const double c : {-0.033604179955562016, 0.07962362765069902, -0.13233339801993108,
                           0.19807815022831582, -0.33317368006154324, 0.9999961115422417}) {
        atan_t = atan_t * t2 + broadcast(c);
    }
    atan_t *= t;
    const Pair folded = select(steep, broadcast(std::numbers::pi / 2.0) - atan_t, atan_t);
    return select(sign_set(real), broadcast(std::numbers::pi) - folded, folded);
}

}  // namespace tessaron::dsp
