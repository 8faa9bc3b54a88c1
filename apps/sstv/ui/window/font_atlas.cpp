#include "ui/window/font_atlas.hpp"

#include <imgui_freetype.h>

#include <string>

#include "log.hpp"
#include "shell/i18n/catalogue.hpp"
#include "ui_scale.hpp"

namespace tessaron::app {
namespace {

ImVector<ImWchar> ui_glyph_ranges() {
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(ImGui::GetIO().Fonts->GetGlyphRangesJapanese());
    for (std::string_view catalogue : {shell::EN_MESSAGES, shell::JA_MESSAGES}) {
        builder.AddText(catalogue.data(), catalogue.data() + catalogue.size());
    }
    ImVector<ImWchar> ranges;
    builder.BuildRanges(&ranges);
    return ranges;
}

// One text size: every face in preference order, each later one filling only the glyphs the
// earlier ones lack, and the kit's built-in font last.
ImFont* add_font(ImFontAtlas& atlas, const std::vector<UiFont>& faces, float pixels, const ImWchar* ranges) {
    ImFont* font = nullptr;
    for (const UiFont& face : faces) {
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;  // the bytes stay with the face, shared by every build
        config.FontNo = static_cast<int>(face.index);
        config.MergeMode = font != nullptr;
        // The atlas never writes to the bytes; its interface is merely not const.
        void* bytes = const_cast<std::uint8_t*>(face.bytes.data());
        ImFont* added =
            atlas.AddFontFromMemoryTTF(bytes, static_cast<int>(face.bytes.size()), pixels, &config, ranges);
        font = font ? font : added;
    }
    ImFontConfig built_in;
    built_in.SizePixels = pixels;
    built_in.MergeMode = font != nullptr;
    ImFont* added = atlas.AddFontDefault(&built_in);
    return font ? font : added;
}

}  // namespace

FontAtlas::FontAtlas() : m_glyph_ranges(ui_glyph_ranges()), m_unscaled_style(ImGui::GetStyle()) {}

bool FontAtlas::update(WindowContext& context) {
    const float zoom = clamp_ui_scale(context.zoom_factor());
    if (m_built && m_built_revision == context.font_revision() && m_built_zoom == zoom) {
        return false;
    }
    build(context, zoom);
    return true;
}

void FontAtlas::build(WindowContext& context, float zoom) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    UiTextFonts fonts;
    fonts.label = add_font(atlas, context.fonts(), LABEL_POINTS * zoom, m_glyph_ranges.Data);
    fonts.heading = add_font(atlas, context.fonts(), HEADING_POINTS * zoom, m_glyph_ranges.Data);
    if (!atlas.Build()) {
        // The faces did not fit one texture or would not load: the built-in font always does.
        write_log("could not build the UI fonts; using the bundled fonts");
        atlas.Clear();
        fonts.label = add_font(atlas, {}, LABEL_POINTS * zoom, nullptr);
        fonts.heading = add_font(atlas, {}, HEADING_POINTS * zoom, nullptr);
        atlas.Build();
    }
    context.set_text_fonts(fonts);

    ImGuiStyle& style = ImGui::GetStyle();
    style = m_unscaled_style;
    style.ScaleAllSizes(zoom);

    m_built = true;
    m_built_revision = context.font_revision();
    m_built_zoom = zoom;
}

}  // namespace tessaron::app
