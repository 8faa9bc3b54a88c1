/*
 * Pins the transmit time budget and its conversion to samples. The conversion is checked first, on
 * hand-worked values and against a 128-bit reference. The mode budgets are then compared with
 * durations in milliseconds, covering the plain case, the longer Scottie leader and the tail with
 * an FSK ID.
 */
#include "sstv/tx/budget.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/uint128.hpp"

namespace tessaron::sstv {
namespace {

// Picoseconds in a millisecond, the unit the budgets count in.
constexpr std::uint64_t MS = 1'000'000'000;

// The parsed value is dereferenced unchecked, so `call` must be one that parses.
fskid::FskIdFrame frame_of(std::string_view call) {
    return fskid::encode_fskid_frame(*fskid::FskIdValue::parse(call), std::nullopt);
}

TEST(SamplePosition, RoundsUpExactly) {
    EXPECT_EQ(sample_position(0, 48000), 0u);
    // One picosecond is a tiny part of a sample, yet it counts as a whole one.
    EXPECT_EQ(sample_position(1, 48000), 1u);
    EXPECT_EQ(sample_position(1'000'000'000'000, 48000), 48000u);
    EXPECT_EQ(sample_position(1'000'000'000'001, 48000), 48001u);
    EXPECT_EQ(sample_position(1710 * MS, 44100), 75411u);  // 75,411 exactly
    EXPECT_EQ(sample_position(1710 * MS + 1, 44100), 75412u);
    // The largest inputs: their product needs 128 bits, but the result fits 64.
    EXPECT_EQ(
        sample_position(std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint32_t>::max()),
        79228162495817594u);
}

TEST(SamplePosition, AgreesWithTheExactCeilingOnEitherSideOfTheSixtyFourBitRates) {
    const std::uint64_t times[] = {0,
                                   1,
                                   999'999'999'999,
                                   1'000'000'000'000,
                                   123'456'789'012'345'678,
                                   std::numeric_limits<std::uint64_t>::max()};
    // 18,446,743 is the last rate handled in 64-bit arithmetic and 18,446,744 the first that takes
    // the 128-bit path, so the pair straddles the switch.
    const std::uint32_t rates[] = {
        1,          6000,       48000,         384'000,
        18'446'743, 18'446'744, 1'000'000'000, std::numeric_limits<std::uint32_t>::max()};
    for (const std::uint64_t time : times) {
        for (const std::uint32_t rate : rates) {
            const base::Uint128 scaled = static_cast<base::Uint128>(time) * rate;
            const auto exact = static_cast<std::uint64_t>((scaled + 999'999'999'999) / 1'000'000'000'000);
            EXPECT_EQ(sample_position(time, rate), exact) << time << " ps at " << rate << " Hz";
        }
    }
}

TEST(TransmitBudget, Robot36At48kHz) {
    const TransmitBudget budget = transmit_budget(SstvMode::Robot36, std::nullopt);
    // 800 ms of preamble and 910 ms of VIS header.
    EXPECT_EQ(budget.leader_ps, 1710 * MS);
    EXPECT_EQ(budget.picture_ps, 36000 * MS);
    EXPECT_EQ(budget.tail_ps, 500 * MS);
    const SampleBudget samples = sample_budget(budget, 48000);
    EXPECT_EQ(samples.leader_samples, 82080u);
    EXPECT_EQ(samples.picture_samples, 1728000u);
    // The total time is 38.21 s, and 38.21 × 48,000 is exact.
    EXPECT_EQ(samples.total_samples, 1834080u);
    // 38.21 × 11,025 is 421,265.25, rounded up.
    EXPECT_EQ(sample_budget(budget, 11025).total_samples, 421266u);
}

TEST(TransmitBudget, ScottieLeaderCarriesThePrefix) {
    for (SstvMode mode : {SstvMode::Scottie1, SstvMode::Scottie2, SstvMode::ScottieDx}) {
        // The prefix adds 9 ms to the 1,710 ms the other modes have.
        EXPECT_EQ(transmit_budget(mode, std::nullopt).leader_ps, 1719 * MS);
    }
    for (SstvMode mode : {SstvMode::Martin1, SstvMode::Martin2, SstvMode::Pd290, SstvMode::Robot72}) {
        EXPECT_EQ(transmit_budget(mode, std::nullopt).leader_ps, 1710 * MS);
    }
    EXPECT_EQ(transmit_budget(SstvMode::Martin1, std::nullopt).picture_ps, 114'290'176 * 1'000'000ULL);
}

TEST(TransmitBudget, FskIdLengthensTheTail) {
    const fskid::FskIdFrame frame = frame_of("JA1ABC");
    ASSERT_EQ(frame.count, 9);
    // The frame itself takes 1,410 ms; the gap and closing silence add 800 ms.
    EXPECT_EQ(transmit_budget(SstvMode::Pd120, frame).tail_ps, 2210 * MS);
}

}  // namespace
}  // namespace tessaron::sstv
