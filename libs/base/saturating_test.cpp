/*
 * Pins the conversions at the inputs where a plain cast or a naive rounding goes wrong: NaN,
 * infinities, the edges of each integer type, and values next to a half. Truncation is tested
 * first because rounding, ceiling and floor all end in it. Rounding is then compared with
 * std::round on chosen and pseudo-random values.
 */
#include "base/saturating.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tessaron::base {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(Saturating, TruncateHandlesEveryInput) {
    EXPECT_EQ(saturating_truncate<std::int32_t>(NaN), 0);
    EXPECT_EQ(saturating_truncate<std::int32_t>(Inf), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturating_truncate<std::int32_t>(-Inf), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(saturating_truncate<std::int32_t>(2.9), 2);
    EXPECT_EQ(saturating_truncate<std::int32_t>(-2.9), -2);
    EXPECT_EQ(saturating_truncate<std::uint8_t>(-0.5), 0);
    // Below 256, so it is truncated and not clamped; 256.0 on the next line is the first value
    // that saturates.
    EXPECT_EQ(saturating_truncate<std::uint8_t>(255.99), 255);
    EXPECT_EQ(saturating_truncate<std::uint8_t>(256.0), 255);
    EXPECT_EQ(saturating_truncate<std::uint8_t>(-1e300), 0);
}

TEST(Saturating, SixtyFourBitBoundsAreExact) {
    // 2^63 and 2^64 are exact doubles; anything at or above them must saturate, not wrap.
    EXPECT_EQ(saturating_truncate<std::int64_t>(9223372036854775808.0),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturating_truncate<std::int64_t>(-9223372036854775808.0),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(saturating_truncate<std::uint64_t>(18446744073709551616.0),
              std::numeric_limits<std::uint64_t>::max());
    // 2^64 - 2048 is the largest double below 2^64, so it must convert exactly instead of
    // saturating. The signed case below does the same with 2^63 - 1024.
    EXPECT_EQ(saturating_truncate<std::uint64_t>(18446744073709549568.0), 18446744073709549568ULL);
    EXPECT_EQ(saturating_truncate<std::int64_t>(9223372036854774784.0), 9223372036854774784LL);
}

TEST(Saturating, RoundGoesHalfAwayFromZero) {
    EXPECT_EQ(saturating_round<std::int32_t>(2.5), 3);
    EXPECT_EQ(saturating_round<std::int32_t>(-2.5), -3);
    EXPECT_EQ(saturating_round<std::int32_t>(2.4999), 2);
    EXPECT_EQ(saturating_round<std::uint8_t>(254.5), 255);
    EXPECT_EQ(saturating_round<std::uint8_t>(300.0), 255);
    EXPECT_EQ(saturating_round<std::uint8_t>(NaN), 0);
    EXPECT_EQ(saturating_round<std::uint8_t>(-0.4), 0);
    // Next to halves, at the edge of whole doubles and beyond: as std::round.
    for (const double value :
         {0.49999999999999994, -0.49999999999999994, 0.5, -0.5, 1.5, -1.5, 127.49999999999999,
          4503599627370495.5, -4503599627370495.5, 4503599627370497.0, 1e18, -1e18}) {
        // The first value is the double just under 0.5: adding 0.5 and truncating would give 1,
        // where std::round gives 0. All values fit in 64 bits, so the plain cast on the right is
        // defined.
        EXPECT_EQ(saturating_round<std::int64_t>(value), static_cast<std::int64_t>(std::round(value)))
            << value;
    }
    // Random values over many scales.
    std::uint64_t seed = 1;
    for (int k = 0; k < 100000; ++k) {
        // Unsigned arithmetic wraps, and the fixed seed makes a failure repeatable.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits divided by 2^53 give 0 up to but not including 1; less 0.5 and scaled by
        // 2^0 to 2^59, the magnitude stays within 2^58.
        const double value = std::ldexp(static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5, k % 60);
        ASSERT_EQ(saturating_round<std::int64_t>(value), static_cast<std::int64_t>(std::round(value)))
            << value;
    }
}

TEST(Saturating, CeilAndFloor) {
    EXPECT_EQ(saturating_ceil<std::uint64_t>(1.0000001), 2U);
    // The ceiling is -3, which an unsigned target clamps to 0.
    EXPECT_EQ(saturating_ceil<std::uint64_t>(-3.5), 0U);
    EXPECT_EQ(saturating_floor<std::int64_t>(-3.5), -4);
    EXPECT_EQ(saturating_floor<std::int64_t>(NaN), 0);
}

}  // namespace
}  // namespace tessaron::base
