// A stand-in for the window's picture textures that counts what the picture view asks of it, so
// tests see uploads without a GPU.
#pragma once

#include <optional>

#include "ui/picture/raster_textures.hpp"

namespace tessaron::app::testing {

class CountingTextures final : public RasterTextures {
  public:
    std::optional<PreviewTexture> create(Tab tab, const PreviewRaster&) override {
        ++created;
        last_tab = tab;
        if (fail) {
            return std::nullopt;
        }
        return PreviewTexture{100u + static_cast<unsigned>(created)};
    }
    void replace(PreviewTexture, const PreviewRaster&) override { ++replaced; }

    int created = 0;
    int replaced = 0;
    std::optional<Tab> last_tab;
    bool fail = false;
};

}  // namespace tessaron::app::testing
