// The GUI kit's font atlas and style at the current zoom: the UI faces rasterised by FreeType at
// point size × zoom, with the style's sizes scaled to match. The glyphs are those of the glyph
// set, which grows with every character a frame draws that the atlas lacks; for characters none
// of the UI faces has, fontconfig names a system face that has them. Rebuilt between frames only
// when the fonts, the zoom or the set change.
#pragma once

#include <imgui.h>

#include <vector>

#include "ui/window/glyph_set.hpp"
#include "ui/window/text_capture.hpp"
#include "ui/window/ui_fonts.hpp"
#include "ui/window/window_context.hpp"

namespace tessaron::app {

// Point sizes of ordinary labels and captions, and of section headings.
inline constexpr float LABEL_POINTS = 12.0f;
inline constexpr float HEADING_POINTS = 11.0f;

class FontAtlas {
  public:
    // Keeps the current ImGui style as the unscaled one. Needs a current ImGui context, which
    // must outlive this.
    FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // Rebuilds the atlas and scales the style when the context's faces or zoom factor differ from
    // the last build, or a frame drew characters the atlas lacks, and hands the new fonts to the
    // context. True when it rebuilt: the renderer must upload the atlas texture again. Between
    // frames only.
    bool update(WindowContext& context);

    // Takes in the characters of what the frame drew. True when some were not in the atlas and
    // showed as replacement glyphs: the frame is not worth presenting, and the next one, after
    // update(), draws them. After the frame's drawing, before the next update().
    bool end_frame();

  private:
    FaceList faces(const WindowContext& context) const;
    bool build(WindowContext& context, float zoom);
    bool fill_in_missing(const WindowContext& context);
    void scale_style(const WindowContext& context, float zoom);

    TextCapture m_capture;
    GlyphSet m_glyphs;
    GlyphRanges m_ranges;              // what the last build was given; the atlas keeps pointers in
    std::vector<ImWchar> m_added;      // characters added to the set since the last build
    std::vector<UiFont> m_fill_faces;  // system faces for characters the context's faces lack
    ImGuiStyle m_unscaled_style;
    bool m_built = false;
    unsigned m_built_revision = 0;
    float m_built_zoom = 0.0f;
};

}  // namespace tessaron::app
