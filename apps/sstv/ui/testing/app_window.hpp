// Test support: one App drawn in a headless GUI kit, its view inside a plain window that covers
// the display and its actions applied at the end of each frame, as the frame update does, so
// tests click the controls the view names and read the App afterwards.
#pragma once

#include <imgui.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/apply_action.hpp"
#include "app/testing/app_harness.hpp"
#include "ui/testing/headless_ui.hpp"

namespace tessaron::app::testing {

class AppWindow {
  public:
    using View = std::function<void(const App&, const WindowContext&, AppActions&)>;

    // The view is drawn in an area of `size` at the top left, with the kit's built-in font unless
    // `faces` are given; `app` outlives this.
    AppWindow(App& app, View view, ImVec2 size = ImVec2(360.0f, 600.0f), std::vector<UiFont> faces = {})
        : m_app(app), m_view(std::move(view)), m_size(size), m_ui({1024.0f, 768.0f}, std::move(faces)) {}

    // One frame; see HeadlessUi::frame.
    void frame(ImVec2 pointer = {-1.0f, -1.0f}, bool pressed = false, bool escape = false) {
        m_ui.frame(m_draw, pointer, pressed, escape);
    }
    void frames(int count = 3) {
        for (int index = 0; index < count; ++index) {
            frame();
        }
    }
    // A click on the centre of the control noted as `key`, once an auto-sized dialog has settled
    // after the last change; false when it was not drawn.
    bool click(std::string_view key) {
        frames(2);
        const auto item = m_ui.items().find(key);
        if (!item) {
            return false;
        }
        m_ui.click(item->center(), m_draw);
        return true;
    }
    // A click where no control is: the pointer presses on the window's empty lower right corner.
    void click_away() { m_ui.click(ImVec2(1000.0f, 740.0f), m_draw); }
    // Typed text for the focused field, taken by the next frame.
    void type(std::string_view text) {
        ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
        frame();
    }

    std::optional<ItemRect> item(std::string_view key) const { return m_ui.items().find(key); }
    HeadlessUi& ui() { return m_ui; }

  private:
    App& m_app;
    View m_view;
    ImVec2 m_size;
    HeadlessUi m_ui;
    std::function<void()> m_draw = [this] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##test-view", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::BeginChild("##view", m_size);
        AppActions actions;
        m_view(m_app, m_ui.context(), actions);
        ImGui::EndChild();
        ImGui::End();
        apply_actions(m_app, actions);
    };
};

}  // namespace tessaron::app::testing
