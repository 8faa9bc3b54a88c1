// Where the picture view's textures come from: the window makes them from a preview buffer on
// the GPU; tests count the uploads instead. One texture per tab is alive at a time.
#pragma once

#include "values/tab.hpp"
#include "view_model/preview_raster.hpp"

#include <optional>

namespace tessaron::app {

class RasterTextures {
  public:
    virtual ~RasterTextures() = default;

    // A new texture holding `raster`, sampled nearest-neighbour, clamped at the edges and without
    // mipmaps; the texture made before for `tab` is released. None when no texture could be made.
    // UI thread, inside a frame.
    virtual std::optional<PreviewTexture> create(Tab tab, const PreviewRaster& raster) = 0;

    // Replaces the whole image of `texture` with `raster`, whatever its size.
    virtual void replace(PreviewTexture texture, const PreviewRaster& raster) = 0;
};

}  // namespace tessaron::app
