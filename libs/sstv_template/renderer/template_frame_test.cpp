/*
 * Draws small templates, from their text form to the finished picture, with the system's fonts and
 * a real rasteriser. The fixture parses the template and supplies empty variables and no received
 * picture, and the tests then compare single pixels or the exact error text.
 */
#include "sstv_template/renderer/template_frame.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sstv_template/parser/template_parser.hpp"
#include "sstv_template/renderer/asset_cache.hpp"

namespace tessaron::tmpl {
namespace {

class TemplateFrame : public ::testing::Test {
  protected:
    // A template that does not parse fails the test but does not stop it; drawing goes on with no
    // layers. The cache, asset source and variables are locals that live until the call returns.
    [[nodiscard]] std::expected<sstv::RgbPicture, TemplateError> draw(const sstv::RgbPicture& background,
                                                                      std::string_view kdl) {
        const auto parsed = parse_template(kdl);
        EXPECT_TRUE(parsed.has_value());
        AssetCache cache;
        TemplateAssetSource assets(".", "assets", cache, 1);
        const TemplateVariables variables;
        return draw_template_frame(background, parsed ? parsed->layers : std::vector<Layer>{},
                                   {variables, assets, nullptr}, m_fonts, m_rasteriser);
    }

    FontDatabase m_fonts = FontDatabase::load_system();
    SvgRasteriser m_rasteriser;
};

// Half-transparent red over the left half of the frame at full height; 0x80 is 128 of 255.
constexpr std::string_view HALF_RED =
    R"(rect { fill color="#ff000080"; position x=(fw)0 y=(fh)0; size width=(fw)50 height=(fh)100; })";

TEST_F(TemplateFrame, BlendsTheLayersOverTheBackground) {
    sstv::RgbPicture background = sstv::RgbPicture::black(4, 2);
    for (sstv::Rgb& pixel : background.pixels) {
        pixel = {0, 0, 255};
    }
    const auto frame = draw(background, HALF_RED);
    ASSERT_TRUE(frame.has_value()) << to_string(frame.error());
    // Red gives 255 × 128/255 = 128 and blue keeps 255 × 127/255 = 127. The rectangle covers
    // columns 0 and 1 of 4, so column 3 stays blue.
    EXPECT_EQ(frame->at(0, 0), (sstv::Rgb{128, 0, 127}));
    EXPECT_EQ(frame->at(3, 1), (sstv::Rgb{0, 0, 255}));
}

TEST_F(TemplateFrame, RefusesWhatCannotBeDrawnAndDrawsTheNextFrame) {
    struct Case {
        std::size_t width;
        std::string_view kdl;
        std::string error;
    };
    // 40,000 fits 32 bits, so the first case passes the size check in draw_template_frame and is
    // refused only by the rasteriser.
    const Case cases[] = {
        // cairo draws no canvas wider than 32767 pixels
        {40'000, HALF_RED, "invalid render dimensions: the SVG rasteriser rejected the frame's dimensions"},
        {8,
         R"(text "Hi" { font family="No Such Family" size=(fh)10 weight=400; fill color="#ffffff"; position x=(fw)0 y=(fh)0; })",
         "template font family `No Such Family` is not available"},
        {8, "rximage { size width=(fw)10; position x=(fw)0 y=(fh)0; }",
         "template contains rximage but no received image was provided"},
    };
    for (const Case& c : cases) {
        const auto refused = draw(sstv::RgbPicture::black(c.width, 1), c.kdl);
        ASSERT_FALSE(refused.has_value()) << c.kdl;
        EXPECT_EQ(to_string(refused.error()), c.error);
        // The same rasteriser draws a good frame after each refusal, which shows that a failure
        // leaves it usable. On black the half red gives 128, 0, 0.
        const auto fine = draw(sstv::RgbPicture::black(2, 1), HALF_RED);
        ASSERT_TRUE(fine.has_value()) << to_string(fine.error());
        EXPECT_EQ(fine->at(0, 0), (sstv::Rgb{128, 0, 0}));
    }
}

}  // namespace
}  // namespace tessaron::tmpl
