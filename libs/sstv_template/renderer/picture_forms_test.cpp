// The picture forms common tools write, each decoded with the colours ImageMagick's decoder gives
// and composed with them, as a stock picture and as a template picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "sstv_template/parser/template_parser.hpp"
#include "sstv_template/picture/image_codec.hpp"
#include "sstv_template/picture/testing/reference_pictures.hpp"
#include "sstv_template/renderer/asset_cache.hpp"
#include "sstv_template/renderer/template_frame.hpp"
#include "sstv_template/testing/picture_files.hpp"

namespace tessaron::tmpl {
namespace {

using testing::Bytes;

constexpr std::uint32_t WIDTH = 24;
constexpr std::uint32_t HEIGHT = 16;

// The largest difference of any channel at any pixel; alpha only when both carry it.
int largest_difference(const DecodedImage& ours, const DecodedImage& reference) {
    int largest = 0;
    for (std::size_t i = 0; i < std::size_t{ours.width} * ours.height; ++i) {
        const std::size_t channels = std::min(ours.channels, reference.channels);
        for (std::size_t c = 0; c < channels; ++c) {
            largest = std::max(largest, std::abs(int{ours.pixels[i * ours.channels + c]} -
                                                 int{reference.pixels[i * reference.channels + c]}));
        }
    }
    return largest;
}

// Where the forms are made: two sources in a temporary folder, written again by ImageMagick.
class FormMaker {
  public:
    FormMaker() {
        // A gradient from orange-red to blue with a green block, and a copy whose opacity falls
        // from left to right.
        EXPECT_TRUE(testing::imagemagick({"-size", "24x16", "gradient:#ff2000-#0040ff", "-fill", "#30c050",
                                          "-draw", "rectangle 4,4 12,10", source("rgb.png")}));
        EXPECT_TRUE(testing::imagemagick({source("rgb.png"), "(", "-size", "16x24", "gradient:white-#202020",
                                          "-rotate", "90", ")", "-alpha", "off", "-compose", "CopyOpacity",
                                          "-composite", source("rgba.png")}));
        const auto inks =
            testing::imagemagick({source("rgb.png"), "-colorspace", "CMYK", "-depth", "8", "CMYK:-"});
        EXPECT_TRUE(inks.has_value());
        m_inks = inks.value_or(Bytes{});
    }

    const std::filesystem::path& folder() const { return m_folder.path(); }

    // The source `from` (rgb.png or rgba.png) as ImageMagick writes it with `options` as `output`.
    Bytes written(const std::string& from, std::vector<std::string> options,
                  const std::string& output) const {
        options.insert(options.begin(), source(from));
        options.push_back(output + ":-");
        auto bytes = testing::imagemagick(options);
        EXPECT_TRUE(bytes.has_value()) << from << " as " << output;
        return bytes.value_or(Bytes{});
    }

    // The rgb.png source as 4 ink samples a pixel.
    const Bytes& inks() const { return m_inks; }

  private:
    std::string source(const std::string& name) const { return (m_folder / name).string(); }

    testing::TemporaryFolder m_folder;
    Bytes m_inks;
};

using Make = std::function<Bytes(const FormMaker&)>;

struct Form {
    std::string name;  // the file name, whose extension names the format
    Make make;
    bool alpha;     // decoded with 4 channels
    int tolerance;  // widened samples and colour conversions may round one step apart
    // When ImageMagick reads the form otherwise, the twin it reads as the form should be read.
    Make reference_twin;
};

Form form(std::string name, Make make, bool alpha = false, int tolerance = 1, Make twin = {}) {
    return {std::move(name), std::move(make), alpha, tolerance, std::move(twin)};
}

Bytes expect_bmp_compression(Bytes bmp, std::uint8_t compression) {
    EXPECT_EQ(bmp.size() > 30 ? bmp[30] : -1, compression)
        << "ImageMagick wrote another BMP form than expected";
    return bmp;
}

// An 8 × 4 RLE8 picture whose codes jump over pixels, end rows early and run past a row's end;
// pixels no code reaches take the palette's first colour.
Bytes rle8_with_jumps() {
    const Bytes codes{3, 1, 0, 2, 2, 1, 2, 2, 0, 0, 0, 3, 3, 1, 2, 0, 0, 0, 10, 3, 0, 1};
    const Bytes palette{30, 20, 10, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    Bytes bmp{'B', 'M'};
    testing::put_le(bmp, static_cast<std::uint32_t>(14 + 40 + palette.size() + codes.size()), 4);
    testing::put_le(bmp, 0, 4);
    testing::put_le(bmp, static_cast<std::uint32_t>(14 + 40 + palette.size()), 4);
    for (const std::uint32_t field : {40u, 8u, 4u}) {
        testing::put_le(bmp, field, 4);
    }
    testing::put_le(bmp, 1, 2);
    testing::put_le(bmp, 8, 2);
    for (const std::uint32_t field : {1u, static_cast<std::uint32_t>(codes.size()), 2835u, 2835u, 4u, 0u}) {
        testing::put_le(bmp, field, 4);
    }
    bmp.insert(bmp.end(), palette.begin(), palette.end());
    bmp.insert(bmp.end(), codes.begin(), codes.end());
    return bmp;
}

std::vector<Form> picture_forms() {
    using Options = std::vector<std::string>;
    const auto im = [](std::string from, Options options, std::string output) -> Make {
        return [=](const FormMaker& maker) { return maker.written(from, options, output); };
    };
    const Make adobe_cmyk = [](const FormMaker& maker) {
        return testing::cmyk_jpeg(WIDTH, HEIGHT, maker.inks(), true);
    };
    const Make plain_cmyk = [](const FormMaker& maker) {
        return testing::cmyk_jpeg(WIDTH, HEIGHT, maker.inks(), false);
    };
    const Options grey{"-colorspace", "Gray", "-define", "png:color-type=0"};
    const Options twelve_colours{"-colors", "12"};
    return {
        form("rgb8.png", im("rgb.png", {}, "PNG24")),
        form("rgba16.png", im("rgba.png", {"-depth", "16"}, "PNG64"), true),
        form("grey8.png", im("rgb.png", grey, "PNG")),
        form("grey16.png",
             im("rgb.png", {"-colorspace", "Gray", "-depth", "16", "-define", "png:color-type=0"}, "PNG")),
        form("palette-alpha.png", im("rgba.png", {}, "PNG8"), true),
        form("baseline.jpg", im("rgb.png", {"-quality", "92"}, "JPEG"), false, 2),
        form("progressive.jpg", im("rgb.png", {"-quality", "92", "-interlace", "JPEG"}, "JPEG"), false, 2),
        form("grey.jpg", im("rgb.png", {"-colorspace", "Gray"}, "JPEG"), false, 2),
        // ImageMagick writes CMYK as YCCK under Adobe's marker, the inks inverted.
        form("ycck.jpg", im("rgb.png", {"-colorspace", "CMYK", "-quality", "95"}, "JPEG"), false, 2),
        form("adobe-cmyk.jpg", adobe_cmyk, false, 2),
        // ImageMagick takes every CMYK JPEG for inverted, with Adobe's marker or without.
        form("plain-cmyk.jpg", plain_cmyk, false, 2, adobe_cmyk),
        form("os2-core.bmp", im("rgb.png", {}, "BMP2")),
        form("bottom-up-24.bmp", im("rgb.png", {}, "BMP3")),
        form("top-down-24.bmp",
             [](const FormMaker& maker) {
                 return testing::top_down_bmp(maker.written("rgb.png", {}, "BMP3"));
             }),
        form("palette-1.bmp", im("rgb.png", {"-monochrome"}, "BMP3")),
        form("palette-4.bmp", im("rgb.png", twelve_colours, "BMP3")),
        form("rle4.bmp",
             [=](const FormMaker& maker) {
                 return testing::rle4_bmp(maker.written("rgb.png", twelve_colours, "BMP3"));
             }),
        form("palette-8.bmp",
             [](const FormMaker& maker) {
                 return expect_bmp_compression(
                     maker.written("rgb.png", {"-colors", "200", "-compress", "None"}, "BMP3"), 0);
             }),
        form("rle8.bmp",
             [](const FormMaker& maker) {
                 return expect_bmp_compression(
                     maker.written("rgb.png", {"-colors", "200", "-compress", "RLE"}, "BMP3"), 1);
             }),
        form("rle8-jumps.bmp", [](const FormMaker&) { return rle8_with_jumps(); }),
        form("rgb565.bmp", im("rgb.png", {"-define", "bmp:subtype=RGB565"}, "BMP")),
        form("bitfields-alpha-32.bmp", im("rgba.png", {}, "BMP"), true),
    };
}

class PictureForms : public ::testing::Test {
  protected:
    // The picture file `name` drawn as a template picture over a grey background of its size.
    [[nodiscard]] std::expected<sstv::RgbPicture, TemplateError> composed(
        const std::string& name, const sstv::RgbPicture& background) {
        const auto parsed =
            parse_template("image \"" + name +
                           "\" { position x=(fw)0 y=(fh)0; size width=(fw)100 height=(fh)100 fit=stretch; }");
        EXPECT_TRUE(parsed.has_value());
        TemplateAssetSource assets(m_maker.folder(), m_maker.folder(), m_cache, 1);
        const TemplateVariables variables;
        return draw_template_frame(background, parsed ? parsed->layers : std::vector<Layer>{},
                                   {variables, assets, nullptr, nullptr}, m_fonts, m_rasteriser);
    }

    static sstv::RgbPicture grey(const DecodedImage& like) {
        sstv::RgbPicture background = sstv::RgbPicture::black(like.width, like.height);
        std::ranges::fill(background.pixels, sstv::Rgb{100, 100, 100});
        return background;
    }

    FormMaker m_maker;
    AssetCache m_cache;
    FontDatabase m_fonts = FontDatabase::load_system();
    SvgRasteriser m_rasteriser;
};

// `picture` (RGBA) laid over `background` as the overlay blend lays it.
DecodedImage laid_over(const DecodedImage& picture, const sstv::RgbPicture& background) {
    DecodedImage frame{picture.width, picture.height, 3, {}};
    for (std::size_t i = 0; i < background.pixels.size(); ++i) {
        const unsigned alpha = picture.pixels[i * 4 + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            frame.pixels.push_back(static_cast<std::uint8_t>(
                (picture.pixels[i * 4 + c] * alpha + background.pixels[i][c] * (255 - alpha) + 127) / 255));
        }
    }
    return frame;
}

DecodedImage as_decoded(const sstv::RgbPicture& picture) {
    DecodedImage image{
        static_cast<std::uint32_t>(picture.width), static_cast<std::uint32_t>(picture.height), 3, {}};
    for (const sstv::Rgb& pixel : picture.pixels) {
        image.pixels.insert(image.pixels.end(), pixel.begin(), pixel.end());
    }
    return image;
}

TEST_F(PictureForms, DecodeAndComposeWithTheColoursImageMagickGives) {
    for (const Form& form : picture_forms()) {
        SCOPED_TRACE(form.name);
        const std::filesystem::path& folder = m_maker.folder();
        const Bytes bytes = form.make(m_maker);
        testing::write_file(folder / form.name, bytes);
        testing::write_file(folder / ("twin-" + form.name),
                            form.reference_twin ? form.reference_twin(m_maker) : bytes);
        const auto reference = testing::imagemagick_decode(folder / ("twin-" + form.name));
        ASSERT_TRUE(reference.has_value());
        const auto format = sniff_image_format(bytes);
        ASSERT_TRUE(format.has_value());
        const auto ours = decode_image(*format, bytes, STORED_CHANNELS);
        if (!ours) {
            ADD_FAILURE() << ours.error().message;
            continue;
        }
        ASSERT_EQ(ours->width, reference->width);
        ASSERT_EQ(ours->height, reference->height);
        EXPECT_EQ(ours->channels, form.alpha ? 4 : 3);
        EXPECT_LE(largest_difference(*ours, *reference), form.tolerance);
        // As a stock picture, found by its extension.
        const auto stock = decode_image_file(folder / form.name, 3);
        if (!stock) {
            ADD_FAILURE() << stock.error();
            continue;
        }
        EXPECT_LE(largest_difference(*stock, *reference), form.tolerance);
        // As a template picture; the rasteriser's premultiplied canvas rounds once more.
        const sstv::RgbPicture background = grey(*reference);
        const auto frame = composed(form.name, background);
        if (!frame) {
            ADD_FAILURE() << to_string(frame.error());
            continue;
        }
        EXPECT_LE(largest_difference(as_decoded(*frame), laid_over(*reference, background)),
                  form.tolerance + 2);
    }
}

}  // namespace
}  // namespace tessaron::tmpl
