/*
 * Checks choose_rate against a 44.1 kHz default, one range at a time, so that a result of 48,000
 * can only come from the range and 44,100 only from the fallback.
 */
#include "audio/stream_choice.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron::audio {
namespace {

using host::Direction;
using host::SampleFormat;
using host::StreamConfig;
using host::SupportedStreamConfigRange;

// Capture keeps channel 0 of whatever layout it gets, so any range covering 48 kHz will do; playback
// must play the default's layout at that rate.
TEST(ChooseRate, InputLooksAtTheRateOnlyAndOutputAlsoAtChannelsAndFormat) {
    const StreamConfig cd_stereo{2, 44'100, SampleFormat::I16};
    struct Case {
        const char* label;
        SupportedStreamConfigRange range;
        std::uint32_t input;
        std::uint32_t output;
    };
    // Each row changes one thing from the first. The second and third separate the directions:
    // input still gets 48,000 while output falls back. The last ends at 47,999 to pin the upper
    // bound to the exact hertz.
    const Case cases[] = {
        {"same layout", {2, 8'000, 96'000, std::nullopt, SampleFormat::I16}, 48'000, 48'000},
        {"other format", {2, 8'000, 96'000, std::nullopt, SampleFormat::F32}, 48'000, 44'100},
        {"other channels", {1, 8'000, 96'000, std::nullopt, SampleFormat::I16}, 48'000, 44'100},
        {"above 48 kHz", {2, 88'200, 96'000, std::nullopt, SampleFormat::I16}, 44'100, 44'100},
        {"below 48 kHz", {2, 8'000, 47'999, std::nullopt, SampleFormat::I16}, 44'100, 44'100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<SupportedStreamConfigRange> ranges{c.range};
        EXPECT_EQ(choose_rate(Direction::Input, cd_stereo, ranges), c.input);
        EXPECT_EQ(choose_rate(Direction::Output, cd_stereo, ranges), c.output);
    }
    // No ranges at all, as after a failed listing, must give the default rate.
    EXPECT_EQ(choose_rate(Direction::Input, cd_stereo, {}), 44'100u);
}

}  // namespace
}  // namespace tessaron::audio
