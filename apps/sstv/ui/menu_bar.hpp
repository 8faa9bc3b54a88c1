// Draws the menu model as the GUI kit's main menu bar and gives back the action of the entry
// clicked in this frame. Entry texts are drawn as they are, never read as format strings or
// widget ids, so a device called "50%" or "a##b" shows as written and can still be chosen.
#pragma once

#include <optional>
#include <vector>

#include "view_model/menu_model.hpp"

namespace tessaron::app {

// The bar across the top of the window with every menu; the clicked entry's action, if any.
std::optional<AppAction> show_menu_bar(const std::vector<Menu>& menus);

// The bar's body: each menu's button and, while open, its entries. An action of an entry replaces
// `result`.
void show_menu_buttons(const std::vector<Menu>& menus, std::optional<AppAction>& result);

// The entries of one open menu. A click on a check box or plain entry, by pointer or keyboard,
// yields a copy of its action and closes the menu; of several clicks in one frame the last wins. A
// sub-menu with an action yields it in the frame it opens.
std::optional<AppAction> show_menu_items(const std::vector<MenuItem>& items);

}  // namespace tessaron::app
