/*
 * Checks the blending of a straight-alpha RGBA overlay onto an RGB picture, and the conversion of
 * premultiplied pixels to straight alpha. Small tables of hand-worked pixels pin the rounding, and
 * a generated frame is compared channel by channel with a plain integer formula. The refusal test
 * compares error texts, so changing a message breaks it as surely as changing a check.
 */
#include "sstv_template/picture/overlay_composite.hpp"

#include <gtest/gtest.h>

namespace tessaron::tmpl {
namespace {

sstv::RgbPicture filled(std::size_t width, std::size_t height, sstv::Rgb colour) {
    return sstv::RgbPicture::from_pixels(width, height, std::vector<sstv::Rgb>(width * height, colour))
        .value();
}

// Values are rounded to nearest: red 255 at alpha 128 over 0 gives (255 × 128 + 127) / 255 = 128,
// and blue 255 below it gives (255 × 127 + 127) / 255 = 127.
TEST(OverlayComposite, BlendsEachPixelByItsAlpha) {
    struct Case {
        Rgba over;
        sstv::Rgb under;
        sstv::Rgb blended;
    };
    const Case cases[] = {
        {{255, 0, 0, 128}, {0, 0, 255}, {128, 0, 127}},
        {{10, 10, 10, 1}, {250, 250, 250}, {249, 249, 249}},
        {{1, 2, 3, 0}, {200, 100, 50}, {200, 100, 50}},
        {{1, 2, 3, 255}, {200, 100, 50}, {1, 2, 3}},
        {{255, 255, 255, 255}, {0, 0, 0}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        const auto frame = composite_overlay(filled(2, 1, c.under), RgbaOverlay{2, 1, {c.over, c.over}});
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->pixels, (std::vector<sstv::Rgb>{c.blended, c.blended}));
    }
}

// A frame wide enough for the eight-pixel path and of an odd size for its tail: every alpha and
// colour against the formula, one pixel at a time.
TEST(OverlayComposite, BlendsEveryAlphaOfAWholeFrameByTheFormula) {
    constexpr std::size_t width = 37;
    constexpr std::size_t height = 29;
    std::vector<sstv::Rgb> under(width * height);
    std::vector<Rgba> over(width * height);
    // The fixed seed gives the same frame on every run, so a reported pixel can be found again.
    std::uint32_t state = 12345;
    const auto next_byte = [&state] {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of a generator modulo 2^32 repeat after short
        // periods.
        return static_cast<std::uint8_t>(state >> 24);
    };
    // Pixels 0 to 15 are clear, 16 to 31 opaque and 32 to 47 random, and then the cycle restarts.
    // A width of 37 makes each row start at a different point of it.
    for (std::size_t i = 0; i < over.size(); ++i) {
        under[i] = {next_byte(), next_byte(), next_byte()};
        // Runs of clear and opaque pixels between the partial ones, as templates have them.
        const std::uint8_t alpha = (i / 16) % 3 == 0   ? std::uint8_t{0}
                                   : (i / 16) % 3 == 1 ? 255
                                                       : next_byte();
        over[i] = {next_byte(), next_byte(), next_byte(), alpha};
    }
    const auto frame = composite_overlay(sstv::RgbPicture::from_pixels(width, height, under).value(),
                                         RgbaOverlay{width, height, over});
    ASSERT_TRUE(frame.has_value());
    for (std::size_t i = 0; i < over.size(); ++i) {
        const unsigned alpha = over[i][3];
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // Adding 127 before dividing by 255 rounds to nearest; 255 is odd, so there are no
            // ties.
            const unsigned expected =
                (over[i][channel] * alpha + under[i][channel] * (255 - alpha) + 127) / 255;
            ASSERT_EQ(frame->pixels[i][channel], expected) << "pixel " << i << " channel " << channel;
        }
    }
}

TEST(OverlayComposite, RefusesSizesThatDisagree) {
    const sstv::RgbPicture background = filled(320, 256, {1, 2, 3});
    const auto different = composite_overlay(background, RgbaOverlay{320, 240, std::vector<Rgba>(320 * 240)});
    EXPECT_EQ(to_string(different.error()), "background and overlay dimensions differ");
    // The sides agree here, but the overlay holds 100 pixels where 320 × 256 calls for 81920.
    const auto short_overlay = composite_overlay(background, RgbaOverlay{320, 256, std::vector<Rgba>(100)});
    EXPECT_EQ(to_string(short_overlay.error()), "pixel count does not match image dimensions");
    const auto empty = composite_overlay(sstv::RgbPicture{}, RgbaOverlay{});
    EXPECT_EQ(to_string(empty.error()), "image dimensions must be non-zero");
}

// Each colour is value × 255 / alpha rounded to nearest, so 64 at alpha 128 is 127.5 and becomes
// 128. Alpha 0 gives all zeros whatever the colour was.
TEST(OverlayComposite, TurnsPremultipliedPixelsIntoStraightAlpha) {
    struct Case {
        Rgba premultiplied;
        Rgba straight;
    };
    const Case cases[] = {
        {{64, 0, 0, 128}, {128, 0, 0, 128}},
        {{100, 50, 0, 100}, {255, 128, 0, 100}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{9, 9, 9, 0}, {0, 0, 0, 0}},
        {{200, 1, 2, 255}, {200, 1, 2, 255}},
        {{200, 200, 200, 100}, {255, 255, 255, 100}},  // beyond what premultiplying can give: clamped
        {{1, 0, 0, 1}, {255, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(straight_from_premultiplied(c.premultiplied), c.straight);
    }
}

}  // namespace
}  // namespace tessaron::tmpl
