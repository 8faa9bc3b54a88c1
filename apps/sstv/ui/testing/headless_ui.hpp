// Test support: the GUI kit without a window. A context with a built font atlas, pointer input
// set for each frame, and a recorder of the rectangles of the controls the window names, so tests
// can find a control and click it.
#pragma once

#include <imgui.h>

#include <functional>
#include <utility>
#include <vector>

#include "ui/widgets/item_probe.hpp"
#include "ui/window/font_atlas.hpp"
#include "ui/window/window_context.hpp"
#include "ui/window/window_style.hpp"

namespace tessaron::app::testing {

class HeadlessUi {
  public:
    // The kit's built-in font unless `faces` are given.
    explicit HeadlessUi(PointSize display = {1024.0f, 768.0f}, std::vector<UiFont> faces = {}) {
        m_kit = ImGui::CreateContext();
        ImGui::SetCurrentContext(m_kit);  // a second context is not made current by itself
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(display.width, display.height);
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_Escape] = ImGuiKey_Escape;
        io.BackendFlags |=
            ImGuiBackendFlags_HasMouseCursors;  // as the SDL back end: windows resize by their edges
        apply_window_style();
        m_atlas.emplace();
        if (!faces.empty()) {
            m_context.install_fonts(std::move(faces));
        }
        m_context.set_monitor_size(display);
        install_item_recorder(&m_items);
    }
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;
    ~HeadlessUi() {
        ImGui::SetCurrentContext(m_kit);
        m_atlas.reset();
        ImGui::DestroyContext(m_kit);
    }

    WindowContext& context() { return m_context; }
    const ItemRecorder& items() const { return m_items; }

    // One frame with the pointer at `pointer` and the primary button held or not; the fonts are
    // rebuilt first when the context's zoom or faces changed.
    void frame(const std::function<void()>& draw, ImVec2 pointer = {-1.0f, -1.0f}, bool pressed = false,
               bool escape = false) {
        ImGui::SetCurrentContext(m_kit);
        if (m_atlas->update(m_context)) {
            unsigned char* pixels = nullptr;
            int width = 0;
            int height = 0;
            ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
            ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
        }
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pointer;
        io.MouseDown[0] = pressed;
        io.KeysDown[ImGuiKey_Escape] = escape;
        ImGui::NewFrame();
        draw();
        m_atlas->end_frame();
        ImGui::Render();
    }

    // A click at `at`: the pointer moves there, presses, releases, and rests one frame more.
    void click(ImVec2 at, const std::function<void()>& draw) {
        frame(draw, at, false);
        frame(draw, at, true);
        frame(draw, at, false);
    }

  private:
    ImGuiContext* m_kit = nullptr;
    WindowContext m_context;
    ItemRecorder m_items;
    std::optional<FontAtlas> m_atlas;
};

}  // namespace tessaron::app::testing
