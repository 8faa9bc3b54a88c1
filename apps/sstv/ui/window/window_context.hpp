// What a frame sees of the window shell: the GUI kit's zoom factor and fonts, the monitor's size,
// the window commands a frame may send (size, title, close), its repaint request, news of texture
// uploads and the wake-up that workers use. The shell applies what a frame asked for between frames. UI
// thread, except the wake-up.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/window/wake_up.hpp"
#include "view_model/ui_context.hpp"

struct ImFont;

namespace tessaron::app {

// A size in logical points.
struct PointSize {
    float width = 0.0f;
    float height = 0.0f;

    friend bool operator==(const PointSize&, const PointSize&) = default;
};

// What one frame asked of the window.
struct WindowCommands {
    std::optional<PointSize> inner_size;
    std::optional<std::string> title;
    bool close = false;
};

// The two text sizes of the window, as the font atlas built them: ordinary labels and captions,
// and section headings. Null until the atlas is built.
struct UiTextFonts {
    ImFont* label = nullptr;
    ImFont* heading = nullptr;
};

class WindowContext final : public UiContext {
  public:
    explicit WindowContext(WakeUp wake_up = WakeUp()) : m_wake_up(std::move(wake_up)) {}

    // The GUI kit's zoom factor: 1.0 draws at the fonts' point sizes. A new factor takes effect
    // from the next frame, when the fonts are rebuilt at point size × factor.
    float zoom_factor() const override { return m_zoom_factor; }
    void set_zoom_factor(float factor) override { m_zoom_factor = factor; }

    // The faces the UI text uses, in preference order, ahead of the kit's built-in font; none
    // leaves the built-in font alone. Rebuilt from the next frame.
    const std::vector<UiFont>& fonts() const { return m_fonts; }
    void install_fonts(std::vector<UiFont> faces) override;
    // Counts install_fonts calls, so the atlas knows when to rebuild.
    unsigned font_revision() const { return m_font_revision; }

    const UiTextFonts& text_fonts() const { return m_text_fonts; }
    void set_text_fonts(UiTextFonts fonts) { m_text_fonts = fonts; }

    // The size of the monitor that shows the window, when the shell knows it.
    std::optional<PointSize> monitor_size() const { return m_monitor_size; }
    void set_monitor_size(std::optional<PointSize> size) { m_monitor_size = size; }

    // Commands for the window, applied after the frame.
    void send_inner_size(PointSize size) { m_commands.inner_size = size; }
    void send_title(std::string title) { m_commands.title = std::move(title); }
    void send_close() { m_commands.close = true; }
    // The commands sent since the last call. The shell, after each frame.
    WindowCommands take_commands() { return std::exchange(m_commands, WindowCommands{}); }

    // Asks for the next frame after `delay` at the latest; of several requests the shortest wins.
    void request_repaint_after(std::chrono::milliseconds delay) override;
    // The request made since the last call, if any. The shell, after each frame.
    std::optional<std::chrono::milliseconds> take_repaint_request() {
        return std::exchange(m_repaint, std::nullopt);
    }

    // Tells the shell that a texture the frame draws got new pixels, so the frame is put on the
    // screen even when its draw data equal the last one's. UI thread, inside a frame.
    void note_texture_pixels_changed() { m_texture_pixels_changed = true; }
    // Whether that was told since the last call. The shell, after each frame.
    bool take_texture_pixels_changed() { return std::exchange(m_texture_pixels_changed, false); }

    // Asks for a frame as soon as possible. Any thread.
    void request_repaint() override { m_wake_up.request(); }
    // The handle behind request_repaint, for worker threads: copies may go to any thread and
    // outlive the loop, after which they push nothing.
    const WakeUp& wake_up() const { return m_wake_up; }

  private:
    float m_zoom_factor = 1.0f;
    std::vector<UiFont> m_fonts;
    unsigned m_font_revision = 0;
    UiTextFonts m_text_fonts;
    std::optional<PointSize> m_monitor_size;
    WindowCommands m_commands;
    std::optional<std::chrono::milliseconds> m_repaint;
    bool m_texture_pixels_changed = false;
    WakeUp m_wake_up;
};

}  // namespace tessaron::app
