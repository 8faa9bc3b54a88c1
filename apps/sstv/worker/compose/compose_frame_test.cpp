/*
 * Runs whole compositions against files in a scene folder and checks single pixels, error texts
 * and flags. Most tests go through the fixture's compose, which reuses one worker state, so the
 * caches filled by one request are in play for the next. Changing a file without raising the
 * template revision therefore gives the old template, and the tests use this both ways. The
 * scene's stock picture is plain blue, which makes any drawn layer easy to tell from the
 * background.
 */
#include "worker/compose/compose_frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "worker/compose/testing/compose_scene.hpp"

namespace tessaron::app {
namespace {

using testing::ComposeScene;

// Martin 1 is 320 × 256: (fw)25 is 80 pixels, (fh)25 is 64.
constexpr std::string_view CARD = R"(
rect { fill color="#ff0000"; position x=(fw)0 y=(fh)0; size width=(fw)25 height=(fh)25; }
image "assets/logo.png" { position x=(fw)75 y=(fh)0; size width=(fw)25 height=(fh)25 fit=stretch; }
rximage { size width=(fw)25 height=(fh)25 fit=stretch; position x=(fw)75 y=(fh)75; }
text "H" {
    font family="DejaVu Sans" size=(fh)10 weight=700
    fill color="#ffffff"
    position x=(fw)30 y=(fh)10 anchor=top-left
}
text "H" {
    font family="DejaVu Sans" size=(fh)10 weight=700
    fill color="#ffffff"
    position x=(fw)50 y=(fh)50 anchor=center
}
text "Hg" {
    font family="DejaVu Sans" size=(fh)10 weight=700
    fill color="#ffffff"
    position x=(fw)62 y=(fh)90 anchor=bottom-left
}
)";

// The text goes into a quoted KDL string unescaped, so KDL escapes in it are interpreted by the
// template parser; the bell case below depends on that.
std::string text_template(std::string_view text, std::string_view family = "DejaVu Sans") {
    return "text \"" + std::string(text) + "\" {\n    font family=\"" + std::string(family) +
           "\" size=(fh)10 weight=400\n    fill color=\"#ffffff\"\n    position x=(fw)5 y=(fh)5\n}\n";
}

// The rectangle covers the full frame, so any single pixel shows which template was used.
std::string rect_template(std::string_view color) {
    return "rect { fill color=\"" + std::string(color) +
           "\"; position x=(fw)0 y=(fh)0; size width=(fw)100 height=(fh)100; }\n";
}

// Holds the scene and one worker state. GoogleTest builds a new fixture for each test, so caches
// last through the requests of one test but never reach another.
class ComposeFrame : public ::testing::Test {
  protected:
    ComposeResult compose(const ComposeRequest& request) { return compose_frame(request, m_state); }

    // Borrowed from `result`, which must outlive it.
    const sstv::RgbPicture& frame_of(const ComposeResult& result) {
        // Static because a reference to it is returned; after a failed composition the caller gets
        // this empty picture instead of reading an outcome that is not there.
        static const sstv::RgbPicture none;
        EXPECT_TRUE(result.outcome.has_value()) << result.outcome.error();
        return result.outcome.has_value() ? **result.outcome : none;
    }

    std::string error_of(const ComposeResult& result) {
        EXPECT_FALSE(result.outcome.has_value());
        // The placeholder makes a composition that wrongly succeeded show up as a readable
        // mismatch in the caller's comparison.
        return result.outcome.has_value() ? "(composed)" : result.outcome.error();
    }

    ComposeScene m_scene;
    ComposeWorkerState m_state;
};

// First and last rows holding white ink (red channel above half, where the stock is blue) between
// columns `left` and `right`.
std::pair<int, int> ink_rows(const sstv::RgbPicture& frame, std::size_t left, std::size_t right) {
    // Both rows stay -1 when the columns hold no ink, which the callers' range checks then reject.
    int first = -1;
    int last = -1;
    for (std::size_t y = 0; y < frame.height; ++y) {
        for (std::size_t x = left; x < right; ++x) {
            // Red above half rules out the blue stock, and blue above half rules out the red
            // rectangle. Green is not tested, so the columns must avoid other layers that have
            // both red and blue.
            if (frame.at(x, y)[0] > 128 && frame.at(x, y)[2] > 128) {
                first = first < 0 ? static_cast<int>(y) : first;
                last = static_cast<int>(y);
                // One inked pixel settles the row, so the remaining columns need not be read.
                break;
            }
        }
    }
    return {first, last};
}

TEST_F(ComposeFrame, DrawsTheCardOverTheFittedStockPicture) {
    m_scene.write_template(CARD);
    const ComposeResult result = compose(m_scene.request(7));
    EXPECT_EQ(result.generation, 7u);
    const sstv::RgbPicture& frame = frame_of(result);
    ASSERT_EQ(frame.size(), (sstv::ImageSize{320, 256}));
    // The sampled points are the centres of the 80 × 64 areas: the logo spans columns 240 to 319,
    // so its centre is 280, and the received picture starts at row 192, so its centre is 224. The
    // lower left corner has no layer and shows the stock.
    EXPECT_EQ(frame.at(40, 32), (sstv::Rgb{255, 0, 0}));                // the rectangle
    EXPECT_EQ(frame.at(280, 32), (sstv::Rgb{0, 255, 0}));               // the logo from the assets folder
    EXPECT_EQ(frame.at(280, 224), testing::RECEIVED_PURPLE);            // the received picture
    EXPECT_EQ(frame.at(40, 224), (sstv::Rgb{0, 0, 255}));               // the stock picture
    // The text starts at column 96, 30 percent of 320, and a top anchor puts the upper edge of the
    // H near row 25.6.
    EXPECT_NEAR(ink_rows(frame, 90, 130).first, 25.6, 2) << "hanging";  // (fh)10 is 25.6
    // An H has no descender, so the middle of its ink can be compared with the anchor row, half of
    // 256.
    const auto [top, bottom] = ink_rows(frame, 140, 185);
    EXPECT_NEAR((top + bottom) / 2.0, 128, 2) << "central";
    // The g reaches below the baseline, so the last inked row shows that a bottom anchor counts
    // the descender: 90 percent of 256 is 230.4.
    EXPECT_NEAR(ink_rows(frame, 190, 240).second, 230.4, 2) << "bottom";
    EXPECT_FALSE(result.uses_timestamp);
    EXPECT_FALSE(result.uses_radio);
}

// Overlapping, half-transparent, clipped and turned layers, with texts that change between
// compositions at the bottom, in the middle and at the top.
constexpr std::string_view LAYERED_CARD = R"(
text "${station.callsign}" {
    font family="DejaVu Sans" size=(fh)12 weight=700
    fill color="#ffffff80"
    position x=(fw)2 y=(fh)2
}
rect {
    fill gradient=linear angle=90 {
        stop offset=0 color="#00000000"
        stop offset=1 color="#ff000090"
    }
    position x=(fw)0 y=(fh)0
    size width=(fw)80 height=(fh)60
}
image "assets/logo.png" {
    position x=(fw)10 y=(fh)10
    size width=(fw)30 height=(fh)30 fit=stretch
    clip shape=circle
}
rximage { size width=(fw)40 height=(fh)40 fit=stretch; position x=(fw)30 y=(fh)20; }
group {
    position x=(fw)40 y=(fh)40 rotate=-12
    ellipse {
        fill color="#ffcc0080"
        position x=(fw)0 y=(fh)0 anchor=center
        size width=(fw)40 height=(fh)20
    }
}
text "Nr ${report.number}" {
    font family="DejaVu Sans" size=(fh)14 weight=400
    fill color="#80ff80c0"
    stroke color="#000000" width=(em)0.08
    position x=(fw)40 y=(fh)40 anchor=center
}
rect { fill color="#0000ff60"; position x=(fw)35 y=(fh)30; size width=(fw)30 height=(fh)30; }
text "${contact.callsign}" {
    font family="DejaVu Sans" size=(fh)10 weight=400 style=italic
    fill color="#ffffff"
    position x=(fw)98 y=(fh)98 anchor=bottom-right
}
)";

// Guards against leftovers from earlier requests. Each request is composed twice, once with the
// state used for all before it and once with a new state, and the pixels must be identical.
TEST_F(ComposeFrame, EachCompositionInARowIsTheFrameAFreshComposerDraws) {
    m_scene.write_template(LAYERED_CARD);
    const auto with = [this](std::string number, std::string contact, std::string station) {
        ComposeRequest request = m_scene.request();
        request.report_number = std::move(number);
        request.contact_callsign = std::move(contact);
        request.station_callsign = std::move(station);
        return request;
    };
    // Neighbouring requests differ in one field at most: the report number in the middle layer,
    // then the contact on top, later the station at the bottom. The last two are equal, which
    // covers a repeat with nothing changed.
    const ComposeRequest row[] = {
        with("001", "W1AW", "JA1ABC"),   with("002", "W1AW", "JA1ABC"),   with("003", "W1AW", "JA1ABC"),
        with("003", "DL1XYZ", "JA1ABC"), with("004", "DL1XYZ", "JA1ABC"), with("004", "DL1XYZ", "JA1ABD"),
        with("005", "DL1XYZ", "JA1ABD"), with("005", "DL1XYZ", "JA1ABD"),
    };
    for (std::size_t i = 0; i < std::size(row); ++i) {
        const ComposeResult repeated = compose(row[i]);
        // Built anew in each round so that no cache can carry over; this also loads the system
        // fonts each time, which makes the test slow.
        ComposeWorkerState fresh;
        const ComposeResult alone = compose_frame(row[i], fresh);
        ASSERT_EQ(frame_of(repeated).pixels, frame_of(alone).pixels) << "composition " << i;
    }
}

TEST_F(ComposeFrame, ATemplateWithNoLayersGivesTheFittedStockPicture) {
    const ComposeResult result = compose(m_scene.request());
    const sstv::RgbPicture& frame = frame_of(result);
    ASSERT_EQ(frame.pixels.size(), 320u * 256u);
    // The assertion stops at the first wrong pixel instead of reporting up to 81,920 of them.
    for (const sstv::Rgb& pixel : frame.pixels) {
        ASSERT_EQ(pixel, (sstv::Rgb{0, 0, 255}));
    }
}

TEST_F(ComposeFrame, KeepsTheParsedTemplateUntilItsRevisionChanges) {
    m_scene.write_template(rect_template("#ff0000"));
    // The temporary result lives until the comparison is done, so the frame borrowed from it is
    // still valid when read.
    EXPECT_EQ(frame_of(compose(m_scene.request())).at(0, 0), (sstv::Rgb{255, 0, 0}));
    m_scene.write_template(rect_template("#00ff00"));  // edited on disk, same revision
    EXPECT_EQ(frame_of(compose(m_scene.request())).at(0, 0), (sstv::Rgb{255, 0, 0}));
    ComposeRequest next = m_scene.request();
    // A new revision no longer matches the cached key, so the green file is read at last.
    next.template_revision = 2;
    EXPECT_EQ(frame_of(compose(next)).at(0, 0), (sstv::Rgb{0, 255, 0}));

    // Another template that fails to parse leaves the cache holding the first one, which is then
    // used without reading its file at all.
    testing::write_file(m_scene.folder() / "templates" / "broken.kdl", "rect {");
    ComposeRequest broken = m_scene.request();
    broken.template_path = m_scene.folder() / "templates" / "broken.kdl";
    broken.template_revision = 3;
    EXPECT_EQ(error_of(compose(broken)), "invalid KDL template: Failed to parse KDL document");
    // With the file gone, any attempt to read it would fail, so a green frame can only come from
    // the cached template of revision 2.
    std::filesystem::remove(m_scene.template_path());
    next.template_path = m_scene.folder() / "templates" / "." / "card.kdl";  // the same path, spelt otherwise
    EXPECT_EQ(frame_of(compose(next)).at(0, 0), (sstv::Rgb{0, 255, 0}));
}

TEST_F(ComposeFrame, FlagsTheClockAndTheRadioOnlyWhenTheFrameIsComposed) {
    // One text uses both a clock variable and a radio variable, so both flags must be set.
    m_scene.write_template(text_template("${tx.timestamp.local:%H:%M} ${radio.band}"));
    const ComposeResult composed = compose(m_scene.request());
    ASSERT_TRUE(composed.outcome.has_value()) << composed.outcome.error();
    EXPECT_TRUE(composed.uses_timestamp);
    EXPECT_TRUE(composed.uses_radio);

    // The template still matches the cache and would set both flags, but the missing stock picture
    // ends the composition before they are worked out.
    ComposeRequest missing_stock = m_scene.request(2);
    missing_stock.stock_path = m_scene.folder() / "stocks" / "gone.png";
    missing_stock.stock_revision = 2;
    const ComposeResult failed = compose(missing_stock);
    EXPECT_EQ(failed.generation, 2u);
    EXPECT_EQ(error_of(failed), missing_stock.stock_path.string() + ": No such file or directory");
    EXPECT_FALSE(failed.uses_timestamp);
    EXPECT_FALSE(failed.uses_radio);
}

// Alternates a failing request with a good one on the same state, so that each kind of failure is
// shown to leave the state usable.
TEST_F(ComposeFrame, EachFailureGivesItsTextAndTheNextRequestComposes) {
    struct Case {
        std::string template_text;
        std::string callsign;
        std::string error;
    };
    const std::string template_path = m_scene.template_path().string();
    // The callsign literal is split after \x01 because A, B and C are hex digits and would be read
    // as part of the escape. Control characters 1 and 7 are not allowed in XML 1.0, which makes
    // the generated SVG invalid, and byte 0xFF never occurs in UTF-8.
    const Case cases[] = {
        {text_template("de ${station.callsign}"),
         "JA1\x01"
         "ABC",
         "generated SVG is invalid: "},
        {text_template("bell \\u{7}"), "JA1ABC", "generated SVG is invalid: "},  // from the template itself
        {text_template("Hi", "No Such Family"), "JA1ABC",
         "template font family `No Such Family` is not available"},
        {text_template("${nobody}"), "JA1ABC", "template variable `nobody` was not provided"},
        {"image \"missing.png\" { position x=(fw)0 y=(fh)0; size width=(fw)10; }\n", "JA1ABC",
         "template asset `missing.png` was not found"},
        {"rect {\n", "JA1ABC", "invalid KDL template: Failed to parse KDL document"},
        {"\xff", "JA1ABC", template_path + ": the file is not valid UTF-8 text"},
    };
    // Raised before every request because the same path is rewritten each time. The seven cases
    // use revisions 11 to 24, so no request can be answered from a template cached earlier.
    std::uint64_t revision = 10;
    for (const Case& c : cases) {
        m_scene.write_template(c.template_text);
        ComposeRequest request = m_scene.request();
        request.template_revision = ++revision;
        request.station_callsign = c.callsign;
        // Only the start is compared, as the SVG errors go on with detail after the colon.
        EXPECT_TRUE(error_of(compose(request)).starts_with(c.error)) << c.template_text;

        m_scene.write_template(rect_template("#102030"));
        ComposeRequest fine = m_scene.request();
        fine.template_revision = ++revision;
        EXPECT_EQ(frame_of(compose(fine)).at(5, 5), (sstv::Rgb{16, 32, 48})) << c.template_text;
    }
}

// Only the mode changes between the two requests while the stock path and revision stay the same,
// so a fitted background kept from the first must not be used for the second.
TEST_F(ComposeFrame, FitsTheStockPictureToTheRequestsMode) {
    ComposeRequest request = m_scene.request();
    request.transmit_mode = sstv::SstvMode::Pd290;
    EXPECT_EQ(frame_of(compose(request)).size(), (sstv::ImageSize{800, 616}));
    request.transmit_mode = sstv::SstvMode::Robot36;
    EXPECT_EQ(frame_of(compose(request)).size(), (sstv::ImageSize{320, 240}));
}

}  // namespace
}  // namespace tessaron::app
