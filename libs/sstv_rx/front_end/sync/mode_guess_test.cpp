/*
 * Checks the matching and the pulse timing separately, at 48 kHz. Hand-written interval lists go
 * straight to guess_mode to pin its tolerance, vote count and tie-breaking, while synthetic pulse
 * trains go sample by sample through SyncIntervalGuess to pin when a guess first appears and what
 * a change of selection discards. The last test fixes the byte values and the permissions of
 * ModeSelection, on which both depend.
 */
#include "sstv_rx/front_end/sync/mode_guess.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessaron::rx {
namespace {

using sstv::SstvMode;

constexpr double RATE = 48000.0;
// Scottie 2: 277.692 ms, 13,329.216 samples at 48 kHz; the tolerance is 0.6 % of that, 79.98.
constexpr double SCOTTIE2_PERIOD = 13329.216;

std::vector<std::uint64_t> intervals_of(std::initializer_list<double> samples) {
    std::vector<std::uint64_t> intervals;
    for (const double s : samples) {
        intervals.push_back(static_cast<std::uint64_t>(std::llround(s)));
    }
    return intervals;
}

TEST(GuessMode, MatchesOneTwoOrThreePeriodsWithinTolerance) {
    const double t = SCOTTIE2_PERIOD;
    const auto automatic = ModeSelection::automatic();
    EXPECT_EQ(guess_mode(intervals_of({t - 79, t + 79, t, t, t - 50, t + 30}), RATE, automatic),
              SstvMode::Scottie2);
    // One interval just outside the tolerance leaves five matches, one short of a guess.
    EXPECT_EQ(guess_mode(intervals_of({t + 81, t, t, t, t, t}), RATE, automatic), std::nullopt);
    // Every other pulse lost.
    EXPECT_EQ(guess_mode(intervals_of({2 * t, 2 * t, 2 * t + 100, 2 * t, 2 * t, 2 * t}), RATE, automatic),
              SstvMode::Scottie2);
    // Six of eight fit; five of eight do not.
    EXPECT_EQ(guess_mode(intervals_of({t, 5000, t, t, 7000, t, t, t}), RATE, automatic), SstvMode::Scottie2);
    EXPECT_EQ(guess_mode(intervals_of({t, 5000, t, t, 7000, t, 9000, t}), RATE, automatic), std::nullopt);
    // Misses of one and two pulses mix: no multiple gathers six.
    EXPECT_EQ(guess_mode(intervals_of({t, 2 * t, t, 2 * t, t, 2 * t, t, 2 * t}), RATE, automatic),
              std::nullopt);
}

TEST(GuessMode, PrefersTheSmallerMultipleOnEqualMatches) {
    // 300 ms is one Robot 72 period and two Robot 36 periods.
    const double robot72 = 0.3 * RATE;
    // Each interval is 14,400 samples, so Robot 72 at k = 1 and Robot 36 at k = 2 both collect six
    // matches and the multiple decides. Fixing the selection to Robot 36 removes its rival, and
    // the double period is then accepted.
    const auto intervals = intervals_of({robot72, robot72, robot72, robot72, robot72, robot72});
    EXPECT_EQ(guess_mode(intervals, RATE, ModeSelection::automatic()), SstvMode::Robot72);
    EXPECT_EQ(guess_mode(intervals, RATE, ModeSelection::fixed(SstvMode::Robot36)), SstvMode::Robot36);
}

TEST(GuessMode, AFixedSelectionIgnoresOtherModes) {
    const double martin1 = 446.446e-3 * RATE;
    const auto intervals = intervals_of({martin1, martin1, martin1, martin1, martin1, martin1});
    EXPECT_EQ(guess_mode(intervals, RATE, ModeSelection::automatic()), SstvMode::Martin1);
    EXPECT_EQ(guess_mode(intervals, RATE, ModeSelection::fixed(SstvMode::Martin1)), SstvMode::Martin1);
    // The intervals are as regular as before, but the only mode left to try has no multiple near
    // 21,429 samples.
    EXPECT_EQ(guess_mode(intervals, RATE, ModeSelection::fixed(SstvMode::Pd120)), std::nullopt);
    EXPECT_EQ(guess_mode(intervals, RATE, ModeSelection::vis_only()), std::nullopt);
    // A mode without raster tables is never guessed, even when fixed.
    const double avt90 = 0.375 * RATE;
    EXPECT_EQ(guess_mode(intervals_of({avt90, avt90, avt90, avt90, avt90, avt90}), RATE,
                         ModeSelection::fixed(SstvMode::Avt90)),
              std::nullopt);
}

// Drives the interval ring with pulses of `pulse` samples at ratio 0.9, starting every `spacing`.
std::vector<std::optional<SstvMode>> pulses(SyncIntervalGuess& guess, std::size_t count, std::size_t pulse,
                                            std::size_t spacing) {
    // Entry p holds what was reported during pulse p and the quiet after it. A pulse starts its
    // slot, so the guess it triggers lands in its own entry, provided that spacing exceeds pulse.
    // The tracker keeps its state between calls, and a second call continues the train without a
    // gap.
    std::vector<std::optional<SstvMode>> results;
    for (std::size_t p = 0; p < count; ++p) {
        std::optional<SstvMode> result;
        for (std::size_t n = 0; n < spacing; ++n) {
            if (auto mode = guess.step(n < pulse ? 0.9 : 0.1)) {
                result = mode;
            }
        }
        results.push_back(result);
    }
    return results;
}

TEST(SyncIntervalGuess, GuessesOnTheSeventhPulseOfTwoMillisecondsOrMore) {
    const auto spacing = static_cast<std::size_t>(std::llround(SCOTTIE2_PERIOD));
    SyncIntervalGuess guess(RATE);
    guess.set_selection(ModeSelection::automatic());
    const auto results = pulses(guess, 8, 96, spacing);
    // The first pulse only sets the starting point; pulses two to six add five intervals, and the
    // seventh, at index 6, brings the sixth.
    for (std::size_t p = 0; p < 6; ++p) {
        EXPECT_EQ(results[p], std::nullopt) << p;
    }
    EXPECT_EQ(results[6], SstvMode::Scottie2);
    EXPECT_EQ(results[7], SstvMode::Scottie2);

    SyncIntervalGuess short_pulses(RATE);
    short_pulses.set_selection(ModeSelection::automatic());
    // At 95 samples a pulse ends one short of the 96 that make 2 ms, so none is counted, however
    // many follow.
    for (const auto& result : pulses(short_pulses, 10, 95, spacing)) {
        EXPECT_EQ(result, std::nullopt);
    }
}

TEST(SyncIntervalGuess, ADifferentSelectionStartsTheRingOver) {
    const auto spacing = static_cast<std::size_t>(std::llround(SCOTTIE2_PERIOD));
    SyncIntervalGuess guess(RATE);
    guess.set_selection(ModeSelection::automatic());
    pulses(guess, 6, 200, spacing);
    guess.set_selection(ModeSelection::automatic());  // the same: nothing forgotten
    // Six pulses left five intervals stored, so a single further pulse completes the six. Had the
    // repeated selection cleared the ring, this one would merely have been a new first pulse.
    EXPECT_EQ(pulses(guess, 1, 200, spacing)[0], SstvMode::Scottie2);

    guess.set_selection(ModeSelection::fixed(SstvMode::Scottie2));
    // Although the mode is the same, the selection differs from automatic, so seven fresh pulses
    // are needed again.
    const auto results = pulses(guess, 7, 200, spacing);
    EXPECT_EQ(results[5], std::nullopt);
    EXPECT_EQ(results[6], SstvMode::Scottie2);
}

TEST(ModeSelection, BytesAndTheirMeaning) {
    EXPECT_EQ(ModeSelection::from_byte(43), ModeSelection::vis_only());
    EXPECT_EQ(ModeSelection::from_byte(44), ModeSelection::automatic());
    // The byte is the mode's enumerator value, so reordering the modes would change what a shared
    // byte means.
    EXPECT_EQ(ModeSelection::from_byte(13)->fixed_mode(), SstvMode::Pd120);
    EXPECT_EQ(ModeSelection::from_byte(45), std::nullopt);
    EXPECT_EQ(ModeSelection::automatic().fixed_mode(), std::nullopt);
    EXPECT_NE(ModeSelection::fixed(SstvMode::Pd120), ModeSelection::fixed(SstvMode::Pd90));
    EXPECT_TRUE(ModeSelection::automatic().allows_guess(SstvMode::Pd90));
    // VIS only needs no special case in allows_guess: its byte, 43, equals no mode's value, so the
    // comparison fails.
    EXPECT_FALSE(ModeSelection::vis_only().allows_guess(SstvMode::Pd90));
    EXPECT_FALSE(ModeSelection::fixed(SstvMode::Pd120).allows_guess(SstvMode::Pd90));
}

}  // namespace
}  // namespace tessaron::rx
