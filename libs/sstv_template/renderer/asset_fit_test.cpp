#include "sstv_template/renderer/asset_fit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sstv_template/parser/template_parser.hpp"
#include "sstv_template/renderer/asset_cache.hpp"
#include "sstv_template/renderer/svg_writer.hpp"
#include "sstv_template/renderer/template_frame.hpp"
#include "sstv_template/testing/picture_files.hpp"

namespace tessaron::tmpl {
namespace {

using testing::Bytes;

TEST(AssetFit, TakesTheScaleAtWhichTheFitDrawsThePicture) {
    struct Case {
        Fit fit;
        double scale;
    };
    // A 400 × 100 picture in a 100 × 50 box: a quarter across, half down.
    const Case cases[] = {
        {Fit::Contain, 0.25},
        {Fit::Preserve, 0.25},
        {Fit::Cover, 0.5},
        {Fit::Stretch, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawn_scale({7, 9, 100, 50}, {400, 100}, c.fit), c.scale) << static_cast<int>(c.fit);
    }
}

TEST(AssetFit, HandsOverNoMoreThanIsDrawnInTheSameProportions) {
    struct Case {
        ImageDimensions native;
        double scale;
        ImageDimensions fitted;
    };
    const Case cases[] = {
        {{4000, 3000}, 0.05, {200, 150}},
        {{3000, 4000}, 0.05, {150, 200}},
        {{12000, 240}, 0.1, {1200, 24}},
        {{7, 3}, 0.5, {5, 2}},  // the shorter side rounds up, the longer follows it
        {{4000, 3000}, 0.99999, {4000, 3000}},
        {{4000, 3000}, 1.0, {4000, 3000}},
        {{4000, 3000}, 3.0, {4000, 3000}},
        {{4000, 3000}, 0.0, {1, 1}},
        {{4000, 3000}, std::numeric_limits<double>::quiet_NaN(), {4000, 3000}},
        {{4000, 3000}, std::numeric_limits<double>::infinity(), {4000, 3000}},
        {{1, 100000}, 0.001, {1, 100000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitted_picture_size(c.native, c.scale), c.fitted)
            << c.native.width << "×" << c.native.height << " at " << c.scale;
    }
    // Drawn no larger than the fitted picture along its shorter side, its longer side is off by
    // under half a pixel of the native proportions.
    for (std::uint32_t width = 1; width < 400; width += 37) {
        for (std::uint32_t height = 1; height < 400; height += 41) {
            for (const double scale : {0.01, 0.1, 0.33, 0.5, 0.77}) {
                const ImageDimensions fitted = fitted_picture_size({width, height}, scale);
                const double shorter = std::min(fitted.width, fitted.height);
                const double longer = std::max(fitted.width, fitted.height);
                const double proportion =
                    static_cast<double>(std::max(width, height)) / std::min(width, height);
                EXPECT_GE(shorter, std::min(std::min(width, height) * scale, shorter));
                EXPECT_LE(fitted.width, width);
                EXPECT_LE(fitted.height, height);
                EXPECT_LE(std::fabs(longer - shorter * proportion), 0.5 + 1e-9) << width << "×" << height;
            }
        }
    }
}

// A picture of smooth gradients with a sharp-edged square, so that scaling shows in both.
Bytes photo(std::uint32_t width, std::uint32_t height, std::uint8_t alpha) {
    return testing::png_file(width, height, [=](std::uint32_t x, std::uint32_t y) {
        const bool square = x > width / 3 && x < width / 2 && y > height / 3 && y < height / 2;
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(square ? 250 : x * 255 / width),
                                           static_cast<std::uint8_t>(y * 255 / height),
                                           static_cast<std::uint8_t>(square ? 20 : 160), alpha};
    });
}

// The frames differ by under a level on average, and at most 40 levels (at the square's sharp
// edges).
void expect_alike(const sstv::RgbPicture& frame, const sstv::RgbPicture& reference) {
    double total = 0.0;
    int largest = 0;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            const int difference = std::abs(int{frame.pixels[i][c]} - int{reference.pixels[i][c]});
            total += difference;
            largest = std::max(largest, difference);
        }
    }
    EXPECT_LT(total / (static_cast<double>(frame.pixels.size()) * 3.0), 1.0);
    EXPECT_LE(largest, 40);
}

class DrawnPictures : public ::testing::Test {
  protected:
    [[nodiscard]] std::expected<sstv::RgbPicture, TemplateError> draw(std::string_view kdl,
                                                                      bool fit_pictures) {
        const auto parsed = parse_template(kdl);
        EXPECT_TRUE(parsed.has_value());
        const std::vector<Layer> layers = parsed ? parsed->layers : std::vector<Layer>{};
        TemplateAssetSource assets(m_folder.path(), m_folder.path(), m_cache, m_revision);
        const TemplateVariables variables;
        const RenderInputs inputs{
            variables, assets, m_received ? std::make_shared<const sstv::RgbPicture>(*m_received) : nullptr,
            &m_kept};
        const sstv::RgbPicture background = sstv::RgbPicture::black(320, 256);
        if (fit_pictures) {
            return draw_template_frame(background, layers, inputs, m_fonts, m_rasteriser);
        }
        // The document as it was drawn before: the rasteriser scales the file's own picture.
        RenderContext context(320, 256, inputs);
        std::string body;
        if (auto written = write_svg_layers(context, body, layers); !written) {
            return std::unexpected(written.error());
        }
        if (context.rximage_href) {
            context.images.at(*context.rximage_href) = whole_received_picture();
        }
        const SvgDocument document = assemble_svg_document(std::move(context), body);
        auto overlay = m_rasteriser.render(document.text, *document.images, 320, 256);
        if (!overlay) {
            return std::unexpected(overlay.error());
        }
        return composite_overlay(background, **overlay);
    }

    RegisteredImage whole_received_picture() const {
        std::vector<std::uint8_t> pixels;
        for (const sstv::Rgb& pixel : m_received->pixels) {
            pixels.insert(pixels.end(), pixel.begin(), pixel.end());
        }
        const auto width = static_cast<std::uint32_t>(m_received->width);
        const auto height = static_cast<std::uint32_t>(m_received->height);
        auto png = encode_png(width, height, 3, pixels);
        EXPECT_TRUE(png.has_value());
        return {std::make_shared<const Bytes>(png.value_or(Bytes{})), width, height, ImageKind::Png};
    }

    AssetEntry entry(const std::string& name) {
        const std::filesystem::path folders[] = {m_folder.path()};
        AssetLoadOutcome outcome = m_cache.load(m_folder / name, folders, m_revision);
        EXPECT_TRUE(std::holds_alternative<AssetEntry>(outcome));
        return std::holds_alternative<AssetEntry>(outcome) ? std::get<AssetEntry>(outcome) : AssetEntry{};
    }

    testing::TemporaryFolder m_folder;
    std::optional<sstv::RgbPicture> m_received;
    std::optional<EncodedReceivedPicture> m_kept;
    AssetCache m_cache;
    std::uint64_t m_revision = 1;
    FontDatabase m_fonts = FontDatabase::load_system();
    SvgRasteriser m_rasteriser;
};

// The same picture drawn 160 and 240 pixels wide, once rotated: it is handed over once, at the
// larger size, and the frame looks as it does when the rasteriser scales the whole file.
constexpr std::string_view TWICE = R"(
image "photo.png" { position x=(fw)2 y=(fh)2; size width=(fw)50; }
image "photo.png" { position x=(fw)40 y=(fh)30 rotate=20; size width=(fw)75 height=(fh)50 fit=cover; }
)";

TEST_F(DrawnPictures, DrawsALargePictureFromOneOfTheLargestSizeItIsDrawnAt) {
    for (const std::uint8_t alpha : {std::uint8_t{255}, std::uint8_t{140}}) {
        SCOPED_TRACE(int{alpha});
        testing::write_file(m_folder / "photo.png", photo(1200, 900, alpha));
        ++m_revision;  // which reads the file again
        const auto reference = draw(TWICE, false);
        ASSERT_TRUE(reference.has_value()) << to_string(reference.error());
        const auto frame = draw(TWICE, true);
        ASSERT_TRUE(frame.has_value()) << to_string(frame.error());
        // Cover draws the picture 240 × 180 into 240 × 128: a fifth of its size.
        const AssetEntry photo_entry = entry("photo.png");
        const auto fitted = photo_entry.fitted->find(240, 180);
        ASSERT_TRUE(fitted.has_value());
        EXPECT_EQ(fitted->kind, ImageKind::Png);
        // The next composition of the revision hands over the same picture.
        ASSERT_TRUE(draw(TWICE, true).has_value());
        EXPECT_EQ(photo_entry.fitted->find(240, 180)->bytes, fitted->bytes);
        EXPECT_FALSE(photo_entry.fitted->find(160, 120).has_value());

        expect_alike(*frame, *reference);
    }
}

TEST_F(DrawnPictures, EncodesTheReceivedPictureAtTheSizeItIsDrawnAt) {
    m_received = sstv::RgbPicture::black(320, 256);
    for (std::size_t y = 0; y < 256; ++y) {
        for (std::size_t x = 0; x < 320; ++x) {
            const bool square = x > 100 && x < 160 && y > 80 && y < 130;
            m_received->at(x, y) = {static_cast<std::uint8_t>(square ? 250 : x * 255 / 320),
                                    static_cast<std::uint8_t>(y),
                                    static_cast<std::uint8_t>(square ? 20 : 160)};
        }
    }
    // Cover draws it 105.6 × 84.5 pixels: a third of its size, 106 × 85 in its proportions.
    constexpr std::string_view CORNER =
        "rximage { position x=(fw)10 y=(fh)10; size width=(fw)33 height=(fh)33 fit=cover; }";
    const auto reference = draw(CORNER, false);
    ASSERT_TRUE(reference.has_value()) << to_string(reference.error());
    const auto frame = draw(CORNER, true);
    ASSERT_TRUE(frame.has_value()) << to_string(frame.error());
    ASSERT_TRUE(m_kept.has_value());
    EXPECT_EQ(m_kept->image.width, 106u);
    EXPECT_EQ(m_kept->image.height, 85u);
    expect_alike(*frame, *reference);

    // Composed again, the same picture at the same size is not encoded again; a new one is.
    const SharedBytes first = m_kept->image.bytes;
    ASSERT_TRUE(draw(CORNER, true).has_value());
    EXPECT_EQ(m_kept->image.bytes, first);
    m_received->at(0, 0) = {1, 2, 3};
    ASSERT_TRUE(draw(CORNER, true).has_value());
    EXPECT_NE(m_kept->image.bytes, first);
    // Drawn larger than it is, it is handed over whole.
    ASSERT_TRUE(draw("rximage { position x=(fw)0 y=(fh)0; size width=(fw)100 height=(fh)100; }", true));
    EXPECT_EQ(m_kept->image.width, 320u);
    EXPECT_EQ(m_kept->image.height, 256u);
}

TEST_F(DrawnPictures, RefusesAPictureWhoseDecodeWouldTakeMoreThanTheLimit) {
    // Its header passes as 432 MB of RGB; with its alpha the decode would hold 576 MB.
    const Bytes rgba = testing::png_file(1, 1, [](auto, auto) {
        return std::array<std::uint8_t, 4>{1, 2, 3, 4};
    });
    testing::write_file(m_folder / "bomb.png", testing::with_png_size(rgba, 12000, 12000));
    const auto refused = draw(R"(image "bomb.png" { position x=(fw)0 y=(fh)0; size width=(fw)10; })", true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(to_string(refused.error()),
              "template image processing failed: a picture of 12000×12000 pixels exceeds the memory limit of "
              "512 MiB");
}

}  // namespace
}  // namespace tessaron::tmpl
