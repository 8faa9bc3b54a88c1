// Test support: a UI context without a window, counting repaint requests and keeping the zoom
// factor and the fonts it was given.
#pragma once

#include "view_model/ui_context.hpp"

#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

namespace tessaron::app::testing {

class FakeUiContext final : public UiContext {
  public:
    void request_repaint() override { repaints.fetch_add(1); }
    void request_repaint_after(std::chrono::milliseconds delay) override { last_delay = delay; }
    float zoom_factor() const override { return zoom; }
    void set_zoom_factor(float factor) override { zoom = factor; }
    void install_fonts(std::vector<UiFont> given) override { fonts = std::move(given); }

    std::atomic<int> repaints{0};
    std::optional<std::chrono::milliseconds> last_delay;
    float zoom = 1.0f;
    std::vector<UiFont> fonts;
};

}  // namespace tessaron::app::testing
