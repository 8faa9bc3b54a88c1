#include "dsp/angle.hpp"

#include <algorithm>
#include <cstring>

#include "base/invariant.hpp"
#include "base/target_clones.hpp"

namespace tessaron::dsp {
namespace {

// Eight doubles: one AVX-512 register, two AVX or four SSE2 ones.
using Octet = double __attribute__((vector_size(8 * sizeof(double))));
constexpr std::size_t OCTET = 8;

TESSARON_TARGET_CLONES("avx512f", "avx2", "default")
void angles_of_octets(const double* imaginary, const double* real, double* angles, std::size_t count) {
    for (std::size_t k = 0; k + OCTET <= count; k += OCTET) {
        Octet y;
        Octet x;
        std::memcpy(&y, imaginary + k, sizeof y);
        std::memcpy(&x, real + k, sizeof x);
        Octet angle;
        absolute_angle_lanes(y, x, angle);
        std::memcpy(angles + k, &angle, sizeof angle);
    }
}

}  // namespace

void absolute_angles(std::span<const double> imaginary, std::span<const double> real,
                     std::span<double> angles) {
    base::check_invariant(imaginary.size() == angles.size() && real.size() == angles.size(),
                          "one angle per complex number");
    const std::size_t whole = angles.size() - angles.size() % OCTET;
    angles_of_octets(imaginary.data(), real.data(), angles.data(), whole);
    // The rest padded to one octet with zeros, whose angle is 0.
    double y[OCTET]{};
    double x[OCTET]{};
    double rest[OCTET];
    const std::size_t left = angles.size() - whole;
    std::copy_n(imaginary.begin() + static_cast<std::ptrdiff_t>(whole), left, y);
    std::copy_n(real.begin() + static_cast<std::ptrdiff_t>(whole), left, x);
    angles_of_octets(y, x, rest, OCTET);
    std::copy_n(rest, left, angles.begin() + static_cast<std::ptrdiff_t>(whole));
}

}  // namespace tessaron::dsp
