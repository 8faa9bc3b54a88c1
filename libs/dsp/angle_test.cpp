#include "dsp/angle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tessaron::dsp {
namespace {

constexpr double TOLERANCE = 2.5e-7;

// Both lanes of absolute_angle against the library's atan2, the second lane on the point
// reflected through the origin so that the lanes take different folds.
void expect_angles(double imaginary, double real) {
    const Pair angles = absolute_angle(Pair{imaginary, -imaginary}, Pair{real, -real});
    ASSERT_NEAR(angles[0], std::fabs(std::atan2(imaginary, real)), TOLERANCE) << imaginary << ", " << real;
    ASSERT_NEAR(angles[1], std::fabs(std::atan2(-imaginary, -real)), TOLERANCE) << imaginary << ", " << real;
}

// Every direction of the plane, at magnitudes from the smallest normal double to the largest
// that squares nowhere.
TEST(AbsoluteAngle, FollowsAtan2AllRoundThePlane) {
    constexpr int STEPS = 200'000;
    for (const double magnitude : {1e-300, 1e-8, 1.0, 3.7e5, 1e300}) {
        for (int k = 0; k <= STEPS; ++k) {
            const double theta = -std::numbers::pi + 2.0 * std::numbers::pi * k / STEPS;
            expect_angles(magnitude * std::sin(theta), magnitude * std::cos(theta));
        }
    }
}

// The axes, the diagonals and the signed zeros, where the folds meet.
TEST(AbsoluteAngle, MatchesAtan2WhereTheFoldsMeet) {
    constexpr double pi = std::numbers::pi;
    const struct {
        double imaginary;
        double real;
        double angle;
    } cases[] = {
        {0.0, 1.0, 0.0},
        {-0.0, 1.0, 0.0},
        {0.0, -1.0, pi},
        {-0.0, -1.0, pi},
        {1.0, 0.0, pi / 2.0},
        {-1.0, 0.0, pi / 2.0},
        {1.0, -0.0, pi / 2.0},
        {1.0, 1.0, pi / 4.0},
        {-2.0, -2.0, 0.75 * pi},
        {0.0, 0.0, 0.0},
        {0.0, -0.0, pi},
        {1e-300, 1e300, 0.0},
        {1e300, -1e-300, pi / 2.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(absolute_angle(broadcast(c.imaginary), broadcast(c.real))[0], c.angle, TOLERANCE)
            << c.imaginary << ", " << c.real;
        expect_angles(c.imaginary, c.real);
    }
}

// The span form, at every length about the vector width, gives the two-lane angles to the bit.
TEST(AbsoluteAngles, MatchTheTwoLaneFormToTheBitAtEveryLength) {
    for (const std::size_t length : {0U, 1U, 2U, 7U, 8U, 9U, 16U, 23U}) {
        std::vector<double> imaginary(length);
        std::vector<double> real(length);
        for (std::size_t k = 0; k < length; ++k) {
            const double theta = 0.77 * static_cast<double>(k) - 3.0;
            imaginary[k] = std::sin(theta) * (k % 3 == 0 ? -1.0 : 1.0);
            real[k] = std::cos(theta);
        }
        std::vector<double> angles(length, -1.0);
        absolute_angles(imaginary, real, angles);
        for (std::size_t k = 0; k < length; ++k) {
            EXPECT_EQ(angles[k], absolute_angle(broadcast(imaginary[k]), broadcast(real[k]))[0])
                << "length " << length << ", index " << k;
        }
    }
}

}  // namespace
}  // namespace tessaron::dsp
