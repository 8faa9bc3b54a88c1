// The picture textures of the window's OpenGL ES 3 context, and the blend state their
// premultiplied pixels are drawn with. Made, used and dropped while that context is current.
#pragma once

#include "ui/picture/raster_textures.hpp"
#include "ui/window/window_context.hpp"

#include <imgui.h>

#include <array>

namespace tessaron::app {

class GlRasterTextures final : public RasterTextures {
  public:
    // Tells `window` of every upload, as the frame then shows new pixels; `window` outlives this.
    explicit GlRasterTextures(WindowContext& window) : m_window(window) {}
    GlRasterTextures(const GlRasterTextures&) = delete;
    GlRasterTextures& operator=(const GlRasterTextures&) = delete;
    ~GlRasterTextures() override;

    std::optional<PreviewTexture> create(Tab tab, const PreviewRaster& raster) override;
    void replace(PreviewTexture texture, const PreviewRaster& raster) override;

  private:
    WindowContext& m_window;
    std::array<unsigned, 2> m_textures{0, 0};  // GL names per tab; 0 for none
};

// A draw-list callback that switches blending to premultiplied alpha (one, one minus source
// alpha); the kit's renderer blends straight alpha until its state is reset.
void premultiplied_blend(const ImDrawList* list, const ImDrawCmd* command);

}  // namespace tessaron::app
