#include "ui/window/font_atlas.hpp"

#include <imgui_freetype.h>

#include <algorithm>
#include <iterator>

#include "process/log.hpp"
#include "values/ui_scale.hpp"

namespace tessaron::app {
namespace {

void add_face(ImFontAtlas& atlas, const UiFont& face, float pixels, const ImVector<ImWchar>& ranges,
              ImFont*& font) {
    if (ranges.empty()) {
        return;
    }
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the bytes stay with the face, shared by every build
    config.FontNo = static_cast<int>(face.index);
    config.MergeMode = font != nullptr;
    // The atlas never writes to the bytes; its interface is merely not const.
    void* bytes = const_cast<std::uint8_t*>(face.bytes.data());
    ImFont* added =
        atlas.AddFontFromMemoryTTF(bytes, static_cast<int>(face.bytes.size()), pixels, &config, ranges.Data);
    font = font ? font : added;
}

// One text size: every face in preference order, each later one filling only the glyphs the
// earlier ones lack, East Asian faces offering Latin letters and Western punctuation only after
// all others, and the kit's built-in font last. The first face sets the metrics.
ImFont* add_font(ImFontAtlas& atlas, const FaceList& faces, float pixels, const GlyphRanges& ranges) {
    ImFont* font = nullptr;
    for (const UiFont& face : faces) {
        add_face(atlas, face, pixels, face.east_asian ? ranges.without_western : ranges.all, font);
    }
    for (const UiFont& face : faces) {
        if (face.east_asian) {
            add_face(atlas, face, pixels, ranges.western, font);
        }
    }
    ImFontConfig built_in;
    built_in.SizePixels = pixels;
    built_in.MergeMode = font != nullptr;
    ImFont* added = atlas.AddFontDefault(&built_in);
    return font ? font : added;
}

bool build_fonts(ImFontAtlas& atlas, const FaceList& faces, float zoom, const GlyphRanges& ranges,
                 UiTextFonts& fonts) {
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    fonts.label = add_font(atlas, faces, LABEL_POINTS * zoom, ranges);
    fonts.heading = add_font(atlas, faces, HEADING_POINTS * zoom, ranges);
    return atlas.Build();
}

}  // namespace

FontAtlas::FontAtlas() : m_unscaled_style(ImGui::GetStyle()) {}

bool FontAtlas::update(WindowContext& context) {
    const float zoom = clamp_ui_scale(context.zoom_factor());
    if (m_built && m_built_revision == context.font_revision() && m_built_zoom == zoom && m_added.empty()) {
        return false;
    }
    m_ranges = m_glyphs.ranges();
    if (build(context, zoom) && fill_in_missing(context)) {
        build(context, zoom);
    }
    m_added.clear();
    return true;
}

FaceList FontAtlas::faces(const WindowContext& context) const {
    FaceList faces(context.fonts().begin(), context.fonts().end());
    faces.insert(faces.end(), m_fill_faces.begin(), m_fill_faces.end());
    return faces;
}

bool FontAtlas::build(WindowContext& context, float zoom) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    UiTextFonts fonts;
    bool built = build_fonts(atlas, faces(context), zoom, m_ranges, fonts);
    if (!built && !m_fill_faces.empty()) {
        // A system face the kit cannot load spoils the whole build: do without the extra faces.
        write_log("could not load the system fonts for some characters; they show as replacement marks");
        m_fill_faces.clear();
        built = build_fonts(atlas, faces(context), zoom, m_ranges, fonts);
    }
    if (!built) {
        // The faces did not fit one texture or would not load: the built-in font always does.
        write_log("could not build the UI fonts; using the bundled fonts");
        const GlyphRanges none;
        build_fonts(atlas, {}, zoom, none, fonts);
    }
    context.set_text_fonts(fonts);
    scale_style(context, zoom);
    return built;
}

// Characters added since the last build that no face of it has, such as Hangul without a Korean
// face among the UI fonts: true when the system has faces for some of them, now kept.
bool FontAtlas::fill_in_missing(const WindowContext& context) {
    std::vector<char32_t> missing;
    for (const ImWchar character : m_added) {
        if (context.text_fonts().label->FindGlyphNoFallback(character) == nullptr) {
            missing.push_back(character);
        }
    }
    std::vector<UiFont> found = find_faces_covering(missing, faces(context));
    std::ranges::move(found, std::back_inserter(m_fill_faces));
    return !found.empty();
}

void FontAtlas::scale_style(const WindowContext& context, float zoom) {
    ImGuiStyle& style = ImGui::GetStyle();
    style = m_unscaled_style;
    style.ScaleAllSizes(zoom);
    m_built = true;
    m_built_revision = context.font_revision();
    m_built_zoom = zoom;
}

bool FontAtlas::end_frame() {
    m_glyphs.add_text(m_capture.take(), m_added);
    return !m_added.empty();
}

}  // namespace tessaron::app
