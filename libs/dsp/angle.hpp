// The size of a complex number's angle without the library's atan2, for a discriminator that
// reads one on every sample: an odd polynomial and two folds, inline and free of calls.
#pragma once

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace tessaron::dsp {

// |atan2(imaginary, real)| in 0 … π for finite arguments, within 2.5e-7 rad; (0, ±0) gives what
// atan2 gives, 0 or π. atan on 0 … 1 is a minimax polynomial in t², folded out to the octant
// and then to the half plane.
inline double absolute_angle(double imaginary, double real) {
    const double y = std::fabs(imaginary);
    const double x = std::fabs(real);
    const bool steep = y > x;
    // Not steep and x = 0 leaves y = 0 too: the angle is then that of the real axis.
    const double t = steep ? x / y : (x > 0.0 ? y / x : 0.0);
    const double t2 = t * t;
    double atan_t = 0.006811779377366808;
    for (const double c : {-0.033604179955562016, 0.07962362765069902, -0.13233339801993108,
                           0.19807815022831582, -0.33317368006154324, 0.9999961115422417}) {
        atan_t = atan_t * t2 + c;
    }
    atan_t *= t;
    const double folded = steep ? std::numbers::pi / 2.0 - atan_t : atan_t;
    return std::signbit(real) ? std::numbers::pi - folded : folded;
}

}  // namespace tessaron::dsp
