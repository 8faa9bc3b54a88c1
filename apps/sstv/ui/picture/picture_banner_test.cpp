/*
 * Checks the functions that choose the picture area's banner text, progress fraction and geometry
 * line. The receive cases feed a hold flag and a state to receive_banner. The transmit side is
 * tested in two steps: transmit_position turns a played position into a stage and row, and such
 * positions then go with a tone flag, a phase and readiness into transmit_banner and
 * transmit_progress. Expected texts are message ids with arguments, not translated strings, so no
 * localizer is needed.
 */
#include "ui/picture/picture_banner.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessaron::app {
namespace {

using Stage = TransmitPosition::Stage;

shell::TextArgument number(std::string name, double value) {
    return {std::move(name), value};
}

TEST(PictureBanner, TheReceiveTabFollowsHoldThenTheReceiveState) {
    struct Case {
        bool held;
        rx::ReceiveState state;
        LocalizedText banner;
    };
    // Hold wins over the state, so both held cases expect the muted text, even in the middle of a
    // picture. The percentage is a rounded whole number: 130 of 256 is 50.78, hence 51. A total of
    // 0 gives 0 instead of dividing by zero, and 300 of 256 stops at 100.
    const Case cases[] = {
        {true, rx::ReceiveState::receiving(10, 256), {"state-rx-muted", {}}},
        {true, {rx::ReceiveStateTag::Complete}, {"state-rx-muted", {}}},
        {false, {rx::ReceiveStateTag::Acquiring}, {"state-receiving", {number("percent", 0)}}},
        {false, rx::ReceiveState::receiving(130, 256), {"state-receiving", {number("percent", 51)}}},
        {false, rx::ReceiveState::receiving(130, 0), {"state-receiving", {number("percent", 0)}}},
        {false, rx::ReceiveState::receiving(300, 256), {"state-receiving", {number("percent", 100)}}},
        {false, {rx::ReceiveStateTag::Complete}, {"state-complete", {}}},
        {false, {rx::ReceiveStateTag::Stopped}, {"state-stopped", {}}},
        {false, {rx::ReceiveStateTag::Waiting}, {"state-waiting", {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state.tag));
        EXPECT_EQ(receive_banner(c.held, c.state), c.banner);
    }
}

TEST(PictureBanner, TheRowIsFormedInOneHundredAndTwentyEightBits) {
    // PD290 at 48 kHz: 308 line pairs of 937.28 ms.
    constexpr std::uint64_t start = 30'000;
    // 308 × 0.93728 s × 48,000 is 13,856,747.52, rounded up to a whole sample. Each line pair
    // holds two rows, hence 616 below.
    constexpr std::uint64_t length = 13'856'748;
    constexpr std::uint64_t rows = 616;
    // One sample before the start is still the leader, while the start itself already belongs to
    // row 0.
    EXPECT_EQ(transmit_position(start - 1, start, length, rows), TransmitPosition{});
    EXPECT_EQ(transmit_position(start, start, length, rows), (TransmitPosition{Stage::Picture, 0, rows}));
    // The length is even, so this is exact: 6,928,374 × 616 ÷ 13,856,748 = 308.
    EXPECT_EQ(transmit_position(start + length / 2, start, length, rows),
              (TransmitPosition{Stage::Picture, 308, rows}));
    // The last sample inside lies just short of row 616 and must round down to 615; one sample
    // later the picture is over.
    EXPECT_EQ(transmit_position(start + length - 1, start, length, rows),
              (TransmitPosition{Stage::Picture, 615, rows}));
    EXPECT_EQ(transmit_position(start + length, start, length, rows).stage, Stage::Identifying);
    // Where position × rows no longer fits 64 bits.
    constexpr std::uint64_t huge = std::uint64_t{1} << 63;
    // 2^62 × 616 would wrap in 64 bits, yet the answer must still be half of 616.
    EXPECT_EQ(transmit_position(huge / 2, 0, huge, rows), (TransmitPosition{Stage::Picture, 308, rows}));
    // The exact quotient lies just below 256. In double both values round to 2^64, which would
    // give row 256, one past the last.
    EXPECT_EQ(transmit_position(std::numeric_limits<std::uint64_t>::max() - 1, 0,
                                std::numeric_limits<std::uint64_t>::max(), 256),
              (TransmitPosition{Stage::Picture, 255, 256}));
    // Nothing to place a row in: still the leader.
    EXPECT_EQ(transmit_position(start, start, 0, rows).stage, Stage::Leader);
    EXPECT_EQ(transmit_position(start, start, length, 0).stage, Stage::Leader);
}

TEST(PictureBanner, TheTransmitTabFollowsToneThenPhaseThenPosition) {
    const TransmitPosition leader{};
    const TransmitPosition row{Stage::Picture, 255, 256};
    const TransmitPosition identifying{Stage::Identifying, 0, 0};
    struct Case {
        TransmitBannerInputs inputs;
        LocalizedText banner;
        float progress;
    };
    // A running tone comes first, so the row in that case does not count. While Sounding or
    // Written, the position picks the text. Complete expects progress 1 although its row is 255 of
    // 256, and Idle, Stopped and Failed follow the ready flag with full progress.
    const Case cases[] = {
        {{true, TransmitPhase::Sounding, row, true}, {"state-transmit-tone", {}}, 1.0f},
        {{false, TransmitPhase::Sounding, leader, true}, {"state-transmit-leader", {}}, 0.0f},
        {{false, TransmitPhase::Written, row, true},
         {"state-transmitting", {number("row", 255), number("total", 256)}},
         255.0f / 256.0f},
        {{false, TransmitPhase::Written, identifying, true}, {"state-transmit-identifying", {}}, 1.0f},
        {{false, TransmitPhase::Preparing, leader, true}, {"state-transmit-preparing", {}}, 0.0f},
        {{false, TransmitPhase::Complete, row, true}, {"state-transmit-complete", {}}, 1.0f},
        {{false, TransmitPhase::Idle, leader, true}, {"state-transmit-ready", {}}, 1.0f},
        {{false, TransmitPhase::Stopped, leader, false}, {"state-transmit-not-ready", {}}, 1.0f},
        {{false, TransmitPhase::Failed, leader, true}, {"state-transmit-ready", {}}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.banner.id));
        EXPECT_EQ(transmit_banner(c.inputs), c.banner);
        EXPECT_FLOAT_EQ(transmit_progress(c.inputs), c.progress);
    }
}

TEST(PictureBanner, TheGeometryNamesTheModeAndTheShownSize) {
    EXPECT_EQ(geometry_text("PD120", 640, 496),
              (LocalizedText{"geometry",
                             {shell::TextArgument{"mode", std::string("PD120")}, number("width", 640),
                              number("height", 496)}}));
}

}  // namespace
}  // namespace tessaron::app
