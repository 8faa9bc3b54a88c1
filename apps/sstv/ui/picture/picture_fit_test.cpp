/*
 * Checks fit_picture with sizes whose results are exact in float, so whole rectangles can be
 * compared with ==, and with inputs that must give none.
 */
#include "ui/picture/picture_fit.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

TEST(PictureFit, APictureKeepsItsAspectCentredInTheRegion) {
    EXPECT_EQ(fit_picture(320, 256, 1000.0f, 400.0f), (FittedPicture{250.0f, 0.0f, 500.0f, 400.0f}));
    // Here the width binds: 320 ÷ 1.25 is 256 high, and (1000 − 256) ÷ 2 leaves 372 above.
    EXPECT_EQ(fit_picture(320, 256, 320.0f, 1000.0f), (FittedPicture{0.0f, 372.0f, 320.0f, 256.0f}));
    // Equal aspects fill the region, with no offset on either axis.
    EXPECT_EQ(fit_picture(100, 100, 50.0f, 50.0f), (FittedPicture{0.0f, 0.0f, 50.0f, 50.0f}));
}

TEST(PictureFit, NothingFitsWithoutArea) {
    struct Case {
        std::size_t width;
        std::size_t height;
        float region_width;
        float region_height;
    };
    const Case cases[] = {
        {320, 256, 0.0f, 400.0f},  {320, 256, 1000.0f, 0.0f},
        {320, 256, -5.0f, 400.0f}, {0, 0, 1000.0f, 400.0f},  // 0 ÷ 0 would be NaN
        {0, 256, 1000.0f, 400.0f}, {320, 0, 1000.0f, 400.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(fit_picture(c.width, c.height, c.region_width, c.region_height), std::nullopt);
    }
}

}  // namespace
}  // namespace tessaron::app
