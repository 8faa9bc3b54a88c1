#include "ui/window/font_atlas.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "shell/i18n/catalogue.hpp"
#include "ui/testing/headless_ui.hpp"
#include "ui/window/ui_fonts.hpp"

namespace tessaron::app {
namespace {

TEST(FontAtlas, TheSystemFacesCoverJapaneseAndEveryCatalogueCharacter) {
    auto faces = find_ui_font_faces(PREFERRED_UI_FAMILIES);
    ASSERT_FALSE(faces.empty());
    testing::HeadlessUi ui({1024.0f, 768.0f}, std::move(faces));
    ui.frame([] {});
    const ImFont* label = ui.context().text_fonts().label;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->FontSize, LABEL_POINTS);
    EXPECT_EQ(ui.context().text_fonts().heading->FontSize, HEADING_POINTS);

    // Every character of both catalogues has a glyph of its own, not the fallback box.
    for (std::string_view catalogue : {shell::EN_MESSAGES, shell::JA_MESSAGES}) {
        const char* text = catalogue.data();
        const char* end = catalogue.data() + catalogue.size();
        while (text < end) {
            unsigned int codepoint = 0;
            text += ImTextCharFromUtf8(&codepoint, text, end);
            if (codepoint >= 0x20 && codepoint != 0xfeff) {
                EXPECT_NE(label->FindGlyphNoFallback(static_cast<ImWchar>(codepoint)), nullptr)
                    << "U+" << std::hex << codepoint;
            }
        }
    }
    for (ImWchar common : {u'受', u'信', u'語', u'ア', u'ゃ'}) {
        EXPECT_NE(label->FindGlyphNoFallback(common), nullptr);
    }
}

TEST(FontAtlas, ZoomRebuildsAtScaledSizesAndScalesTheStyle) {
    testing::HeadlessUi ui;
    ui.frame([] {});
    const float padding = ImGui::GetStyle().FramePadding.x;
    const float rounding = ImGui::GetStyle().ScrollbarSize;

    ui.context().set_zoom_factor(2.0f);
    ui.frame([] {});
    EXPECT_EQ(ui.context().text_fonts().label->FontSize, LABEL_POINTS * 2.0f);
    EXPECT_EQ(ImGui::GetStyle().FramePadding.x, padding * 2.0f);
    EXPECT_EQ(ImGui::GetStyle().ScrollbarSize, rounding * 2.0f);

    // Back to 1.0 the style is the unscaled one again, not scaled twice.
    ui.context().set_zoom_factor(1.0f);
    ui.frame([] {});
    EXPECT_EQ(ImGui::GetStyle().FramePadding.x, padding);
    EXPECT_EQ(ui.context().text_fonts().label->FontSize, LABEL_POINTS);
}

TEST(FontAtlas, RebuildsOnlyWhenZoomOrFacesChange) {
    testing::HeadlessUi ui;
    ui.frame([] {});
    auto atlas = std::make_unique<FontAtlas>();  // a second atlas on the same kit context
    WindowContext context;
    EXPECT_TRUE(atlas->update(context));
    EXPECT_FALSE(atlas->update(context));
    context.set_zoom_factor(1.5f);
    EXPECT_TRUE(atlas->update(context));
    EXPECT_FALSE(atlas->update(context));
    context.install_fonts({});
    EXPECT_TRUE(atlas->update(context));
    // Outside the UI scale range the atlas builds at the nearest end, and only once for both.
    context.set_zoom_factor(4.0f);
    EXPECT_TRUE(atlas->update(context));
    context.set_zoom_factor(5.0f);
    EXPECT_FALSE(atlas->update(context));
    EXPECT_EQ(context.text_fonts().label->FontSize, LABEL_POINTS * 3.0f);
}

// Where a glyph sits and how far it advances: its box relative to the pen, and its advance.
using GlyphShape = std::array<float, 5>;

GlyphShape glyph_shape(const ImFont& font, ImWchar character) {
    const ImFontGlyph* glyph = font.FindGlyphNoFallback(character);
    if (glyph == nullptr) {
        return {};
    }
    return {glyph->X0, glyph->Y0, glyph->X1, glyph->Y1, glyph->AdvanceX};
}

// The letters of a Polish word, the menu's "Station…" ellipsis, an en dash, the geometry's "×",
// a kana and the ideographic full stop.
constexpr std::u16string_view SAMPLE = u"zażółć\u2026\u2013\u00d7\u30a2\u3002";

// The label font's shape of each SAMPLE character, built from `faces` alone.
std::vector<GlyphShape> shapes_from(std::vector<UiFont> faces) {
    testing::HeadlessUi ui({1024.0f, 768.0f}, std::move(faces));
    ui.frame([] {});
    const ImFont& label = *ui.context().text_fonts().label;
    std::vector<GlyphShape> shapes;
    for (const char16_t character : SAMPLE) {
        shapes.push_back(glyph_shape(label, static_cast<ImWchar>(character)));
    }
    return shapes;
}

TEST(FontAtlas, EachCharacterComesFromTheFaceOfItsScript) {
    auto faces = find_ui_font_faces(PREFERRED_UI_FAMILIES);
    // fonts-noto-core, fonts-noto-cjk and fonts-dejavu-core are installed with the dependencies.
    ASSERT_EQ(faces.size(), 3u);
    ASSERT_EQ(faces[0].family, "Noto Sans CJK JP");
    ASSERT_TRUE(faces[0].east_asian);
    ASSERT_EQ(faces[1].family, "Noto Sans");
    ASSERT_FALSE(faces[1].east_asian);
    const auto japanese = shapes_from({faces[0]});
    const auto latin = shapes_from({faces[1]});
    // The two designs differ: the Japanese face's own "a", and its ellipsis of three centred dots
    // where the Latin one sits on the baseline.
    ASSERT_NE(japanese[1], latin[1]);
    ASSERT_NE(japanese[6], latin[6]);

    const auto all = shapes_from(std::move(faces));
    // The Latin letters, the punctuation and the sign from the Latin face; kana and the
    // ideographic full stop from the Japanese one.
    const std::size_t first_japanese = SAMPLE.size() - 2;
    for (std::size_t index = 0; index < SAMPLE.size(); ++index) {
        const auto& expected = index < first_japanese ? latin : japanese;
        EXPECT_EQ(all[index], expected[index]) << "U+" << std::hex << static_cast<unsigned>(SAMPLE[index]);
    }
}

}  // namespace
}  // namespace tessaron::app
