// Templates written to hurt the compose worker: each either composes within its bound or is
// refused with a message naming the layer, and the worker composes the next one. Before the bounds,
// the first of them aborted the whole process inside librsvg.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "worker/compose/compose_frame.hpp"
#include "worker/compose/testing/compose_scene.hpp"

namespace tessaron::app {
namespace {

using testing::ComposeScene;

std::string repeated(std::string_view text, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// `size` and `extra` go in without quotes, so a case picks the unit along with the number. `text`
// is not escaped: "A\\nB" in a case reaches the template as a backslash and an n, not as a raw
// line break.
std::string text_layer(std::string_view text, std::string_view size, std::string_view extra = "") {
    return "text \"" + std::string(text) + "\" {\n    font family=\"DejaVu Sans\" size=" + std::string(size) +
           " weight=400 " + std::string(extra) +
           "\n    fill color=\"#ffffff\"\n    position x=(fw)1 y=(fh)1\n}\n";
}

// The width may be given in (em), a share of the font size: with size (fh)25, which is 64 px here,
// (em)0.25 is 16 px.
std::string stroked_text(std::string_view size, std::string_view width) {
    return "text \"Hi\" {\n    font family=\"DejaVu Sans\" size=" + std::string(size) +
           " weight=400\n    fill color=\"#ffffff\"\n    stroke color=\"#000000\" width=" +
           std::string(width) + "\n    position x=(fw)1 y=(fh)1\n}\n";
}

std::string rect_layer(std::string_view position, std::string_view size, std::string_view stroke = "") {
    return "rect {\n    fill color=\"#ff0000\"\n    " + std::string(stroke) + "\n    position " +
           std::string(position) + "\n    size " + std::string(size) + "\n}\n";
}

std::string small_rect() {
    return rect_layer("x=(fw)1 y=(fh)1", "width=(fw)5 height=(fh)5");
}

// Needs at least two stops, as the offsets divide by stops - 1. They run evenly from 0 to 1: 65
// stops lie 1/64 apart, and the colours alternate so that neighbours always differ.
std::string gradient_rect(std::size_t stops) {
    std::string text = "rect {\n    fill gradient=linear angle=45 {\n";
    for (std::size_t i = 0; i < stops; ++i) {
        text +=
            "        stop offset=" + std::to_string(static_cast<double>(i) / static_cast<double>(stops - 1)) +
            " color=\"#" + (i % 2 == 0 ? "ff0000" : "0000ff") + "\"\n";
    }
    return text + "    }\n    position x=(fw)0 y=(fh)0\n    size width=(fw)100 height=(fh)100\n}\n";
}

// Builds from the inside out, so `depth` groups end up around a single rect, which lies one level
// deeper than the last group.
std::string nested_groups(std::size_t depth) {
    std::string text = small_rect();
    for (std::size_t i = 0; i < depth; ++i) {
        text = "group {\n    position x=(fw)1 y=(fh)1 rotate=1\n" + text + "}\n";
    }
    return text;
}

// The path of the innermost group of nested_groups(depth), each group being the first layer of its
// parent: depth 3 gives "1.1.1".
std::string one_path(std::size_t depth) {
    std::string path = "1";
    for (std::size_t i = 1; i < depth; ++i) {
        path += ".1";
    }
    return path;
}

// Martin 1 is 320 × 256: lengths reach 3,200 pixels, and the text's em squares may cover
// 2 × 81,920 square pixels.
constexpr std::string_view FRAME = " px a 320 × 256 frame allows";

// Composes one template after another with a single ComposeWorkerState, as the compose thread
// does, so that anything a refused template left behind in the state would show in the next
// composition.
class HostileTemplates : public ::testing::Test {
  protected:
    // The error text of composing `text`, or "" when it composes.
    std::string compose(const std::string& text) {
        m_scene.write_template(text);
        ComposeRequest request = m_scene.request();
        // The file changes under an unchanged path, so the revision must rise with each call, 1
        // for the first and 2 for the next; it tells the worker to read the file afresh.
        request.template_revision = ++m_revision;
        const ComposeResult result = compose_frame(request, m_state);
        return result.outcome.has_value() ? "" : result.outcome.error();
    }

    std::string templates() const { return (m_scene.folder() / "templates").string(); }

    ComposeScene m_scene;
    ComposeWorkerState m_state;
    std::uint64_t m_revision = 0;
};

// Lengths are checked after conversion to pixels: (fh) is a hundredth of the height, so (fh)800000
// is 256 × 8000 = 2,048,000 px, and (fw)1000.5 is 3201.6 px, just beyond 3200. The accepted cases
// sit at or under a bound: the rect at (fw)-1000 and (fh)-1250 has both positions at exactly -3200
// px and both sides at 3200 px, and leading=100 on a 25.6 px font advances 2560 px.
TEST_F(HostileTemplates, HugeNumbersAreRefusedNamingTheLayer) {
    struct Case {
        std::string text;
        std::string error;  // empty: composes
    };
    // The expected texts are compared whole, so a changed wording, number or layer path fails the
    // test. A path such as 2.1.1 counts from 1 at each level: second layer, its first layer, and
    // the first layer in that.
    const std::string invalid = "invalid template: ";
    const Case cases[] = {
        // 2,048,000 pixels: librsvg's text layout asserted on it and aborted the process.
        {text_layer("X", "(fh)800000"),
         invalid + "layer 1 (`text`): font size of 2048000 px is beyond the 3200" + std::string(FRAME)},
        {stroked_text("(fh)10", "(fw)10000000000"),
         invalid + "layer 1 (`text`): stroke width of 32000000000 px is beyond the 3200" +
             std::string(FRAME)},
        {stroked_text("(fh)25", "(em)0.5"),
         invalid + "layer 1 (`text`): stroke width of 32 px is more than 0.25 of the 64 px font size"},
        {stroked_text("(fh)25", "(em)0.25"), ""},
        {text_layer("A\\nB", "(fh)10", "leading=1000"),
         invalid + "layer 1 (`text`): line advance (leading × font size) of 25600 px is beyond the 3200" +
             std::string(FRAME)},
        {text_layer("A\\nB", "(fh)10", "leading=100"), ""},
        {rect_layer("x=(fw)1000.5 y=(fh)0", "width=(fw)5 height=(fh)5"),
         invalid + "layer 1 (`rect`): position x of 3201.6 px is beyond the 3200" + std::string(FRAME)},
        {rect_layer("x=(fw)-1000 y=(fh)-1250", "width=(fw)1000 height=(fh)1250"), ""},
        {rect_layer("x=(fw)0 y=(fh)0", "width=(fw)5 height=(fh)5 radius=(fw)1000000000"),
         invalid + "layer 1 (`rect`): size radius of 3200000000 px is beyond the 3200" + std::string(FRAME)},
        {rect_layer("x=(fw)0 y=(fh)0", "width=(fw)5 height=(fh)5", "stroke color=\"#000000\" width=(fw)1e9"),
         invalid + "layer 1 (`rect`): stroke width of 3200000000 px is beyond the 3200" + std::string(FRAME)},
        {"line {\n    start x=(fw)0 y=(fh)0\n    end x=(fw)1e9 y=(fh)0\n    stroke color=\"#ffffff\" "
         "width=(fw)1\n}\n",
         invalid + "layer 1 (`line`): end x of 3200000000 px is beyond the 3200" + std::string(FRAME)},
        {"image \"logo.png\" {\n    position x=(fw)0 y=(fh)0\n    size width=(fw)1e9\n}\n",
         invalid + "layer 1 (`image`): size width of 3200000000 px is beyond the 3200" + std::string(FRAME)},
        {"group {\n    position x=(fw)0 y=(fh)1e9\n" + small_rect() + "}\n",
         invalid + "layer 1 (`group`): position y of 2560000000 px is beyond the 3200" + std::string(FRAME)},
        {small_rect() + "group {\n    group {\n" +
             rect_layer("x=(fw)0 y=(fh)-1e6", "width=(fw)5 height=(fh)5") + "}\n}\n",
         invalid + "layer 2.1.1 (`rect`): position y of -2560000 px is beyond the 3200" + std::string(FRAME)},
        // Angles of any size turn nothing beyond the frame.
        {"rect {\n    fill gradient=linear angle=1e300 {\n        stop offset=0 color=\"#000000\"\n"
         "        stop offset=1 color=\"#ffffff\"\n    }\n    position x=(fw)50 y=(fh)50 rotate=-1e300\n"
         "    size width=(fw)10 height=(fh)10\n}\n",
         ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compose(c.text), c.error) << c.text;
        // The plain rect after each case, composed with the same state, shows that the worker can
        // go on whatever came before.
        EXPECT_EQ(compose(small_rect()), "");
    }
}

TEST_F(HostileTemplates, WorkIsBoundedByWhatAFrameCanShow) {
    struct Case {
        std::string text;
        std::string error;  // empty: composes
    };
    const std::string invalid = "invalid template: ";
    const std::string many_layers = repeated(small_rect(), 64);
    // Three layers of 400 characters each pass the limit of 512; the sum goes from 800 to 1200 at
    // the third, so that is the layer named. A single W at (fh)150 covers 384 × 384 = 147,456
    // square pixels and still fits. Seventeen nested groups are refused at the seventeenth group,
    // while sixteen compose with the rect inside them, since the rect adds no group.
    const Case cases[] = {
        {text_layer(repeated("W", 513), "(fh)5"),
         invalid + "layer 1 (`text`): a text layer may hold at most 512 characters, this one holds 513"},
        {text_layer(repeated("W", 512), "(fh)5"), ""},
        {text_layer(repeated("W", 400), "(fh)3") + text_layer(repeated("W", 400), "(fh)3") +
             text_layer(repeated("W", 400), "(fh)3"),
         invalid +
             "layer 3 (`text`): the text layers of a template may hold at most 1024 characters together"},
        // Two em squares of 384 pixels cover more than twice the 81,920 pixels of the frame.
        {text_layer("WW", "(fh)150"),
         invalid +
             "layer 1 (`text`): the characters of the text layers, each a square of its font size, would "
             "cover the 320 × 256 frame more than 2 times"},
        {text_layer("W", "(fh)150"), ""},
        {gradient_rect(65),
         invalid + "layer 1 (`rect`): a gradient may hold at most 64 stops, this one holds 65"},
        {gradient_rect(64), ""},
        {many_layers + small_rect(),
         invalid +
             "layer 65 (`rect`): a template may hold at most 64 layers, groups and the layers in them alike"},
        {many_layers, ""},
        {nested_groups(17),
         invalid + "layer " + one_path(17) + " (`group`): groups may nest at most 16 deep"},
        {nested_groups(16), ""},
    };
    for (const Case& c : cases) {
        // Only the first 200 characters are shown on failure, as these templates repeat one piece
        // many times.
        EXPECT_EQ(compose(c.text), c.error) << c.text.substr(0, 200);
        EXPECT_EQ(compose(small_rect()), "");
    }
}

TEST_F(HostileTemplates, ATemplateFileIsReadUpToOneMebibyte) {
    // A comment pads the template to exactly the limit; one byte more is refused unread.
    const std::string layer = small_rect();
    // The 3 taken off are the two slashes and the closing line break, so layer, slashes, padding
    // and line break add up to 1 << 20 bytes.
    const std::string full = layer + "//" + std::string((1 << 20) - layer.size() - 3, 'x') + "\n";
    ASSERT_EQ(full.size(), std::size_t{1} << 20);
    EXPECT_EQ(compose(full), "");
    EXPECT_EQ(compose(full + " "),
              m_scene.template_path().string() + ": the file is larger than the 1 MiB a template may hold");
    EXPECT_EQ(compose(layer), "");
}

TEST_F(HostileTemplates, ASymbolicLinkMayNotLeadOutOfTheTemplatesFolders) {
    const std::filesystem::path folder = m_scene.folder();
    // The target lies in the scratch folder itself, beside `templates` and `assets` but inside
    // neither.
    tmpl::testing::write_file(folder / "secret.png",
                              tmpl::testing::png_file(4, 4, [](auto, auto) { return testing::LOGO_GREEN; }));
    std::filesystem::create_symlink(folder / "secret.png", folder / "templates" / "secret.png");
    // `up` leads to the scratch folder, so the same link serves a refused and an accepted
    // reference: up/secret.png ends outside both folders, up/assets/logo.png ends in `assets`.
    // What counts is where the whole path ends, not a step on the way.
    std::filesystem::create_directory_symlink(folder, folder / "templates" / "up");
    std::filesystem::create_symlink(folder / "assets" / "logo.png", folder / "templates" / "shared.png");
    const auto image = [](std::string_view reference) {
        return "image \"" + std::string(reference) +
               "\" {\n    position x=(fw)0 y=(fh)0\n    size width=(fw)10\n}\n";
    };
    // The message gives the path as the template wrote it, under the templates folder, and not the
    // place the link leads to.
    const auto refused = [&](std::string_view reference) {
        return "failed to load template asset `" + std::string(reference) + "`: failed to read " +
               templates() + "/" + std::string(reference) +
               ": a symbolic link leads outside the template's folders";
    };
    EXPECT_EQ(compose(image("secret.png")), refused("secret.png"));
    EXPECT_EQ(compose(image("up/secret.png")), refused("up/secret.png"));
    // Links that stay inside the template's folders are followed, from either folder to the other.
    EXPECT_EQ(compose(image("up/assets/logo.png")), "");
    EXPECT_EQ(compose(image("shared.png")), "");
    // No link here: the scene puts logo.png only in the assets folder, so a bare name is looked up
    // there too.
    EXPECT_EQ(compose(image("logo.png")), "");
}

}  // namespace
}  // namespace tessaron::app
