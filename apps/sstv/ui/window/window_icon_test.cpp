/*
 * Checks the built-in icon's size and transparency, and that undecodable input gives no icon.
 */
#include "ui/window/window_icon.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

namespace tessaron::app {
namespace {

TEST(WindowIcon, TheBuiltInIconIs512SquareWithTransparentCorners) {
    const auto icon = window_icon();
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 512);
    EXPECT_EQ(icon->height, 512);
    ASSERT_EQ(icon->rgba.size(), 512u * 512u * 4u);
    // Alpha is the last of a pixel's four bytes: (256, 256) reads index (256 * 512 + 256) * 4 + 3
    // = 525315.
    const auto alpha = [&](std::size_t x, std::size_t y) { return icon->rgba[(y * 512 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(511, 511), 0);
    EXPECT_EQ(alpha(256, 256), 255);
}

TEST(WindowIcon, BytesThatAreNoPngGiveNone) {
    // Begins like the PNG signature but departs from it at the fifth byte.
    const std::array<std::uint8_t, 12> garbage{0x89, 'P', 'N', 'G', 0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_FALSE(decode_icon(garbage).has_value());
    EXPECT_FALSE(decode_icon({}).has_value());
}

}  // namespace
}  // namespace tessaron::app
