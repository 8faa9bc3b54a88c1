// The menu bar as plain data: four menus of translated entries, each entry with the action it
// yields and its tick, built afresh every frame from the App's state. The renderer only draws it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "audio/device.hpp"
#include "shell/i18n/localizer.hpp"
#include "storage/history_format.hpp"
#include "view_model/app_action.hpp"

namespace tessaron::app {

enum class MenuItemKind : std::uint8_t { Submenu, Checkbox, Action, Label, Separator };

// One entry. `id` names it for tests and the item probe: the message id of its text, or for a
// device or language entry the label it shows.
struct MenuItem {
    MenuItemKind kind = MenuItemKind::Separator;
    std::string id;
    std::string label;                // Submenu title, or the entry's text
    std::optional<AppAction> action;  // Checkbox and Action: on a click; Submenu: as it opens
    bool checked = false;             // Checkbox
    std::vector<MenuItem> items;      // Submenu

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct Menu {
    std::string id;  // message id of the title
    std::string title;
    std::vector<MenuItem> items;

    friend bool operator==(const Menu&, const Menu&) = default;
};

// What the model is built from: the App fields the menus show.
struct MenuState {
    const shell::Localizer& localizer;
    float ui_scale = 1.0f;
    const std::vector<audio::AudioDevice>& input_devices;
    const std::vector<audio::AudioDevice>& output_devices;
    const std::optional<audio::AudioDevice>& selected_input;
    const std::optional<audio::AudioDevice>& selected_output;
    bool send_fskid = false;
    bool contest = false;
    bool vis_restart = false;
    bool vis_strict = false;
    bool auto_history = false;
    HistoryFormat history_format = HistoryFormat::WebP;
};

// File, View, Settings and Help, in this order, with every entry; changes nothing.
std::vector<Menu> build_menu_model(const MenuState& state);

}  // namespace tessaron::app
