/*
 * Checks the mapping with a table of hand-built decoder states in one mode, then the pointer
 * overload with a newly created decoder and with none.
 */
#include "sstv_rx/session/decoder_progress.hpp"

#include <gtest/gtest.h>

namespace tessaron::rx {
namespace {

using rx::DecoderState;

TEST(DecoderProgressTest, EachDecoderStateShowsAsItsSnapshotStateAndProgress) {
    struct Case {
        DecoderState decoder;
        ReceiveState shown;
        std::optional<float> progress;
    };
    // The expected values rest on Robot 36 having 240 lines: 60 rows make exactly 0.25, which a
    // float holds without rounding, so plain equality works. 300 rows run past the end to reach
    // the cap.
    const Case cases[] = {
        {DecoderState::waiting(), ReceiveState{ReceiveStateTag::Acquiring}, 0.0f},
        {DecoderState::receiving(60), ReceiveState::receiving(60, 240), 0.25f},
        {DecoderState::receiving(300), ReceiveState::receiving(300, 240), 1.0f},
        {DecoderState::complete(), ReceiveState{ReceiveStateTag::Complete}, 1.0f},
        {DecoderState::stopped(100), ReceiveState{ReceiveStateTag::Stopped}, std::nullopt},
    };
    for (const Case& c : cases) {
        const DecoderProgress shown = decoder_progress(sstv::SstvMode::Robot36, c.decoder);
        EXPECT_EQ(shown.state, c.shown) << c.decoder.rows;
        EXPECT_EQ(shown.progress, c.progress) << c.decoder.rows;
    }
    // A decoder shows as its state does; none is Waiting.
    const auto waiting = rx::RxDecoder::create(sstv::SstvMode::Robot36, 48'000, true, false);
    // Stops the test here on failure, as the next line dereferences the result.
    ASSERT_TRUE(waiting);
    EXPECT_EQ(decoder_progress(&*waiting).state, ReceiveState{ReceiveStateTag::Acquiring});
    const DecoderProgress none = decoder_progress(nullptr);
    // Also pins a default-constructed ReceiveState to equal the Waiting one.
    EXPECT_EQ(none.state, ReceiveState{});
    EXPECT_EQ(none.progress, std::nullopt);
}

}  // namespace
}  // namespace tessaron::rx
