#include "sstv_rx/front_end/sync/zero_crossing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace tessaron::rx {
namespace {

TEST(ZeroCrossingEstimator, ReadsHalfPeriodsOfATone) {
    const double rate = 48000.0;
    ZeroCrossingEstimator estimator(rate);
    int readings = 0;
    for (int n = 0; n < 4800; ++n) {
        const double y = std::sin(2.0 * std::numbers::pi * 1234.0 * n / rate + 0.3);
        if (const auto hz = estimator.step(y)) {
            EXPECT_NEAR(*hz, 1234.0, 0.5);
            ++readings;
        }
    }
    // Two crossings a period, the first one without a predecessor.
    EXPECT_NEAR(readings, 2 * 123 - 1, 2);
}

TEST(ZeroCrossingEstimator, CrossingsCloserThanOneSampleGiveNothing) {
    ZeroCrossingEstimator estimator(8000.0);
    EXPECT_EQ(estimator.step(1.0), std::nullopt);
    EXPECT_EQ(estimator.step(-0.01), std::nullopt);  // the first crossing, at 1 − 0.01 ÷ 1.01
    const double second = 2.0 - 1.0 / 1.01;
    EXPECT_EQ(estimator.step(1.0), std::nullopt);  // 0.02 samples after the first
    // Measured from the crossing that was too close, which is remembered all the same.
    EXPECT_DOUBLE_EQ(*estimator.step(-1.0), 0.5 * 8000.0 / (2.5 - second));
    // Zero counts as the positive side.
    EXPECT_DOUBLE_EQ(*estimator.step(0.0), 0.5 * 8000.0 / 1.5);
    EXPECT_EQ(estimator.step(0.0), std::nullopt);
}

}  // namespace
}  // namespace tessaron::rx
