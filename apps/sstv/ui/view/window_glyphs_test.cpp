// The window's text drawn from the system fonts: every character the side panel and the library
// panel draw has its glyph in the atlas, and none is drawn as the replacement glyph.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/testing/library_files.hpp"
#include "ui/side/level_bar.hpp"
#include "ui/side/side_panel.hpp"
#include "ui/testing/app_window.hpp"
#include "ui/testing/drawn_frame.hpp"
#include "ui/view/library_panel.hpp"
#include "ui/window/ui_fonts.hpp"

namespace tessaron::app {
namespace {

// Each code point of the UTF-8 `text`, as the kit decodes it.
std::vector<ImWchar> characters_of(std::string_view text) {
    std::vector<ImWchar> characters;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        unsigned character = 0;
        at += ImTextCharFromUtf8(&character, at, end);
        characters.push_back(static_cast<ImWchar>(character));
    }
    return characters;
}

TEST(FontAtlas, EveryCharacterTheWindowDrawsIsTakenFromTheSystemFonts) {
    // File names in Polish, Cyrillic, Korean and Greek, and the level's "-∞" in its tooltip.
    const std::string_view names[] = {"Zażółć gęślą jaźń.kdl", "Съешь ещё.kdl", "한국어 인사.kdl"};
    const std::string_view stock = "Ελληνικά.png";
    testing::AppHarness harness;
    testing::write_library_files(harness, {names[0], names[1], names[2]}, {stock});
    std::unique_ptr<App> app = harness.start();
    app->tab = Tab::Transmit;
    app->settings.volume = 0.0f;
    testing::AppWindow window(
        *app,
        [](const App& shown, const WindowContext& context, AppActions& actions) {
            ImGui::BeginChild("##side", ImVec2(224.0f, 400.0f));
            show_side_panel(shown, context, actions);
            ImGui::EndChild();
            ImGui::BeginChild("##library", ImVec2(800.0f, 200.0f));
            show_library_panel(shown, context, actions);
            ImGui::EndChild();
        },
        ImVec2(1000.0f, 700.0f), find_ui_font_faces(PREFERRED_UI_FAMILIES));
    window.frames();
    const ImVec2 bar = window.item("level-bar")->center();
    for (int frame = 0; frame < 4; ++frame) {
        window.frame(bar);  // the tooltip shows under the pointer
    }

    const ImFont& label = *window.ui().context().text_fonts().label;
    std::string drawn = app->localizer.text_with_args("tx-volume", level_arguments(0.0f));
    EXPECT_NE(drawn.find("-\u221e"), std::string::npos) << drawn;
    for (std::string_view name : names) {
        drawn += name;
    }
    drawn += stock;
    for (const ImWchar character : characters_of(drawn)) {
        EXPECT_NE(label.FindGlyphNoFallback(character), nullptr) << "U+" << std::hex << character;
    }
    // Nothing on the screen is the replacement glyph.
    ASSERT_NE(label.FallbackGlyph, nullptr);
    const auto glyphs = testing::drawn_glyphs();
    EXPECT_GT(glyphs.size(), 100u);
    for (const testing::DrawnGlyph& glyph : glyphs) {
        EXPECT_FALSE(glyph.uv_min.x == label.FallbackGlyph->U0 && glyph.uv_min.y == label.FallbackGlyph->V0)
            << "a replacement glyph in " << glyph.window << " at " << glyph.min.x << "," << glyph.min.y;
    }
}

}  // namespace
}  // namespace tessaron::app
