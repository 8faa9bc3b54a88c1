/*
 * Checks the pattern at the pixels where its integer divisions change value, then its size for
 * each mode. Martin 1 serves for the exact colours, as its 320 columns give bars of 40 columns
 * each.
 */
#include "view_model/test_pattern.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

TEST(TestPattern, Martin1HasBarsOverARamp) {
    const sstv::RgbPicture picture = test_pattern(sstv::SstvMode::Martin1);
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 256u);
    ASSERT_EQ(picture.pixels.size(), 320u * 256u);
    // 170 bar rows: ⌊512 ÷ 3⌋.
    EXPECT_EQ(picture.at(0, 169), (sstv::Rgb{255, 255, 255}));
    EXPECT_EQ(picture.at(39, 0), (sstv::Rgb{255, 255, 255}));
    EXPECT_EQ(picture.at(40, 0), (sstv::Rgb{255, 255, 0}));
    EXPECT_EQ(picture.at(319, 0), (sstv::Rgb{0, 0, 0}));
    // Row 170 is the first below the bars; the same column is white one row higher.
    EXPECT_EQ(picture.at(0, 170), (sstv::Rgb{0, 0, 0}));
    EXPECT_EQ(picture.at(160, 255), (sstv::Rgb{128, 128, 128}));
    // 256 × 2 / 320 is 1.6, cut down to 1; at x = 319 the quotient 255.2 is cut down to 255.
    EXPECT_EQ(picture.at(2, 200), (sstv::Rgb{1, 1, 1}));
    EXPECT_EQ(picture.at(319, 200), (sstv::Rgb{255, 255, 255}));
}

TEST(TestPattern, EveryModeHasItsCatalogueSize) {
    // The cast relies on the modes being numbered from 0 to MODE_COUNT - 1 without gaps.
    for (std::size_t index = 0; index < sstv::MODE_COUNT; ++index) {
        const auto mode = static_cast<sstv::SstvMode>(index);
        const sstv::RgbPicture picture = test_pattern(mode);
        EXPECT_EQ(picture.width, sstv::mode_spec(mode).width);
        EXPECT_EQ(picture.height, sstv::mode_spec(mode).height);
        EXPECT_EQ(picture.pixels.size(), picture.width * picture.height);
    }
}

}  // namespace
}  // namespace tessaron::app
