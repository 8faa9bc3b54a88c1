/*
 * Checks the RGBA conversion, the 65 % threshold and the timestamp format. Conversion results are
 * compared with bytes built independently in the test, and the threshold is probed one row to
 * either side of its limit. Timestamps taken from the clock cannot be predicted, so only their
 * form is tested, through has_timestamp_form.
 */
#include "sstv_rx/session/received_picture.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

namespace tessaron::rx {
namespace {

// The shape of "%Y-%m-%dT%H:%M:%S%:z": 9 stands for a digit, + for either sign.
bool has_timestamp_form(const std::string& text) {
    // 25 characters with a numeric offset, so a trailing Z or an offset without its colon already
    // fails on length. Only the form is checked: a month of 99 would pass.
    constexpr std::string_view SHAPE = "9999-99-99T99:99:99+99:99";
    if (text.size() != SHAPE.size()) {
        return false;
    }
    for (std::size_t k = 0; k < SHAPE.size(); ++k) {
        const char c = text[k];
        // The cast matters because std::isdigit is undefined for negative values, which a plain
        // char may hold.
        const bool fits = SHAPE[k] == '9'   ? std::isdigit(static_cast<unsigned char>(c)) != 0
                          : SHAPE[k] == '+' ? (c == '+' || c == '-')
                                            : c == SHAPE[k];
        if (!fits) {
            return false;
        }
    }
    return true;
}

// Widths around the four pixels converted at a time, each pixel's bytes distinct.
TEST(PictureToRgbaTest, EveryPixelKeepsItsColourAndGetsFullAlpha) {
    // 1 and 2 use only the single-pixel loop, 4 only the block loop on a little-endian machine, 7
    // a block and three single pixels, 9 two blocks and one.
    for (const std::size_t width : {1u, 2u, 4u, 7u, 9u}) {
        std::vector<sstv::Rgb> pixels;
        std::vector<std::uint8_t> expected;
        for (std::size_t k = 0; k < width; ++k) {
            // Falls from 250 to 224 for the ninth pixel's last byte, so no value wraps, repeats or
            // equals the alpha of 255, and a misplaced byte shows up in the comparison.
            const auto byte = [k](std::size_t c) { return static_cast<std::uint8_t>(250 - 3 * k - c); };
            pixels.push_back({byte(0), byte(1), byte(2)});
            expected.insert(expected.end(), {byte(0), byte(1), byte(2), 255});
        }
        auto picture = sstv::RgbPicture::from_pixels(width, 1, pixels);
        // Stops here on failure, since the picture is dereferenced next.
        ASSERT_TRUE(picture.has_value());
        const RgbaImage image = picture_to_rgba(*picture);
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, 1u);
        EXPECT_EQ(image.pixels, expected) << width;
    }
}

TEST(FinishReceivedPictureTest, AtLeast65PercentOfTheLinesAreHandedOut) {
    using rx::DecoderState;
    using sstv::SstvMode;
    struct Case {
        SstvMode mode;
        DecoderState state;
        bool handed_out;
    };
    const Case cases[] = {
        {SstvMode::Robot36, DecoderState::receiving(156), true},  // 240 lines: 65 % is 156
        {SstvMode::Robot36, DecoderState::receiving(155), false},
        {SstvMode::Robot36, DecoderState::stopped(156), true},
        {SstvMode::Robot36, DecoderState::stopped(155), false},
        {SstvMode::Robot36, DecoderState::waiting(), false},
        {SstvMode::Robot36, DecoderState::complete(), true},
        {SstvMode::Martin1, DecoderState::stopped(167), true},  // 256 lines: 166.4 rounds up to 167
        {SstvMode::Martin1, DecoderState::stopped(166), false},
    };
    for (const Case& c : cases) {
        // All black whatever the state says: the decision rests on the mode and the state, not on
        // the pixels.
        const sstv::RgbPicture decoded =
            sstv::RgbPicture::black(sstv::mode_spec(c.mode).width, sstv::mode_spec(c.mode).height);
        const auto picture =
            finish_received_picture(c.mode, c.state, decoded, "2026-01-02T03:04:05+09:00", {"JA1ABC"});
        // ASSERT ends the test on the first mismatch and names the mode and row count; the fields
        // below are compared only for pictures handed out.
        ASSERT_EQ(picture.has_value(), c.handed_out) << sstv::mode_identifier(c.mode) << " " << c.state.rows;
        if (picture) {
            EXPECT_EQ(picture->mode, c.mode);
            EXPECT_EQ(picture->timestamp, "2026-01-02T03:04:05+09:00");
            EXPECT_EQ(picture->fsk_ids, std::vector<std::string>{"JA1ABC"});
            EXPECT_EQ(picture->picture, picture_to_rgba(decoded));
        }
    }
}

TEST(FinishReceivedPictureTest, APictureWithoutAStartTimeIsStampedNow) {
    // Complete counts as all 240 lines, so the threshold passes and the missing start time is what
    // gets tested.
    const auto picture = finish_received_picture(sstv::SstvMode::Robot36, rx::DecoderState::complete(),
                                                 sstv::RgbPicture::black(320, 240), std::nullopt, {});
    ASSERT_TRUE(picture);
    EXPECT_TRUE(has_timestamp_form(picture->timestamp));
    EXPECT_EQ(picture->picture.width, 320u);
    EXPECT_EQ(picture->picture.height, 240u);
}

TEST(ReceptionTimestampTest, IsLocalTimeWithAColonInTheOffset) {
    const std::string stamp = reception_timestamp();
    EXPECT_TRUE(has_timestamp_form(stamp)) << stamp;
}

}  // namespace
}  // namespace tessaron::rx
