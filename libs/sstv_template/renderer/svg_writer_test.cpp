/*
 * Tests the SVG writer by comparing its text, character for character, with documents worked out
 * by hand. The fixture parses a KDL template or takes layers built directly, runs them through a
 * new render context, fits the pictures that were drawn and assembles the document, in the order a
 * composition does. Asset loads are counted on the way, and the received picture and its kept
 * encoding are fixture members that a test sets before writing. The last tests go further: they
 * parse realistic documents with libxml2, rasterise them, and feed in received pictures that
 * cannot become a PNG.
 */
#include "sstv_template/renderer/svg_writer.hpp"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "sstv_template/parser/template_parser.hpp"
#include "sstv_template/renderer/asset_cache.hpp"
#include "sstv_template/renderer/asset_fit.hpp"
#include "sstv_template/renderer/svg_rasteriser.hpp"
#include "sstv_template/testing/picture_files.hpp"

namespace tessaron::tmpl {
namespace {

using testing::TemporaryFolder;

// The real template-folder source, counting what the writer asks of it.
class CountingSource final : public AssetSource {
  public:
    // `m_cache` must stay declared before `m_source`: members are constructed in declaration
    // order, and the source is handed the cache in its constructor.
    explicit CountingSource(const std::filesystem::path& folder)
        : m_source(folder, folder / "assets", m_cache, 1) {}
    AssetLoadOutcome load(std::string_view reference) override {
        // Counted before the call is passed on, so a load that fails counts too.
        ++loads;
        return m_source.load(reference);
    }
    int loads = 0;

  private:
    AssetCache m_cache;
    TemplateAssetSource m_source;
};

// The root start tag every document must open with. The viewBox repeats the pixel size, which
// keeps one user unit equal to one pixel; 320 × 256 gives viewBox="0 0 320 256".
std::string header(std::uint32_t width, std::uint32_t height) {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
           "\" viewBox=\"0 0 " + w + " " + h + "\">";
}

// GoogleTest builds a new fixture for each test, so the folder, cache, load count, variables and
// received picture never carry over from one test to the next.
class SvgWriting : public ::testing::Test {
  protected:
    // The document of `kdl` on a width × height frame, failing the test when it cannot be written.
    std::string document(std::string_view kdl, std::uint32_t width = 200, std::uint32_t height = 100) {
        auto written = write(kdl, width, height);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void. The failure is recorded and the caller goes on with an empty string.
        EXPECT_TRUE(written.has_value()) << kdl << ": " << (written ? "" : to_string(written.error()));
        return written ? written->text : std::string();
    }
    // What comes after the root start tag and before "</svg>".
    std::string content(std::string_view kdl, std::uint32_t width = 200, std::uint32_t height = 100) {
        const std::string text = document(kdl, width, height);
        const std::string start = header(width, height);
        EXPECT_TRUE(text.starts_with(start) && text.ends_with("</svg>")) << text;
        // 6 is the length of "</svg>". Text too short to hold both tags is returned whole, since
        // the unsigned subtraction would otherwise wrap round or substr would throw, and the
        // comparison that follows then shows what was really written.
        return text.size() < start.size() + 6 ? text
                                              : text.substr(start.size(), text.size() - start.size() - 6);
    }
    [[nodiscard]] std::expected<SvgDocument, TemplateError> write(std::string_view kdl, std::uint32_t width,
                                                                  std::uint32_t height) {
        // A parse error comes back through the same channel as a writing error, so `document`
        // reports either one with the template's text.
        const auto parsed = parse_template(kdl);
        if (!parsed) {
            return std::unexpected(parsed.error());
        }
        return write(parsed->layers, width, height);
    }
    // Takes layers directly, so a test can bypass the parser and meet the writer's own checks. The
    // KDL overload ends here too.
    [[nodiscard]] std::expected<SvgDocument, TemplateError> write(const std::vector<Layer>& layers,
                                                                  std::uint32_t width, std::uint32_t height) {
        // Each write gets its own context, so gradient, clip and picture numbers start again from
        // 0 in every document. The received picture is copied into a new shared object each time,
        // while `received_encoded` points at storage that outlives the context and can link one
        // write to the next.
        RenderContext context(
            width, height,
            {variables, source, received ? std::make_shared<const sstv::RgbPicture>(*received) : nullptr,
             received_encoded});
        std::string body;
        if (auto written = write_svg_layers(context, body, layers); !written) {
            return std::unexpected(written.error());
        }
        // As a composition does: the received picture is encoded only once fitted.
        if (auto fitted = fit_drawn_pictures(context); !fitted) {
            return std::unexpected(fitted.error());
        }
        // The context is given up here because its pictures move into the result. `body` is only
        // viewed, so it has to live until the call returns.
        return assemble_svg_document(std::move(context), body);
    }
    // Red follows the column and the other channels are constant, with alpha 255 throughout, so
    // these pictures hide whatever they are drawn over. The cast would wrap the red ramp from
    // column 256 on.
    void put_png(const std::string& name, std::uint32_t width, std::uint32_t height) {
        testing::write_file(
            folder / name, testing::png_file(width, height, [](auto x, auto) {
                return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x), 90, 200, 255};
            }));
    }

    // Must stay above `source`, whose initialiser asks this folder for its path.
    TemporaryFolder folder;
    CountingSource source{folder.path()};
    TemplateVariables variables;
    std::optional<sstv::RgbPicture> received;
    // Null means that no encoding is kept between writes.
    std::optional<EncodedReceivedPicture>* received_encoded = nullptr;
};

// The template holds only a comment, so it parses to no layers. With no definitions there must be
// no empty <defs> element either.
TEST_F(SvgWriting, AnEmptyTemplateIsTheRootElementAlone) {
    EXPECT_EQ(document("// nothing to draw\n", 320, 256), header(320, 256) + "</svg>");
}

// The comparison is on exact text, so changing the order of attributes or the way a number is
// printed fails here even if the drawing would look the same.
TEST_F(SvgWriting, WritesEachLayerKindWithItsAttributesInOrder) {
    // `svg` is only what stands between the root tags, as `content` returns it.
    struct Case {
        std::string_view kdl;
        std::string_view svg;
    };
    // On the 200 × 100 frame one (fw) is 2 units and one (fh) is 1. Group positions add up: -20,10
    // and 10,5 put the nested rect at -10,15, while the rotation turns about the group's own
    // point. Text with several lines moves up by its anchor: two lines of size 20 with leading 1.2
    // are 24 apart, so a bottom anchor at 100 starts at 76. A centred pair 10 apart starts at 50 -
    // 5 = 45, its empty last line counted. Alpha 0x80 becomes 128/255, and a rotation of 0 writes
    // no transform.
    const Case cases[] = {
        {R"(rect {
            fill color="#ff0000"
            position x=(fw)0 y=(fh)0 anchor=center
            size width=(fw)50 height=(fh)50 })",
         R"(<rect x="-50" y="-25" width="100" height="50" fill="#ff0000"/>)"},
        {R"(rect {
            fill color="#00000080"
            stroke color="#102030" width=(fw)1
            position x=(fw)50 y=(fh)100 anchor=center rotate=30
            size width=(fw)10 height=(fh)20 radius=(fh)2.5 })",
         R"(<rect x="90" y="90" width="20" height="20" rx="2.5" ry="2.5" fill="#000000" )"
         R"~(fill-opacity="0.5019607843137255" stroke="#102030" stroke-width="2" transform="rotate(30 100 100)"/>)~"},
        {R"(ellipse {
            stroke color="#ff000000" width=(fh)1
            position x=(fw)10 y=(fh)10 rotate=0
            size width=(fw)20 height=(fh)30 })",
         R"(<ellipse cx="40" cy="25" rx="20" ry="15" fill="none" stroke="#ff0000" stroke-opacity="0" stroke-width="1"/>)"},
        {R"(group {
            position x=(fw)5 y=(fh)20
            line {
                start x=(fw)0 y=(fh)0
                end x=(fw)2.5 y=(fh)5
                stroke color="#ffffff" width=(fw)0.5 } })",
         R"(<g><line x1="10" y1="20" x2="15" y2="25" fill="none" stroke="#ffffff" stroke-width="1"/></g>)"},
        {R"(group {
            position x=(fw)-10 y=(fh)10 rotate=-8.5
            group {
                position x=(fw)5 y=(fh)5
                rect {
                    fill color="#0000ff"
                    position x=(fw)0 y=(fh)0
                    size width=(fw)1 height=(fh)1 } } })",
         R"~(<g transform="rotate(-8.5 -20 10)"><g><rect x="-10" y="15" width="2" height="1" fill="#0000ff"/></g></g>)~"},
        {R"(text "A\nB" {
            font family="DejaVu Sans" size=(fh)20 weight=400 leading=1.2
            fill color="#ffffff"
            position x=(fw)5 y=(fh)100 anchor=bottom-left })",
         R"(<text x="10" y="76" text-anchor="start" dominant-baseline="text-after-edge" font-family="DejaVu Sans" )"
         R"(font-size="20" font-weight="400" font-style="normal" fill="#ffffff"><tspan x="10">A</tspan>)"
         R"(<tspan x="10" dy="24">B</tspan></text>)"},
        {R"(text "top\n" {
            font family="Sans" size=(fh)10 weight=700 style=italic leading=1
            fill color="#000000"
            position x=(fw)50 y=(fh)50 anchor=center })",
         R"(<text x="100" y="45" text-anchor="middle" dominant-baseline="central" font-family="Sans" )"
         R"(font-size="10" font-weight="700" font-style="italic" fill="#000000"><tspan x="100">top</tspan>)"
         R"(<tspan x="100" dy="10"></tspan></text>)"},
        {R"(text "one\r\ntwo\r\n3" {
            font family="Sans" size=(fh)10 weight=400 leading=2
            fill color="#000000"
            position x=(fw)100 y=(fh)0 anchor=top-right })",
         R"(<text x="200" y="0" text-anchor="end" dominant-baseline="hanging" font-family="Sans" font-size="10" )"
         R"(font-weight="400" font-style="normal" fill="#000000"><tspan x="200">one</tspan><tspan x="200" )"
         R"(dy="20">two</tspan><tspan x="200" dy="20">3</tspan></text>)"},
        {R"(text "" {
            font family="Sans" size=(fh)10 weight=400
            fill color="#000000"
            stroke color="#ffffff" width=(em)0.05
            position x=(em)1 y=(em)2 anchor=bottom-center rotate=90 })",
         R"(<text x="10" y="20" text-anchor="middle" dominant-baseline="text-after-edge" font-family="Sans" )"
         R"(font-size="10" font-weight="400" font-style="normal" fill="#000000" stroke="#ffffff" stroke-width="0.5" )"
         R"~(paint-order="stroke fill" stroke-linejoin="round" transform="rotate(90 10 20)"></text>)~"},
    };
    // The template is printed on failure, as the table has no other name for its rows.
    for (const Case& c : cases) {
        EXPECT_EQ(content(c.kdl), c.svg) << c.kdl;
    }
}

// 12.5 % of 320 is 40 and 10 % of 256 is 25.6, so each axis uses its own side of the frame. The
// tiny width comes to 0.0001 and must be printed as a plain decimal, not with an exponent.
TEST_F(SvgWriting, ResolvesFrameLengthsAgainstTheFrameSize) {
    EXPECT_EQ(content(R"(rect {
        fill color="#ffffff"
        position x=(fw)12.5 y=(fh)50
        size width=(fw)0.00003125 height=(fh)10 })",
                      320, 256),
              R"(<rect x="40" y="128" width="0.0001" height="25.6" fill="#ffffff"/>)");
}

// The variable's value is escaped after it has been put into the text; otherwise the callsign's
// "<" would open a tag. The slash and the plain words around the placeholder stay as they are.
// Text of a single line sits directly in the <text> element, without a tspan.
TEST_F(SvgWriting, EscapesMarkupInFamiliesAndExpandedTextOnly) {
    variables["contact.callsign"] = std::string("A&B<C>\"D'E\x01/");
    EXPECT_EQ(content(R"(text "de ${contact.callsign}" {
        font family="Q&A's \"Sans\"" size=(fh)10 weight=400
        fill color="#ffffff"
        position x=(fw)0 y=(fh)0 })"),
              "<text x=\"0\" y=\"0\" text-anchor=\"start\" dominant-baseline=\"hanging\" "
              "font-family=\"Q&amp;A&apos;s &quot;Sans&quot;\" font-size=\"10\" font-weight=\"400\" "
              "font-style=\"normal\" fill=\"#ffffff\">de A&amp;B&lt;C&gt;&quot;D&apos;E\x01/</text>");
}

// Gradients and clips are counted separately, each from 0, and a layer that needs neither uses up
// no number. The <defs> element comes before the first layer although its entries are found while
// the layers are being written.
TEST_F(SvgWriting, NumbersGradientsAndClipsInLayerOrder) {
    // A square picture, so a layer that gives only one side gets the other at the same length: 20
    // wide becomes 20 high, and 10 high becomes 10 wide.
    put_png("logo.png", 4, 4);
    const std::string text = document(R"(
rect {
    fill gradient=linear angle=45 {
        stop offset=0 color="#ff0000"
        stop offset=0.25 color="#00ff0080"
    }
    position x=(fw)0 y=(fh)0
    size width=(fw)10 height=(fh)10
}
image "logo.png" {
    position x=(fw)0 y=(fh)0
    size width=(fw)10 aspect=stretch
}
ellipse {
    fill gradient=radial {
        stop offset=0 color="#ffffff"
        stop offset=1 color="#00000000"
    }
    position x=(fw)0 y=(fh)0
    size width=(fw)10 height=(fh)10
}
image "logo.png" {
    position x=(fw)50 y=(fh)50 anchor=center
    size height=(fh)10 aspect=cover
    clip shape=ellipse
}
image "logo.png" {
    position x=(fw)0 y=(fh)0
    size width=(fw)5 height=(fh)10 radius=(fw)1
}
)");
    // All three images name tessaron-asset:0, as one file is registered once however often it is
    // drawn. The aspect settings show as "none" for stretch, "slice" for cover and "meet" where
    // none is given. A radius on an image becomes a rounded clip rect: 1 % of 200 gives rx 2.
    EXPECT_EQ(
        text,
        header(200, 100) +
            R"(<defs><linearGradient id="gradient0" x1="0.146447" y1="0.146447" x2="0.853553" y2="0.853553">)"
            R"(<stop offset="0" stop-color="#ff0000"/><stop offset="0.25" stop-color="#00ff00" )"
            R"(stop-opacity="0.5019607843137255"/></linearGradient><radialGradient id="gradient1" cx="0.5" )"
            R"(cy="0.5" r="0.5"><stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#000000" )"
            R"(stop-opacity="0"/></radialGradient><clipPath id="clip0"><ellipse cx="100" cy="50" rx="5" )"
            R"(ry="5"/></clipPath><clipPath id="clip1"><rect x="0" y="0" width="10" height="10" rx="2" )"
            R"(ry="2"/></clipPath></defs>)"
            R"~(<rect x="0" y="0" width="20" height="10" fill="url(#gradient0)"/>)~"
            R"(<image href="tessaron-asset:0" x="0" y="0" width="20" height="20" preserveAspectRatio="none"/>)"
            R"~(<ellipse cx="10" cy="5" rx="10" ry="5" fill="url(#gradient1)"/>)~"
            R"(<image href="tessaron-asset:0" x="95" y="45" width="10" height="10" )"
            R"~(preserveAspectRatio="xMidYMid slice" clip-path="url(#clip0)"/>)~"
            R"(<image href="tessaron-asset:0" x="0" y="0" width="10" height="10" )"
            R"~(preserveAspectRatio="xMidYMid meet" clip-path="url(#clip1)"/></svg>)~");
}

// The ends lie half a unit either side of the box's centre: x1 is 0.5 - cos(angle)/2, so 45
// degrees gives 0.5 - 0.353553 = 0.146447. As y grows downwards, 90 degrees runs from top to
// bottom.
TEST_F(SvgWriting, TurnsLinearGradientAnglesIntoBoundingBoxEnds) {
    struct Case {
        std::string_view angle;
        std::string_view ends;
    };
    // The ends are expected with at most six decimals. That matters for 180 degrees, whose sine is
    // not exactly zero in floating point and would otherwise spoil the plain 0.5.
    const Case cases[] = {
        {"0", R"(x1="0" y1="0.5" x2="1" y2="0.5")"},
        {"90", R"(x1="0.5" y1="0" x2="0.5" y2="1")"},
        {"45", R"(x1="0.146447" y1="0.146447" x2="0.853553" y2="0.853553")"},
        {"180", R"(x1="1" y1="0.5" x2="0" y2="0.5")"},
    };
    for (const Case& c : cases) {
        const std::string text = document(std::string(R"(rect {
            fill gradient=linear angle=)") +
                                          std::string(c.angle) + R"( {
                stop offset=0 color="#000000"
                stop offset=1 color="#ffffff"
            }
            position x=(fw)0 y=(fh)0
            size width=(fw)1 height=(fh)1 })");
        // The closing ">" in the search string makes sure that nothing follows the four ends in
        // the tag.
        EXPECT_NE(text.find(R"(<linearGradient id="gradient0" )" + std::string(c.ends) + ">"),
                  std::string::npos)
            << c.angle << ": " << text;
    }
}

// Covers sharing within one document: two layers that draw the same picture must name the same
// registry entry, with one load for the file and one registered picture for the reception.
TEST_F(SvgWriting, LoadsEachPictureOnceAndEncodesTheReceivedPictureOnce) {
    // Four times as wide as high, so the missing side shows the ratio at work: width 100 gives
    // height 25, and height 10 gives width 40.
    put_png("wide.png", 200, 50);
    received = sstv::RgbPicture::black(3, 2);
    // Column 2 of row 1 is the last of the six pixels, so a mix-up of rows and columns would show
    // in the decoded bytes below.
    received->at(2, 1) = {10, 20, 30};
    const auto written = write(R"(
image "wide.png" { position x=(fw)0 y=(fh)0; size width=(fw)50; }
image "wide.png" { position x=(fw)0 y=(fh)50; size height=(fh)10 aspect=contain; }
rximage { position x=(fw)50 y=(fh)0; size width=(fw)30; }
rximage { position x=(fw)50 y=(fh)50; size width=(fw)10 height=(fh)10; clip shape=circle; }
)",
                               200, 100);
    ASSERT_TRUE(written.has_value()) << to_string(written.error());
    EXPECT_EQ(source.loads, 1);
    // Files and the received picture share one counter, which is why the reception is number 1.
    // Its 3 × 2 shape turns a width of 60 into a height of 40. The circle's radius is half the
    // shorter side of its 20 × 10 box, centred at 110,55.
    EXPECT_EQ(written->text,
              header(200, 100) +
                  R"(<defs><clipPath id="clip0"><circle cx="110" cy="55" r="5"/></clipPath></defs>)"
                  R"(<image href="tessaron-asset:0" x="0" y="0" width="100" height="25" )"
                  R"(preserveAspectRatio="xMidYMid meet"/>)"
                  R"(<image href="tessaron-asset:0" x="0" y="50" width="40" height="10" )"
                  R"(preserveAspectRatio="xMidYMid meet"/>)"
                  R"(<image href="tessaron-rximage:1" x="100" y="0" width="60" height="40" )"
                  R"(preserveAspectRatio="xMidYMid meet"/>)"
                  R"(<image href="tessaron-rximage:1" x="100" y="50" width="20" height="10" )"
                  R"~(preserveAspectRatio="xMidYMid meet" clip-path="url(#clip0)"/></svg>)~");
    // ASSERT, because the lookups below rely on both entries being there.
    ASSERT_EQ(written->images->size(), 2u);
    const auto picture = resolve_image_href(*written->images, "tessaron-rximage:1");
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->kind, ImageKind::Png);
    const auto decoded = decode_image(ImageFormat::Png, *picture->bytes, 3);
    ASSERT_TRUE(decoded.has_value());
    // Six pixels of three bytes each; only the last one was coloured, and PNG is lossless, so the
    // values must match exactly.
    EXPECT_EQ(decoded->pixels,
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30}));
    // Resolving an href hands out the registry's own bytes, not a copy of them.
    EXPECT_EQ(resolve_image_href(*written->images, "tessaron-asset:0")->bytes,
              written->images->at("tessaron-asset:0").bytes);
}

// Covers sharing between documents: `kept` outlives each context, so a second write can find the
// encoding made by the first.
TEST_F(SvgWriting, KeepsTheReceivedPicturesEncodingForTheSamePicture) {
    std::optional<EncodedReceivedPicture> kept;
    received_encoded = &kept;
    received = sstv::RgbPicture::black(3, 2);
    // Each call builds a whole new document around a new copy of the picture, so the kept encoding
    // has to be recognised although the picture object is not the same one. The only picture in
    // the document is number 0.
    const auto encoding = [&] {
        const auto written = write("rximage { position x=(fw)0 y=(fh)0; size width=(fw)30; }", 20, 10);
        EXPECT_TRUE(written.has_value());
        return written ? written->images->at("tessaron-rximage:0").bytes : nullptr;
    };
    // Holding on to the first encoding keeps its bytes alive, so a new encoding cannot land at the
    // same address and pass for the old one.
    const SharedBytes first = encoding();
    EXPECT_EQ(encoding(), first);  // the same bytes, not encoded again
    // One changed pixel in a picture of the same size must be enough to drop the kept encoding; a
    // check on the dimensions alone would miss it.
    received->at(0, 0) = {1, 2, 3};
    const SharedBytes changed = encoding();
    ASSERT_NE(changed, first);
    const auto decoded = decode_image(ImageFormat::Png, *changed, 3);
    ASSERT_TRUE(decoded.has_value());
    // The first byte is the red of pixel 0,0, just set to 1, so the new bytes hold the new
    // picture.
    EXPECT_EQ(decoded->pixels[0], 1);
}

// Either side may be left out with nullopt, which is how the unresolvable size below is made.
LayerSize sized(std::optional<Length> width, std::optional<Length> height) {
    return {width, height, Fit::Contain, std::nullopt};
}

// The one length serves as both x and y, so a bad value spoils both coordinates.
Layer rect_at(Length x, LayerSize size) {
    return Layer{RectLayer{{Position{x, x, Anchor::TopLeft, 0.0}, size, SolidFill{}, std::nullopt}}};
}

// The layers are built by hand and skip parse_template, so these errors come from the writing
// steps themselves.
TEST_F(SvgWriting, FailsWithTheFirstProblemItMeets) {
    // Two bytes of plain text under a .png name: the file exists and loads, but its content is no
    // picture.
    testing::write_file(folder / "note.png", {'h', 'i'});
    const Length em{1.0, LengthUnit::Em};
    // 1e308 percent of 200 is 2e308, beyond the largest double of about 1.8e308, so the position
    // becomes infinite.
    const Length huge{1e308, LengthUnit::FrameWidth};
    const Length zero{0.0, LengthUnit::FrameWidth};
    const Length one{1.0, LengthUnit::FrameWidth};
    const Font sans{"Sans", one, 400, FontStyle::Normal, 1.2};
    const Font em_font{"Sans", em, 400, FontStyle::Normal, 1.2};
    // An em needs a font size to refer to, so it fails on a rect and also as the font size itself.
    // In the row of three rects the first is good, the second has no width and the third uses em;
    // the second one's error must win, as writing stops at the first failure. A single side is not
    // enough for a rect, which has no picture to take a ratio from. The rximage row relies on
    // `received` being unset.
    const std::pair<std::vector<Layer>, TemplateError> cases[] = {
        {{rect_at(zero, sized(em, em))}, TemplateError::invalid_template("(em) requires a text font size")},
        {{Layer{TextLayer{"x", em_font, SolidFill{}, Position{}, std::nullopt}}},
         TemplateError::invalid_template("(em) requires a text font size")},
        {{rect_at(zero, sized(one, one)), rect_at(zero, sized(zero, one)), rect_at(zero, sized(em, em))},
         TemplateError::invalid_template("rendered layer dimensions must be positive")},
        {{rect_at(huge, sized(one, one))}, TemplateError::render_dimensions(RENDER_GEOMETRY_NOT_FINITE)},
        {{rect_at(zero, sized(one, std::nullopt))},
         TemplateError::invalid_template("layer dimensions cannot be resolved")},
        {{Layer{RxImageLayer{Position{}, sized(one, one), std::nullopt}}},
         TemplateError::missing_received_image()},
        {{Layer{ImageLayer{"gone.png", Position{}, sized(one, one), std::nullopt}}},
         TemplateError::asset_not_found("gone.png")},
        {{Layer{ImageLayer{"note.png", Position{}, sized(one, one), std::nullopt}}},
         TemplateError::unsupported_asset("note.png")},
        {{Layer{TextLayer{"${nobody}", sans, SolidFill{}, Position{}, std::nullopt}}},
         TemplateError::missing_variable("nobody")},
    };
    for (const auto& [layers, error] : cases) {
        const auto written = write(layers, 200, 100);
        // Has to stop the test, since calling error() on a result that holds a value is undefined.
        ASSERT_FALSE(written.has_value()) << to_string(error);
        EXPECT_EQ(written.error(), error) << to_string(written.error());
    }
}

// A QSO card over the received picture, and a contest frame of nested, turned groups.
constexpr std::string_view REALISTIC_TEMPLATES[] = {
    R"~(
rximage {
    position x=(fw)0 y=(fh)0
    size width=(fw)100 height=(fh)100 fit=cover
}
rect {
    position x=(fw)0 y=(fh)100 anchor=bottom-left
    size width=(fw)100 height=(fh)35
    fill gradient=linear angle=90 {
        stop offset=0 color="#00000000"
        stop offset=0.6 color="#00000080"
        stop offset=1 color="#000000c0"
    }
}
text "${contact.callsign} de ${station.callsign}" {
    position x=(fw)50 y=(fh)78 anchor=top-center
    font family="DejaVu Sans" size=(fh)10 weight=800
    stroke color="#000000" width=(em)0.06
    fill color="#ffffff"
}
text "UR ${report.sent}\nTNX QSO & 73 <de> \"${station.callsign}\"" {
    font family="DejaVu Sans" size=(fh)5 weight=400 style=italic leading=1.1
    fill color="#ffffffe0"
    position x=(fw)3 y=(fh)97 anchor=bottom-left
}
image "img/logo.png" {
    clip shape=circle
    size height=(fh)15 aspect=contain
    position x=(fw)97 y=(fh)3 anchor=top-right
}
image "img/logo.png" {
    position x=(fw)50 y=(fh)50 anchor=center rotate=12
    size width=(fw)10 height=(fh)10 aspect=stretch radius=(fw)1
}
line {
    start x=(fw)3 y=(fh)75
    end x=(fw)97 y=(fh)75
    stroke color="#ffffff80" width=(fh)0.5
}
)~",
    R"~(
rect {
    fill color="#1a2b3c"
    position x=(fw)0 y=(fh)0
    size width=(fw)100 height=(fh)100
}
group {
    position x=(fw)50 y=(fh)40 rotate=-8
    ellipse {
        fill gradient=radial {
            stop offset=0 color="#ffcc00"
            stop offset=1 color="#ff660000"
        }
        stroke color="#ffffff" width=(fw)0.5
        position x=(fw)0 y=(fh)0 anchor=center
        size width=(fw)40 height=(fh)30
    }
    group {
        position x=(fw)-15 y=(fh)10
        text "CQ TEST ${station.callsign}" {
            font family="DejaVu Sans Mono" size=(fh)7 weight=700
            fill gradient=linear angle=0 {
                stop offset=0 color="#ffffff"
                stop offset=1 color="#88ccff"
            }
            position x=(fw)0 y=(fh)0 anchor=center rotate=3
        }
        rximage {
            position x=(fw)0 y=(fh)20 anchor=top-left
            size width=(fw)30 fit=preserve
            clip shape=ellipse
        }
    }
}
image "assets/frame.png" {
    position x=(fw)0 y=(fh)0
    size width=(fw)100 height=(fh)100 aspect=stretch
}
)~",
};

using XmlDocument = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Every element below `node`, depth first.
void collect_elements(xmlNode* node, std::vector<xmlNode*>& elements) {
    // The loop follows siblings and the recursion follows children, so the starting node itself is
    // collected as well, before anything inside it.
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            elements.push_back(node);
            collect_elements(node->children, elements);
        }
    }
}

std::string attribute(xmlNode* element, const char* name) {
    // xmlGetProp returns an allocated copy that the caller must release with xmlFree, or null when
    // the attribute is absent. Absent and empty therefore look the same to the callers, which skip
    // both.
    xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
    std::string text = value == nullptr ? std::string() : reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

// Checks what text comparison cannot: that an XML parser accepts the document, that each reference
// in it leads somewhere, and that the rasteriser draws it.
TEST_F(SvgWriting, RealisticTemplatesGiveWellFormedDocumentsTheRasteriserDraws) {
    put_png("img/logo.png", 48, 48);
    put_png("assets/frame.png", 32, 32);
    variables["contact.callsign"] = std::string("JA1ZZZ/P");
    // Markup characters in a callsign that both templates print, so a missed escape would make the
    // document unparsable.
    variables["station.callsign"] = std::string("DL0<&>'Q");
    // An integer rather than a string, so expansion also has to turn a number into text.
    variables["report.sent"] = std::int64_t{599};
    received = sstv::RgbPicture::black(320, 256);
    // One flat colour, so the corner checked below has the same value however the picture is
    // cropped or scaled.
    for (sstv::Rgb& pixel : received->pixels) {
        pixel = {10, 200, 30};
    }
    SvgRasteriser rasteriser;
    for (const std::string_view kdl : REALISTIC_TEMPLATES) {
        const auto written = write(kdl, 320, 256);
        ASSERT_TRUE(written.has_value()) << to_string(written.error());
        const std::string& text = written->text;

        // The parser may not reach the network, and its messages are silenced because the
        // assertion below prints the whole document instead.
        const XmlDocument xml(xmlReadMemory(text.data(), static_cast<int>(text.size()), "frame.svg", nullptr,
                                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                              &xmlFreeDoc);
        // The root is dereferenced next, so a document that did not parse must end the test here.
        ASSERT_NE(xml, nullptr) << text;
        xmlNode* root = xmlDocGetRootElement(xml.get());
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(root->name)), "svg");
        ASSERT_NE(root->ns, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(root->ns->href)), "http://www.w3.org/2000/svg");
        std::vector<xmlNode*> elements;
        collect_elements(root, elements);
        // An id used twice would make url(#…) references ambiguous, so each insertion must be new.
        std::set<std::string> ids;
        for (xmlNode* element : elements) {
            if (const std::string id = attribute(element, "id"); !id.empty()) {
                EXPECT_TRUE(ids.insert(id).second) << id;
            }
        }
        // A second pass, so that all ids are known before any reference is looked up, wherever its
        // definition stands.
        for (xmlNode* element : elements) {
            if (const std::string href = attribute(element, "href"); !href.empty()) {
                EXPECT_TRUE(resolve_image_href(*written->images, href).has_value()) << href;
            }
            for (const char* paint : {"fill", "clip-path"}) {
                const std::string value = attribute(element, paint);
                if (value.starts_with("url(#")) {
                    // Cuts off the 5 characters of "url(#" and the closing bracket: "url(#clip0)"
                    // has 11 characters, so 5 are kept, giving "clip0".
                    EXPECT_TRUE(ids.contains(value.substr(5, value.size() - 6))) << value;
                }
            }
        }

        const auto overlay = rasteriser.render(text, *written->images, 320, 256);
        ASSERT_TRUE(overlay.has_value()) << to_string(overlay.error());
        EXPECT_EQ((*overlay)->pixels.size(), std::size_t{320} * 256);
        // Only the first template can be checked this way: the second one ends with an opaque
        // picture stretched over the whole frame.
        if (kdl == REALISTIC_TEMPLATES[0]) {  // its top-left corner shows only the received picture
            // Pixels are stored row by row, so this is column 2 of row 2. The gradient band starts
            // at 65 % of the height and the logo sits at the right, so neither reaches it. The
            // tolerance of 2 leaves room for rounding in scaling and blending.
            const Rgba corner = (*overlay)->pixels[2 * 320 + 2];
            EXPECT_NEAR(corner[0], 10, 2);
            EXPECT_NEAR(corner[1], 200, 2);
            EXPECT_NEAR(corner[2], 30, 2);
            EXPECT_EQ(corner[3], 255);
        }
    }
}

// These pictures only become a problem when they are encoded, so the layers themselves are valid
// and the failure comes after they have been written.
TEST_F(SvgWriting, TheReceivedPictureMustFitAPng) {
    const Length one{1.0, LengthUnit::FrameWidth};
    const std::vector<Layer> layers{Layer{RxImageLayer{Position{}, sized(one, one), std::nullopt}}};
    // One more than a 32-bit field can hold, and PNG stores each side in 32 bits.
    const std::uint64_t too_long = std::uint64_t{1} << 32;
    // The two oversized pictures have no pixels at all, so the test needs no huge buffer. It also
    // pins the order of checks: their buffers do not match their size either, yet the side that is
    // too long must be reported. The last one has a single pixel where 2 × 2 needs four.
    const std::pair<sstv::RgbPicture, TemplateError> cases[] = {
        {{{}, too_long, 1}, TemplateError::render_dimensions(RENDER_RECEIVED_WIDTH_EXCEEDS_PNG)},
        {{{}, 1, too_long}, TemplateError::render_dimensions(RENDER_RECEIVED_HEIGHT_EXCEEDS_PNG)},
        {{{{1, 2, 3}}, 2, 2},
         TemplateError::image_processing("PNG: pixel buffer does not match the picture size")},
    };
    for (const auto& [picture, error] : cases) {
        received = picture;
        const auto written = write(layers, 200, 100);
        ASSERT_FALSE(written.has_value()) << to_string(error);
        EXPECT_EQ(written.error(), error) << to_string(written.error());
    }
}

}  // namespace
}  // namespace tessaron::tmpl
