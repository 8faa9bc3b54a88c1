/*
 * Draws small SVG documents through a real SvgRasteriser and checks chosen pixels of the result,
 * so librsvg, cairo, the font libraries and the picture loaders all take part. The helpers build a
 * document, a picture element and a registered picture, then read pixels back out of the overlay.
 * An overlay is lent by the rasteriser until its next render, so the tests that draw several times
 * on one rasteriser look at each drawing before asking for another. Several of them do so on
 * purpose, because the rasteriser keeps its last drawing and its shared bottom layers between
 * calls.
 */
#include "sstv_template/renderer/svg_rasteriser.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sstv_template/picture/background_fit.hpp"
#include "sstv_template/testing/picture_files.hpp"

namespace tessaron::tmpl {
namespace {

using testing::Bytes;

// Canvas size and viewBox agree, so one SVG unit is one pixel and the coordinates in `body` can be
// checked as pixel positions. `body` goes in as it stands, without escaping, directly before the
// six characters of the closing tag.
std::string document(std::uint32_t width, std::uint32_t height, const std::string& body) {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
           "\" viewBox=\"0 0 " + w + " " + h + "\">" + body + "</svg>";
}

// A square of 20 pixels at the top edge. Without preserveAspectRatio="none" a 16 × 8 picture would
// keep its shape and leave clear bands above and below it.
std::string image_at(const std::string& href, int x) {
    return "<image href=\"" + href + "\" x=\"" + std::to_string(x) +
           "\" y=\"0\" width=\"20\" height=\"20\" preserveAspectRatio=\"none\"/>";
}

// Each call puts the bytes into a buffer of its own, so two calls with equal bytes give different
// addresses. The size is what the caller says; it is not read from the picture.
RegisteredImage registered(Bytes bytes, ImageKind kind, std::uint32_t width, std::uint32_t height) {
    return {std::make_shared<const Bytes>(std::move(bytes)), width, height, kind};
}

// Pixels lie row by row: (10, 2) on a canvas 40 wide is index 90. There is no range check, and the
// reference points into the overlay, so it lasts no longer than the overlay does.
const Rgba& pixel(const RgbaOverlay& overlay, std::uint32_t x, std::uint32_t y) {
    return overlay.pixels[std::size_t{y} * overlay.width + x];
}

void expect_near(const Rgba& actual, const Rgba& expected, int tolerance) {
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
    }
}

// The opacity is 128/255, so the blue rectangle should come back with alpha 128. Cairo holds it
// premultiplied, blue at about 128, and only the step back to straight alpha makes it 255 again. x
// = 35 lies past both rectangles, the second of which ends at 30.
TEST(SvgRasteriser, DrawsShapesInStraightAlphaOnATransparentCanvas) {
    SvgRasteriser rasteriser;
    const auto overlay =
        rasteriser.render(document(40, 20,
                                   "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#ff8000\"/>"
                                   "<rect x=\"20\" y=\"0\" width=\"10\" height=\"20\" fill=\"#0000ff\" "
                                   "fill-opacity=\"0.5019607843137255\"/>"),
                          {}, 40, 20);
    ASSERT_TRUE(overlay.has_value()) << to_string(overlay.error());
    ASSERT_EQ((*overlay)->pixels.size(), 800u);
    EXPECT_EQ(pixel(**overlay, 10, 10), (Rgba{255, 128, 0, 255}));
    expect_near(pixel(**overlay, 25, 10), {0, 0, 255, 128}, 1);
    EXPECT_EQ(pixel(**overlay, 35, 10), (Rgba{0, 0, 0, 0}));
}

// Five pictures stand side by side, 20 pixels each, so the middle of each is at x = 10, 30, 50, 70
// and 90. The last one names a file that does exist on disk: a clear pixel there shows that the
// href was refused, not that the file was missing.
TEST(SvgRasteriser, DrawsRegisteredPngJpegAndWebPAndNothingElse) {
    testing::TemporaryFolder folder;
    const Bytes red = testing::png_file(4, 4, [](auto, auto) {
        return std::array<std::uint8_t, 4>{255, 0, 0, 255};
    });
    testing::write_file(folder / "outside.png", red);
    const ImageRegistry images{
        {"tessaron-asset:0", registered(red, ImageKind::Png, 4, 4)},
        {"tessaron-asset:1", registered(testing::sample_file("picture.jpg"), ImageKind::Jpeg, 16, 8)},
        {"tessaron-rximage:2", registered(testing::sample_file("picture.webp"), ImageKind::WebP, 8, 6)},
    };
    SvgRasteriser rasteriser;
    const auto overlay =
        rasteriser.render(document(100, 20,
                                   image_at("tessaron-asset:0", 0) + image_at("tessaron-asset:1", 20) +
                                       image_at("tessaron-rximage:2", 40) + image_at("tessaron-asset:7", 60) +
                                       image_at("file://" + (folder / "outside.png").string(), 80)),
                          images, 100, 20);
    ASSERT_TRUE(overlay.has_value()) << to_string(overlay.error());
    EXPECT_EQ(pixel(**overlay, 10, 10), (Rgba{255, 0, 0, 255}));
    // JPEG is lossy and the picture is stretched from 16 × 8 to 20 × 20, so the samples keep two
    // pixels away from its outer ends and allow a wide tolerance.
    expect_near(pixel(**overlay, 22, 10), {255, 0, 0, 255}, 24);  // the JPEG's red half
    expect_near(pixel(**overlay, 38, 10), {0, 0, 255, 255}, 24);  // and its blue half
    EXPECT_EQ(pixel(**overlay, 50, 10), (Rgba{0, 200, 0, 255}))
        << "WebP pictures are drawn through webp-pixbuf-loader (scripts/install-deps): is it installed?";
    EXPECT_EQ(pixel(**overlay, 70, 10), (Rgba{0, 0, 0, 0}));  // an href nobody registered
    EXPECT_EQ(pixel(**overlay, 90, 10), (Rgba{0, 0, 0, 0}));  // a file on disk is never loaded
}

// The document text alone does not decide whether the last drawing can be lent again: the
// registered pictures must match too. Here the text stays the same while the bytes behind its href
// change.
TEST(SvgRasteriser, DrawsAgainWhenAPictureChangesUnderTheSameDocument) {
    const auto solid = [](std::uint8_t red) {
        return testing::png_file(4, 4, [red](auto, auto) {
            return std::array<std::uint8_t, 4>{red, 0, 0, 255};
        });
    };
    const std::string svg = document(20, 20, image_at("tessaron-asset:0", 0));
    const ImageRegistry first{{"tessaron-asset:0", registered(solid(255), ImageKind::Png, 4, 4)}};
    const ImageRegistry same{{"tessaron-asset:0", registered(solid(255), ImageKind::Png, 4, 4)}};
    const ImageRegistry other{{"tessaron-asset:0", registered(solid(64), ImageKind::Png, 4, 4)}};
    SvgRasteriser rasteriser;
    // The order matters, as each case is drawn with the one before it as the last drawing. The
    // cases go through equal bytes, other bytes, another text with the same pictures, and a return
    // to the first picture.
    const struct {
        const ImageRegistry& images;
        std::string svg;
        Rgba expected;
    } cases[] = {
        {first, svg, {255, 0, 0, 255}}, {same, svg, {255, 0, 0, 255}},  // equal bytes in another buffer
        {other, svg, {64, 0, 0, 255}},  {other, document(20, 20, ""), {0, 0, 0, 0}},
        {first, svg, {255, 0, 0, 255}},
    };
    for (const auto& [images, text, expected] : cases) {
        const auto overlay = rasteriser.render(text, images, 20, 20);
        ASSERT_TRUE(overlay.has_value()) << to_string(overlay.error());
        EXPECT_EQ(pixel(**overlay, 10, 10), expected);
    }
}

// Rows holding ink (alpha above half) of a drawn text, first and last.
std::pair<int, int> ink_rows(const RgbaOverlay& overlay) {
    // Both stay -1 when no pixel is dark enough, which tells a blank drawing from ink in row 0.
    int first = -1;
    int last = -1;
    for (std::uint32_t y = 0; y < overlay.height; ++y) {
        for (std::uint32_t x = 0; x < overlay.width; ++x) {
            if (pixel(overlay, x, y)[3] > 128) {
                first = first < 0 ? static_cast<int>(y) : first;
                last = static_cast<int>(y);
                // One pixel is enough to count the row, so the rest of it is skipped.
                break;
            }
        }
    }
    return {first, last};
}

TEST(SvgRasteriser, PutsHangingCentralAndBottomTextWhereItsAnchorIs) {
    SvgRasteriser rasteriser;
    // Returns row numbers and not the overlay, since the next call on the same rasteriser ends the
    // loan. A failed drawing gives -1 for both rows, which lies far outside the tolerances below.
    const auto ink = [&](const char* baseline, const char* text, int y) {
        const auto overlay = rasteriser.render(
            document(200, 120,
                     std::string("<text x=\"10\" y=\"") + std::to_string(y) +
                         "\" text-anchor=\"start\" dominant-baseline=\"" + baseline +
                         "\" font-family=\"DejaVu Sans\" font-size=\"40\" font-weight=\"400\" "
                         "font-style=\"normal\" fill=\"#ffffff\">" +
                         text + "</text>"),
            {}, 200, 120);
        EXPECT_TRUE(overlay.has_value()) << to_string(overlay.error());
        return overlay ? ink_rows(**overlay) : std::pair{-1, -1};
    };
    EXPECT_NEAR(ink("hanging", "H", 20).first, 20, 2);
    const auto [top, bottom] = ink("central", "H", 60);
    EXPECT_NEAR((top + bottom) / 2.0, 60, 2);
    // The g is needed here: this baseline puts the bottom of the descent on the anchor, while an H
    // alone would end higher up, on the alphabetic baseline.
    EXPECT_NEAR(ink("text-after-edge", "Hg", 100).second, 100, 2);
}

// The stock picture is one plain blue, so the result does not depend on how it is scaled or
// cropped to the 320 × 256 frame. Red at alpha 128 over it gives 255 × 128 / 255 = 128 red and 255
// × 127 / 255 = 127 blue. (300, 100) lies under no layer and must stay blue.
TEST(SvgRasteriser, LaysTheTemplateOverTheFittedStockPicture) {
    testing::TemporaryFolder folder;
    testing::write_file(folder / "stock.png", testing::png_file(640, 480, [](auto, auto) {
                            return std::array<std::uint8_t, 4>{0, 0, 255, 255};
                        }));
    BackgroundCache backgrounds;
    const auto background = fit_background(backgrounds, folder / "stock.png", 1, sstv::SstvMode::Martin1);
    ASSERT_TRUE(background.has_value()) << background.error();
    const Bytes green = testing::png_file(2, 2, [](auto, auto) {
        return std::array<std::uint8_t, 4>{0, 255, 0, 255};
    });
    const ImageRegistry images{{"tessaron-asset:0", registered(green, ImageKind::Png, 2, 2)}};
    SvgRasteriser rasteriser;
    const auto overlay = rasteriser.render(
        document(320, 256,
                 "<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"#ff0000\" "
                 "fill-opacity=\"0.5019607843137255\"/>" +
                     image_at("tessaron-asset:0", 200) +
                     "<text x=\"160\" y=\"200\" text-anchor=\"middle\" dominant-baseline=\"central\" "
                     "font-family=\"DejaVu Sans\" font-size=\"40\" font-weight=\"700\" font-style=\"normal\" "
                     "fill=\"#ffffff\">I</text>"),
        images, 320, 256);
    ASSERT_TRUE(overlay.has_value()) << to_string(overlay.error());
    const auto frame = composite_overlay(**background, **overlay);
    ASSERT_TRUE(frame.has_value()) << to_string(frame.error());
    EXPECT_EQ(frame->at(50, 50), (sstv::Rgb{128, 0, 127}));
    EXPECT_EQ(frame->at(210, 10), (sstv::Rgb{0, 255, 0}));
    EXPECT_EQ(frame->at(300, 100), (sstv::Rgb{0, 0, 255}));
    EXPECT_EQ(frame->at(160, 200), (sstv::Rgb{255, 255, 255}));  // inside the stem of a bold I
}

TEST(SvgRasteriser, LayerEdgesThatDoNotSplitTheDocumentDrawItWhole) {
    const std::string head = document(4, 4, "");
    const std::string svg = document(4, 4, "<rect width=\"4\" height=\"4\" fill=\"#102030\"/>");
    // No edges, a single edge, edges out of order, and a last edge past the end of the text. The 6
    // is the length of the closing tag, so `head.size() - 6` is where the body begins.
    const std::vector<std::vector<std::size_t>> edges = {
        {}, {head.size() - 6}, {30, 10, svg.size() - 6}, {head.size() - 6, svg.size() + 1}};
    SvgRasteriser rasteriser;
    for (const auto& case_edges : edges) {
        // An empty document goes first so that the second one has a last drawing to be compared
        // with, which is where bad edges could lead to a wrong split. The rectangle must still
        // appear, as #102030, which is 16, 32, 48.
        ASSERT_TRUE(rasteriser.render(document(4, 4, ""), {}, 4, 4, case_edges).has_value());
        const auto drawn = rasteriser.render(svg, {}, 4, 4, case_edges);
        ASSERT_TRUE(drawn.has_value());
        EXPECT_EQ((*drawn)->pixels[0], (Rgba{16, 32, 48, 255}));
    }
}

// One rasteriser goes through three failures in a row and must then still draw a plain document
// correctly.
TEST(SvgRasteriser, ReportsBadDocumentsAndCanvasesAndGoesOn) {
    SvgRasteriser rasteriser;
    const auto broken = rasteriser.render("<svg", {}, 10, 10);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().kind, TemplateErrorKind::InvalidSvg);
    EXPECT_TRUE(to_string(broken.error()).starts_with("generated SVG is invalid: "))
        << to_string(broken.error());
    // XML 1.0 does not allow the character U+0001, so the parser refuses the whole document. The
    // escape ends after 01 because X is not a hexadecimal digit.
    const auto control =
        rasteriser.render(document(10, 10, "<text x=\"0\" y=\"5\">K\x01X</text>"), {}, 10, 10);
    ASSERT_FALSE(control.has_value());
    EXPECT_EQ(control.error().kind, TemplateErrorKind::InvalidSvg);
    // The document itself is well formed, as it is parsed before the canvas size is checked. 40000
    // is above cairo's limit of 32767, so the canvas is refused before its pixels are allocated.
    const auto huge = rasteriser.render(document(40000, 10, ""), {}, 40000, 10);
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(to_string(huge.error()),
              "invalid render dimensions: the SVG rasteriser rejected the frame's dimensions");
    const auto fine =
        rasteriser.render(document(4, 4, "<rect width=\"4\" height=\"4\" fill=\"#102030\"/>"), {}, 4, 4);
    ASSERT_TRUE(fine.has_value());
    EXPECT_EQ((*fine)->pixels[0], (Rgba{16, 32, 48, 255}));
}

}  // namespace
}  // namespace tessaron::tmpl
