#include "ui/view/panel_layout.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/widgets/item_probe.hpp"

namespace tessaron::app {
namespace {

constexpr ImGuiWindowFlags FIXED_PANEL =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

// The menu bar, drawn by `content` as the kit's main menu bar with a frame padding that makes it at
// least BAR_MIN_HEIGHT high; its height, which is one frame high.
float show_menu_area(const std::function<void()>& content, float zoom) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float padding =
        std::max(style.FramePadding.y, (BAR_MIN_HEIGHT * zoom - ImGui::GetFontSize()) * 0.5f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, padding));
    const float height = ImGui::GetFrameHeight();
    content();
    ImGui::PopStyleVar();
    return height;
}

// A panel window of this place and size, however small; the caller ends it with end_panel.
void begin_panel(const char* id, ImVec2 position, ImVec2 size, ImGuiWindowFlags flags = FIXED_PANEL) {
    ImGui::SetNextWindowPos(position);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    ImGui::Begin(id, nullptr, flags);
    ImGui::PopStyleVar();
}

void end_panel(const char* key) {
    note_window(key);
    ImGui::End();
}

}  // namespace

void show_panels(const PanelContents& contents, float zoom) {
    const ImGuiViewport& viewport = *ImGui::GetMainViewport();
    const ImVec2 origin = viewport.Pos;
    const ImVec2 display = viewport.Size;
    const ImGuiStyle& style = ImGui::GetStyle();

    const float top = show_menu_area(contents.menu_bar, zoom);

    // A compact bar: one row of controls with a frame's padding around it.
    const float status_height =
        std::max(BAR_MIN_HEIGHT * zoom, ImGui::GetFrameHeight() + style.FramePadding.y * 2.0f);
    const float status_top = display.y - status_height;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.WindowPadding.x, style.FramePadding.y));
    begin_panel("##status-bar", ImVec2(origin.x, origin.y + status_top), ImVec2(display.x, status_height));
    ImGui::PopStyleVar();
    contents.status_bar();
    end_panel("panel-status-bar");

    const float side_width = SIDE_PANEL_WIDTH * zoom;
    const float side_left = display.x - side_width;
    begin_panel("##side-panel", ImVec2(origin.x + side_left, origin.y + top),
                ImVec2(side_width, status_top - top));
    contents.side_panel();
    end_panel("panel-side");

    // The user drags the library's top edge; the kit keeps the height, while the width and the
    // bottom edge are pinned every frame.
    ImGui::SetNextWindowPos(ImVec2(origin.x, origin.y + status_top), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
    ImGui::SetNextWindowSize(ImVec2(side_left, LIBRARY_DEFAULT_HEIGHT * zoom), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(side_left, LIBRARY_MIN_HEIGHT * zoom),
                                        ImVec2(side_left, LIBRARY_MAX_HEIGHT * zoom));
    ImGui::Begin("##library-panel", nullptr,
                 (FIXED_PANEL & ~ImGuiWindowFlags_NoResize) | ImGuiWindowFlags_NoScrollbar);
    const float library_height = ImGui::GetWindowHeight();
    ImGui::Dummy(ImVec2(0.0f, LIBRARY_TOP_SPACE * zoom));
    ImGui::BeginDisabled(!contents.library_enabled);
    // Both halves keep their least width at any zoom: the panel scrolls sideways to the one cut off.
    ImGui::BeginChild("##library-content", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_HorizontalScrollbar);
    contents.library();
    ImGui::EndChild();
    note_item("library-content");
    ImGui::EndDisabled();
    end_panel("panel-library");

    const float picture_height = std::max(status_top - library_height - top, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(PICTURE_MARGIN * zoom, PICTURE_MARGIN * zoom));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    begin_panel("##picture-area", ImVec2(origin.x, origin.y + top), ImVec2(side_left, picture_height));
    contents.picture();
    end_panel("panel-picture");
    ImGui::PopStyleVar(2);
}

}  // namespace tessaron::app
