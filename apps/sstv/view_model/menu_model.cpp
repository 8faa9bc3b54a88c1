/*
 * Builds the menu bar as a tree of values in one pass over a MenuState. The menu functions share
 * one MenuBuilder, which looks up an entry's text under the same message id that names the entry,
 * and they nest finished lists of entries into sub-menus. Device and language entries skip the
 * lookup and use their own text as both id and label. Ticks are worked out from the state as the
 * tree is built, while a click is only described by the action stored in its entry and is applied
 * elsewhere.
 */
#include "view_model/menu_model.hpp"

#include "values/ui_scale.hpp"

namespace tessaron::app {
namespace {

// Makes the entries for one localizer, which it holds by reference and which therefore has to
// outlive it. The entries own their strings and do not depend on the builder afterwards.
class MenuBuilder {
  public:
    explicit MenuBuilder(const shell::Localizer& localizer) : m_localizer(localizer) {}

    // The initialisers here and in the other factories go by position: kind, id, label, action,
    // checked, items. Reordering MenuItem's members means changing them all.
    MenuItem action(std::string_view id, AppAction action) const {
        return {MenuItemKind::Action, std::string(id), m_localizer.text(id), std::move(action), false, {}};
    }

    // `checked` is only what the entry shows. The toggle actions carry no target value, so the
    // tick and the action are independent of each other.
    MenuItem checkbox(std::string_view id, AppAction action, bool checked) const {
        return {MenuItemKind::Checkbox, std::string(id), m_localizer.text(id),
                std::move(action),      checked,         {}};
    }

    // Leaves the action empty, so that opening an ordinary sub-menu requests nothing.
    MenuItem submenu(std::string_view id, std::vector<MenuItem> items) const {
        return {MenuItemKind::Submenu, std::string(id), m_localizer.text(id),
                std::nullopt,          false,           std::move(items)};
    }

    // A sub-menu whose entries are read afresh each time it opens.
    MenuItem refreshed_submenu(std::string_view id, std::vector<MenuItem> items) const {
        // The entries still come from the lists in the current MenuState. The request is applied
        // after the window is drawn, so a changed device list can show only in a model built
        // later.
        MenuItem item = submenu(id, std::move(items));
        item.action = RefreshAudioDevices{};
        return item;
    }

    MenuItem label(std::string_view id) const {
        return {MenuItemKind::Label, std::string(id), m_localizer.text(id), std::nullopt, false, {}};
    }

    // A default MenuItem is already a separator, with an empty id and no action.
    static MenuItem separator() { return {}; }

    // An entry that shows its own text untranslated: a device label or a language's own name.
    static MenuItem literal_checkbox(const std::string& text, AppAction action, bool checked) {
        // The text doubles as the id, so "日本語" is found under that name in either language.
        return {MenuItemKind::Checkbox, text, text, std::move(action), checked, {}};
    }

    Menu menu(std::string_view id, std::vector<MenuItem> items) const {
        return {std::string(id), m_localizer.text(id), std::move(items)};
    }

    const shell::Localizer& localizer() const { return m_localizer; }

  private:
    const shell::Localizer& m_localizer;
};

// One entry per device, ticked when the selection has exactly its label; a placeholder when none.
template <class Select>
std::vector<MenuItem> device_items(const std::vector<audio::AudioDevice>& devices,
                                   const std::optional<audio::AudioDevice>& selected,
                                   const MenuBuilder& menus, std::string_view placeholder) {
    // The placeholder is a Label without an action, so it cannot select anything. `selected` is
    // not looked at here: with an empty list, a remembered device is not shown.
    if (devices.empty()) {
        return {menus.label(placeholder)};
    }
    std::vector<MenuItem> items;
    for (const audio::AudioDevice& device : devices) {
        // Only the labels are compared, byte for byte: with "speakers" selected, a device labelled
        // "Speakers" stays unticked. Without a selection nothing is ticked, and devices that share
        // the selected label are all ticked.
        const bool ticked = selected && selected->label == device.label;
        // `Select` is the action type to yield and has to be constructible from a label in braces.
        // It keeps its own copy of the label, so the action stays valid when the device list is
        // replaced.
        items.push_back(MenuBuilder::literal_checkbox(device.label, Select{device.label}, ticked));
    }
    return items;
}

// Needs no state: the folder entries differ only in their FolderKind. The id "menu-open-config"
// goes with FolderKind::Settings.
Menu file_menu(const MenuBuilder& menus) {
    return menus.menu("menu-file", {
                                       menus.action("menu-open-received", OpenFolder{FolderKind::Received}),
                                       menus.action("menu-open-sent", OpenFolder{FolderKind::Sent}),
                                       menus.action("menu-open-stocks", OpenFolder{FolderKind::Stocks}),
                                       menus.action("menu-open-templates", OpenFolder{FolderKind::Templates}),
                                       menus.action("menu-open-assets", OpenFolder{FolderKind::Assets}),
                                       menus.action("menu-open-config", OpenFolder{FolderKind::Settings}),
                                       MenuBuilder::separator(),
                                       menus.action("menu-quit", Quit{}),
                                   });
}

Menu view_menu(const MenuBuilder& menus, float ui_scale) {
    // Made like any other action first, then given a label with the scale filled in, because
    // action() looks its text up without arguments.
    MenuItem reset = menus.action("menu-zoom-reset", ZoomReset{});
    // Already rounded to a whole number, so the widening to double adds no fraction: 1.25 gives
    // 125 and the English label "Reset Zoom (125%)".
    const double percent = ui_scale_percent(ui_scale);
    reset.label = menus.localizer().text_with_args("menu-zoom-reset", {{"percent", percent}});
    return menus.menu("menu-view", {
                                       menus.action("menu-zoom-in", ZoomIn{}),
                                       menus.action("menu-zoom-out", ZoomOut{}),
                                       std::move(reset),
                                   });
}

Menu settings_menu(const MenuBuilder& menus, const MenuState& state) {
    // Taken from the localizer that also translates the entries, so the ticked language is the one
    // the menus are shown in.
    const shell::Language language = state.localizer.language();
    // The three formats behave as a radio group: each compares the same field with its own value,
    // so at most one is ticked. The tick does not depend on `auto_history`.
    const auto format_item = [&](std::string_view id, HistoryFormat format) {
        return menus.checkbox(id, SetHistoryFormat{format}, state.history_format == format);
    };
    return menus.menu(
        "menu-settings",
        {
            menus.action("menu-station", OpenStationDialog{}),
            menus.action("menu-custom-variables", OpenVariablesDialog{}),
            MenuBuilder::separator(),
            menus.refreshed_submenu("input-device",
                                    device_items<SelectInputDevice>(state.input_devices, state.selected_input,
                                                                    menus, "status-no-audio")),
            menus.refreshed_submenu(
                "output-device", device_items<SelectOutputDevice>(state.output_devices, state.selected_output,
                                                                  menus, "status-no-output")),
            menus.submenu("menu-transmit",
                          {
                              menus.checkbox("action-send-fskid", ToggleSendFskid{}, state.send_fskid),
                              menus.checkbox("action-contest-mode", ToggleContestMode{}, state.contest),
                          }),
            menus.submenu("menu-receive",
                          {
                              menus.checkbox("action-vis-restart", ToggleVisRestart{}, state.vis_restart),
                              menus.checkbox("action-vis-strict", ToggleVisStrict{}, state.vis_strict),
                          }),
            menus.submenu("menu-history",
                          {
                              menus.checkbox("action-auto-history", ToggleAutoHistory{}, state.auto_history),
                              MenuBuilder::separator(),
                              format_item("history-format-webp", HistoryFormat::WebP),
                              format_item("history-format-png", HistoryFormat::Png),
                              format_item("history-format-jpeg", HistoryFormat::Jpeg),
                          }),
            menus.submenu("menu-rig",
                          {
                              menus.action("action-rig-write-script", WriteDefaultScript{}),
                              menus.action("action-rig-write-bands", WriteDefaultBandPlan{}),
                          }),
            MenuBuilder::separator(),
            menus.submenu("menu-language",
                          {
                              MenuBuilder::literal_checkbox("English", SetLanguage{shell::Language::English},
                                                            language == shell::Language::English),
                              MenuBuilder::literal_checkbox("日本語", SetLanguage{shell::Language::Japanese},
                                                            language == shell::Language::Japanese),
                          }),
        });
}

}  // namespace

// The builder lives only for this call. The order of the list is the order of the menu bar, and
// callers may index it.
std::vector<Menu> build_menu_model(const MenuState& state) {
    const MenuBuilder menus(state.localizer);
    return {
        file_menu(menus),
        view_menu(menus, state.ui_scale),
        settings_menu(menus, state),
        menus.menu("menu-help", {menus.action("menu-manual", OpenManual{})}),
    };
}

}  // namespace tessaron::app
