/*
 * Feeds PlaybackWatch invented times and frame counts, so three seconds of silence cost no
 * waiting. A table runs each case on a fresh watch through a series of looks, where a failure may
 * come only at the last one. A second test uses lengths too long to express in nanoseconds.
 */
#include "sound/playback_watch.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;
using Clock = PlaybackWatch::Clock;

constexpr std::uint32_t RATE = 48'000;

// What the stream has played by a time after the start of playback, as one frame sees it.
struct Look {
    std::chrono::milliseconds at;
    std::uint64_t played;
};

TEST(PlaybackWatch, AStreamThatStopsPlayingOrOverrunsFails) {
    struct Case {
        std::string_view what;
        std::uint64_t total_samples;  // 0 for a tone
        std::vector<Look> looks;
        std::optional<AppError> last;  // what the last look gives; every earlier one gives nothing
    };
    // 10 * RATE frames last 10 s, so a picture becomes overdue only after 15 s: 15 s passes and
    // 15,001 ms fails. The stall limit is inclusive, so 2,999 ms passes and 3 s fails. In the last
    // case the count has just changed, which rules out a stall and leaves the overrun to be
    // reported.
    const Case cases[] = {
        {"playing on", 10 * RATE, {{1s, 48'000}, {2s, 96'000}, {9s, 432'000}}, std::nullopt},
        {"nothing played yet for just under 3 s", 10 * RATE, {{2999ms, 0}}, std::nullopt},
        {"nothing played at all for 3 s", 10 * RATE, {{3s, 0}}, AppError::playback_stalled()},
        {"nothing new for 3 s after some progress",
         10 * RATE,
         {{1s, 4'800}, {3999ms, 4'800}, {4s, 4'800}},
         AppError::playback_stalled()},
        {"a slow trickle is no stall", 10 * RATE, {{2s, 1}, {4s, 2}, {6s, 3}}, std::nullopt},
        {"a tone stalls as well", 0, {{1s, 48'000}, {4s, 48'000}}, AppError::playback_stalled()},
        {"a picture at its length plus 5 s",
         10 * RATE,
         {{5s, 240'000}, {10s, 470'000}, {15s, 479'000}},
         std::nullopt},
        {"a picture past its length plus 5 s",
         10 * RATE,
         {{5s, 240'000}, {10s, 470'000}, {15001ms, 479'000}},
         AppError::playback_overdue()},
        {"a tone has no length to overrun",
         0,
         {{2s, 1}, {4s, 2}, {6s, 3}, {8s, 4}, {10s, 5}, {12s, 6}},
         std::nullopt},
        {"an overrun found in a late frame", 10 * RATE, {{20s, 479'000}}, AppError::playback_overdue()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Clock::time_point start{1h};
        PlaybackWatch watch(start, 0);
        for (std::size_t index = 0; index < c.looks.size(); ++index) {
            const Look& look = c.looks[index];
            const auto failure = watch.check(start + look.at, look.played, c.total_samples, RATE);
            // Earlier looks must give nothing, so a failure that comes too soon is caught as well.
            EXPECT_EQ(failure, index + 1 == c.looks.size() ? c.last : std::nullopt) << "look " << index;
        }
    }
}

TEST(PlaybackWatch, AnImpossibleLengthNeitherWrapsNorOverflows) {
    const Clock::time_point start{1h};
    PlaybackWatch watch(start, 0);
    // At 1 Hz this length is about 1.8e28 ns and at 48 kHz about 3.8e23 ns, both far above the
    // 9.2e18 a signed 64-bit count holds. A wrapped length could turn out short or negative and
    // report an overrun.
    EXPECT_EQ(watch.check(start + 1s, 1, std::numeric_limits<std::uint64_t>::max(), 1), std::nullopt);
    EXPECT_EQ(watch.check(start + 2s, 2, std::numeric_limits<std::uint64_t>::max(), RATE), std::nullopt);
}

}  // namespace
}  // namespace tessaron::app
