// The example template of the README's guide, composed as a user would have it: if the language
// or the variables change under it, this fails before the guide misleads anyone.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "worker/compose/compose_frame.hpp"
#include "worker/compose/testing/compose_scene.hpp"

namespace tessaron::app {
namespace {

constexpr std::string_view GUIDE_TEMPLATE = R"(// A QSL card drawn over the chosen stock picture.
rximage {
    position x=(fw)62 y=(fh)4
    size width=(fw)34 height=(fh)34 fit=cover
}
rect {
    fill gradient=linear angle=90 {
        stop offset=0 color="#00000000"
        stop offset=1 color="#000000c0"
    }
    position x=(fw)0 y=(fh)100 anchor=bottom-left
    size width=(fw)100 height=(fh)32
}
line {
    start x=(fw)3 y=(fh)70
    end x=(fw)97 y=(fh)70
    stroke color="#ffffff80" width=(fh)0.5
}
text "${contact.callsign} de ${station.callsign}" {
    font family="DejaVu Sans" size=(fh)9 weight=700
    fill color="#ffffff"
    stroke color="#000000" width=(em)0.05
    position x=(fw)50 y=(fh)72 anchor=top-center
}
text "UR ${report.sent} ${radio.band} ${radio.frequency} MHz\n${tx.timestamp.utc:%Y-%m-%d %H:%M} UTC ${station.grid}" {
    font family="DejaVu Sans" size=(fh)5 weight=400 leading=1.1
    fill color="#ffffff"
    position x=(fw)3 y=(fh)97 anchor=bottom-left
}
image "assets/logo.png" {
    position x=(fw)3 y=(fh)3
    size height=(fh)15 aspect=contain
    clip shape=circle
}
group {
    position x=(fw)22 y=(fh)45 rotate=-8
    ellipse {
        fill color="#ffcc00"
        position x=(fw)0 y=(fh)0 anchor=center
        size width=(fw)30 height=(fh)14
    }
    text "OP ${custom.op}" {
        font family="DejaVu Sans" size=(fh)5 weight=700
        fill color="#000000"
        position x=(fw)0 y=(fh)0 anchor=center
    }
}
)";

std::string readme() {
    std::ifstream file(std::string(TESSARON_SOURCE_DIR) + "/README.md", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The template as a Markdown code block: every line that is not empty indented by four spaces.
std::string as_code_block(std::string_view text) {
    std::string block;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end - start);
        block += line.empty() ? std::string("\n") : "    " + std::string(line) + "\n";
        start = end == std::string_view::npos ? text.size() : end + 1;
    }
    return block;
}

TEST(GuideTemplate, IsTheOneInTheReadmeAndComposes) {
    EXPECT_NE(readme().find(as_code_block(GUIDE_TEMPLATE)), std::string::npos)
        << "the README's example template differs from this one";

    testing::ComposeScene scene;
    scene.write_template(GUIDE_TEMPLATE);
    ComposeRequest request = scene.request();
    request.custom_variables = {{"op", "Taro"}};
    request.station_grid = "PM95";
    ComposeWorkerState state;
    const ComposeResult result = compose_frame(request, state);
    ASSERT_TRUE(result.outcome.has_value()) << result.outcome.error();
    EXPECT_TRUE(result.uses_timestamp);
    EXPECT_TRUE(result.uses_radio);
    const sstv::RgbPicture& frame = **result.outcome;
    ASSERT_EQ(frame.width, 320u);
    EXPECT_EQ(frame.at(250, 50), testing::RECEIVED_PURPLE);  // the last received picture
    EXPECT_EQ(frame.at(29, 27), (sstv::Rgb{0, 255, 0}));     // the logo from the assets folder
    EXPECT_EQ(frame.at(160, 20), (sstv::Rgb{0, 0, 255}));    // the stock picture

    request.custom_variables.clear();  // a variable the template needs but nobody defined
    const ComposeResult refused = compose_frame(request, state);
    ASSERT_FALSE(refused.outcome.has_value());
    EXPECT_NE(refused.outcome.error().find("custom.op"), std::string::npos) << refused.outcome.error();
}

}  // namespace
}  // namespace tessaron::app
