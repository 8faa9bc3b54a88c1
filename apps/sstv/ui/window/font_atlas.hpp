// The GUI kit's font atlas and style at the current zoom: the UI faces rasterised by FreeType at
// point size × zoom, with the style's sizes scaled to match, rebuilt only when the fonts or the
// zoom change. The glyphs are the Japanese ranges plus every character of both message catalogues.
#pragma once

#include <imgui.h>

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
    // the last build, and hands the new fonts to the context. True when it rebuilt: the renderer
    // must upload the atlas texture again. Between frames only.
    bool update(WindowContext& context);

  private:
    void build(WindowContext& context, float zoom);

    ImVector<ImWchar> m_glyph_ranges;
    ImGuiStyle m_unscaled_style;
    bool m_built = false;
    unsigned m_built_revision = 0;
    float m_built_zoom = 0.0f;
};

}  // namespace tessaron::app
