/*
 * Walks the menu model once per frame, submits it as ImGui menus and passes the chosen action back
 * up the call chain. The bar hands an empty result to the button loop, which overwrites it with
 * what an open menu's entries return; sub-menus recurse through the same entry function. Nothing
 * is kept here between frames: the kit knows which menus are open, and the ticks come from the
 * model.
 */
#include "ui/menu_bar.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "ui/widgets/item_probe.hpp"

namespace tessaron::app {
namespace {

// One entry of a popup: its text drawn unformatted, and a tick at its right end when `ticked`.
// The widget's id comes from the caller's PushID, not from the text. True on a click.
bool menu_entry(const std::string& text, bool ticked) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float font_size = ImGui::GetFontSize();
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const ImVec2 text_size = ImGui::CalcTextSize(begin, end, false);
    const float mark_width = font_size + style.ItemSpacing.x;
    // At least text, gap and tick column, so the popup grows to fit; otherwise the whole remaining
    // width, so the click area spans the popup. A 50 pixel text with a 13 pixel font and 8 pixel
    // spacing needs 50 + 8 + 21 = 79.
    const float width =
        std::max(text_size.x + style.ItemSpacing.x + mark_width, ImGui::GetContentRegionAvail().x);
    // Where the kit's own entries put their text: the selectable reaches half the item spacing
    // further left.
    const ImVec2 text_at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Selectable(
        "##entry", false, ImGuiSelectableFlags_SelectOnRelease | ImGuiSelectableFlags_SetNavIdOnHover,
        ImVec2(width, text_size.y));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // Text and tick go straight to the draw list and submit no item, so the selectable stays the
    // last item and the caller's note_item records its rectangle.
    ImDrawList* drawing = ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    drawing->AddText(text_at, colour, begin, end);
    if (ticked) {
        ImGui::RenderCheckMark(drawing, ImVec2(max.x - font_size, min.y + font_size * 0.067f), colour,
                               font_size * 0.866f);
    }
    return clicked;
}

}  // namespace

std::optional<AppAction> show_menu_bar(const std::vector<Menu>& menus) {
    std::optional<AppAction> result;
    if (ImGui::BeginMainMenuBar()) {
        show_menu_buttons(menus, result);
        ImGui::EndMainMenuBar();
    }
    return result;
}

void show_menu_buttons(const std::vector<Menu>& menus, std::optional<AppAction>& result) {
    for (std::size_t index = 0; index < menus.size(); ++index) {
        const Menu& menu = menus[index];
        ImGui::PushID(static_cast<int>(index));
        if (ImGui::BeginMenu(menu.title.c_str())) {
            if (auto chosen = show_menu_items(menu.items)) {
                result = std::move(chosen);
            }
            ImGui::EndMenu();
        }
        // Runs whether or not the menu is open, so the button of a closed menu can be found too.
        note_item(menu.id);
        ImGui::PopID();
    }
}

std::optional<AppAction> show_menu_items(const std::vector<MenuItem>& items) {
    std::optional<AppAction> result;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const MenuItem& item = items[index];
        ImGui::PushID(static_cast<int>(index));
        switch (item.kind) {
            case MenuItemKind::Submenu:
                if (ImGui::BeginMenu(item.label.c_str())) {
                    // The current window is the sub-menu's own here, so this holds only in the
                    // first frame of each opening; testing for an open menu alone would repeat the
                    // action every frame.
                    if (item.action && ImGui::IsWindowAppearing()) {
                        result = *item.action;
                    }
                    if (auto chosen = show_menu_items(item.items)) {
                        result = std::move(chosen);
                    }
                    ImGui::EndMenu();
                }
                break;
            case MenuItemKind::Checkbox:
            case MenuItemKind::Action:
                // The tick always comes from the model; the entry keeps no mark of its own.
                if (menu_entry(item.label, item.kind == MenuItemKind::Checkbox && item.checked) &&
                    item.action) {
                    result = *item.action;
                    ImGui::CloseCurrentPopup();
                }
                break;
            case MenuItemKind::Label:
                // The disabled flag is stored with the item as it is submitted, so note_item below
                // still reads it after EndDisabled.
                ImGui::BeginDisabled();
                menu_entry(item.label, false);
                ImGui::EndDisabled();
                break;
            case MenuItemKind::Separator:
                ImGui::Separator();
                break;
        }
        if (item.kind != MenuItemKind::Separator) {
            note_item(item.id);
        }
        ImGui::PopID();
    }
    return result;
}

}  // namespace tessaron::app
