/*
 * Checks the RGBA conversion on a tiny picture and the form of the reception time stamp.
 */
#include "worker/receive/received_picture.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace tessaron::app {
namespace {

TEST(PictureToRgbaTest, EveryPixelKeepsItsColourAndGetsFullAlpha) {
    // All six channel values differ, so a swapped channel or pixel would show.
    auto picture = sstv::RgbPicture::from_pixels(2, 1, {{1, 2, 3}, {250, 251, 252}});
    ASSERT_TRUE(picture.has_value());
    const RgbaImage image = picture_to_rgba(*picture);
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{1, 2, 3, 255, 250, 251, 252, 255}));
}

TEST(ReceptionTimestampTest, IsLocalTimeWithAColonInTheOffset) {
    const std::string stamp = reception_timestamp();
    // Only the form is matched, as the time and zone vary; an offset written as Z or +0200 would
    // fail.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << stamp;
}

}  // namespace
}  // namespace tessaron::app
