/*
 * Turns whole spans of complex numbers into angle sizes by running absolute_angle_lanes over
 * vectors of the width run_widest picks. The largest part that fills whole batches of WIDEST_LANES
 * goes straight from the spans to the output; what is left goes through padded stack buffers and
 * the same kernel, so no separate scalar loop is needed.
 */
#include "dsp/angle.hpp"

#include <algorithm>
#include <cstring>

#include "base/invariant.hpp"
#include "dsp/widest_lanes.hpp"

namespace tessaron::dsp {
namespace {

struct AnglesInLanes {
    template <typename V>
    [[gnu::always_inline]] static inline void run(const double* imaginary, const double* real, double* angles,
                                                  std::size_t count) {
        constexpr std::size_t LANES = sizeof(V) / sizeof(double);
        // Only whole vectors are taken: a tail shorter than LANES would stay unwritten, so both
        // calls below pass multiples of WIDEST_LANES.
        for (std::size_t k = 0; k + LANES <= count; k += LANES) {
            V y;
            V x;
            std::memcpy(&y, imaginary + k, sizeof y);
            std::memcpy(&x, real + k, sizeof x);
            V angle;
            absolute_angle_lanes(y, x, angle);
            std::memcpy(angles + k, &angle, sizeof angle);
        }
    }
};

void angles_of(const double* imaginary, const double* real, double* angles, std::size_t count) {
    run_widest<AnglesInLanes>(imaginary, real, angles, count);
}

}  // namespace

void absolute_angles(std::span<const double> imaginary, std::span<const double> real,
                     std::span<double> angles) {
    // Checked first, as the raw pointers below carry no lengths.
    base::check_invariant(imaginary.size() == angles.size() && real.size() == angles.size(),
                          "one angle per complex number");
    const std::size_t whole = angles.size() - angles.size() % WIDEST_LANES;
    angles_of(imaginary.data(), real.data(), angles.data(), whole);
    // The rest padded to the widest batch with zeros, whose angle is 0.
    double y[WIDEST_LANES]{};
    double x[WIDEST_LANES]{};
    double rest[WIDEST_LANES];
    const std::size_t left = angles.size() - whole;
    std::copy_n(imaginary.begin() + static_cast<std::ptrdiff_t>(whole), left, y);
    std::copy_n(real.begin() + static_cast<std::ptrdiff_t>(whole), left, x);
    angles_of(y, x, rest, WIDEST_LANES);
    // Only the first `left` angles are kept; those of the padding are dropped.
    std::copy_n(rest, left, angles.begin() + static_cast<std::ptrdiff_t>(whole));
}

}  // namespace tessaron::dsp
