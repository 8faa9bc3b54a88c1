/*
 * Checks the menu model without a window, by building it from a fixture and searching the tree for
 * entries by id. Comparing lists of ids pins the order as well as the presence of entries, and the
 * other tests look at single entries for their action, tick or text. The real localizer supplies
 * the texts, so the expected strings also depend on the English and Japanese messages. A built
 * model is a snapshot: a test that changes the fixture has to build again to see the effect.
 */
#include "view_model/menu_model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaron::app {
namespace {

// The App fields the menus show, with every flag off and no devices.
struct MenuFixture {
    // The five members from here on have to be declared before `state`, whose initialiser binds
    // references to them.
    shell::Localizer localizer{shell::Language::English};
    std::vector<audio::AudioDevice> inputs;
    std::vector<audio::AudioDevice> outputs;
    std::optional<audio::AudioDevice> selected_input;
    std::optional<audio::AudioDevice> selected_output;
    // Because these are references, assigning to `inputs` or `selected_input` later is seen by the
    // next build(). A copied fixture would still refer to the original's members. The flags and
    // the history format, WebP, come from MenuState's defaults.
    MenuState state{localizer, 1.0f, inputs, outputs, selected_input, selected_output};

    std::vector<Menu> build() const { return build_menu_model(state); }
};

// Searches depth first, testing an entry before its sub-entries, and gives the first match or
// null. The pointer leads into `items` and is valid only while that vector lives unchanged.
const MenuItem* find_item(const std::vector<MenuItem>& items, std::string_view id) {
    for (const MenuItem& item : items) {
        if (item.id == id) {
            return &item;
        }
        if (const MenuItem* inner = find_item(item.items, id)) {
            return inner;
        }
    }
    return nullptr;
}

// Searches the entries of every menu but not the menus' own ids, so "menu-file" is not found. The
// result refers into `menus`, which has to outlive it.
const MenuItem& item(const std::vector<Menu>& menus, std::string_view id) {
    for (const Menu& menu : menus) {
        if (const MenuItem* found = find_item(menu.items, id)) {
            return *found;
        }
    }
    // Throwing lets callers use the result without a null check, and the message names the id that
    // is missing.
    throw std::runtime_error("no menu entry " + std::string(id));
}

// The ids of a list of entries, separators as "-".
std::vector<std::string> ids(const std::vector<MenuItem>& items) {
    // Lists one level only: a sub-menu appears as its own id, without its entries.
    std::vector<std::string> result;
    for (const MenuItem& entry : items) {
        result.push_back(entry.kind == MenuItemKind::Separator ? "-" : entry.id);
    }
    return result;
}

TEST(MenuModel, FourMenusWithEveryEntryInOrder) {
    const MenuFixture fixture;
    const auto menus = fixture.build();
    // Has to be an ASSERT, since the indexing below would run past the end of a shorter list.
    ASSERT_EQ(menus.size(), 4u);
    EXPECT_EQ(menus[0].id, "menu-file");
    EXPECT_EQ(menus[0].title, "File");
    EXPECT_EQ(ids(menus[0].items),
              (std::vector<std::string>{"menu-open-received", "menu-open-sent", "menu-open-stocks",
                                        "menu-open-templates", "menu-open-assets", "menu-open-config", "-",
                                        "menu-quit"}));
    EXPECT_EQ(ids(menus[1].items),
              (std::vector<std::string>{"menu-zoom-in", "menu-zoom-out", "menu-zoom-reset"}));
    EXPECT_EQ(ids(menus[2].items),
              (std::vector<std::string>{"menu-station", "menu-custom-variables", "-", "input-device",
                                        "output-device", "menu-transmit", "menu-receive", "menu-history",
                                        "menu-rig", "-", "menu-language"}));
    EXPECT_EQ(ids(menus[3].items), (std::vector<std::string>{"menu-manual"}));
    EXPECT_EQ(ids(item(menus, "menu-history").items),
              (std::vector<std::string>{"action-auto-history", "-", "history-format-webp",
                                        "history-format-png", "history-format-jpeg"}));
    EXPECT_EQ(ids(item(menus, "menu-language").items), (std::vector<std::string>{"English", "日本語"}));
}

// Covers entries that exist whatever the devices are; the device entries depend on the lists and
// have their own test.
TEST(MenuModel, EachEntryYieldsItsAction) {
    const MenuFixture fixture;
    const auto menus = fixture.build();
    struct Case {
        std::string_view id;
        AppAction action;
    };
    const Case cases[] = {
        {"menu-open-received", AppAction{OpenFolder{FolderKind::Received}}},
        {"menu-open-sent", AppAction{OpenFolder{FolderKind::Sent}}},
        {"menu-open-stocks", AppAction{OpenFolder{FolderKind::Stocks}}},
        {"menu-open-templates", AppAction{OpenFolder{FolderKind::Templates}}},
        {"menu-open-assets", AppAction{OpenFolder{FolderKind::Assets}}},
        {"menu-open-config", AppAction{OpenFolder{FolderKind::Settings}}},
        {"menu-quit", AppAction{Quit{}}},
        {"menu-zoom-in", AppAction{ZoomIn{}}},
        {"menu-zoom-out", AppAction{ZoomOut{}}},
        {"menu-zoom-reset", AppAction{ZoomReset{}}},
        {"menu-station", AppAction{OpenStationDialog{}}},
        {"menu-custom-variables", AppAction{OpenVariablesDialog{}}},
        {"action-send-fskid", AppAction{ToggleSendFskid{}}},
        {"action-contest-mode", AppAction{ToggleContestMode{}}},
        {"action-vis-restart", AppAction{ToggleVisRestart{}}},
        {"action-vis-strict", AppAction{ToggleVisStrict{}}},
        {"action-auto-history", AppAction{ToggleAutoHistory{}}},
        {"history-format-webp", AppAction{SetHistoryFormat{HistoryFormat::WebP}}},
        {"history-format-png", AppAction{SetHistoryFormat{HistoryFormat::Png}}},
        {"history-format-jpeg", AppAction{SetHistoryFormat{HistoryFormat::Jpeg}}},
        {"action-rig-write-script", AppAction{WriteDefaultScript{}}},
        {"action-rig-write-bands", AppAction{WriteDefaultBandPlan{}}},
        {"English", AppAction{SetLanguage{shell::Language::English}}},
        {"日本語", AppAction{SetLanguage{shell::Language::Japanese}}},
        {"menu-manual", AppAction{OpenManual{}}},
    };
    for (const Case& c : cases) {
        // Compares an optional with a plain action, so an entry without an action fails too.
        // Equality needs the same kind and the same payload; for kinds without a payload, such as
        // Quit, the kind alone decides.
        EXPECT_EQ(item(menus, c.id).action, c.action) << c.id;
    }
}

TEST(MenuModel, TicksFollowTheState) {
    MenuFixture fixture;
    // Built from the defaults, so the format and the language are the only groups with a tick.
    const auto off = fixture.build();
    for (std::string_view id :
         {"action-send-fskid", "action-contest-mode", "action-vis-restart", "action-vis-strict",
          "action-auto-history", "history-format-png", "history-format-jpeg", "日本語"}) {
        EXPECT_FALSE(item(off, id).checked) << id;
    }
    EXPECT_TRUE(item(off, "history-format-webp").checked);
    EXPECT_TRUE(item(off, "English").checked);

    fixture.state.send_fskid = true;
    fixture.state.contest = true;
    fixture.state.vis_restart = true;
    fixture.state.vis_strict = true;
    fixture.state.history_format = HistoryFormat::Png;  // whatever "Auto history" says
    // `off` does not follow the changed state, so a second model is needed. `auto_history` is
    // still false in it.
    const auto on = fixture.build();
    for (std::string_view id : {"action-send-fskid", "action-contest-mode", "action-vis-restart",
                                "action-vis-strict", "history-format-png"}) {
        EXPECT_TRUE(item(on, id).checked) << id;
    }
    EXPECT_FALSE(item(on, "action-auto-history").checked);
    EXPECT_FALSE(item(on, "history-format-webp").checked);
    EXPECT_FALSE(item(on, "history-format-jpeg").checked);
}

// Follows the scale through the rounding to whole percent and into the translated text; 1.1f is
// not exactly 1.1 and still has to read 110.
TEST(MenuModel, ZoomResetShowsTheScaleInWholePercent) {
    MenuFixture fixture;
    const std::pair<float, std::string_view> cases[] = {
        {1.0f, "Reset Zoom (100%)"}, {1.1f, "Reset Zoom (110%)"}, {1.25f, "Reset Zoom (125%)"},
        {0.5f, "Reset Zoom (50%)"},  {3.0f, "Reset Zoom (300%)"},
    };
    for (const auto& [scale, text] : cases) {
        fixture.state.ui_scale = scale;
        // The model is a temporary here, which is fine because the label is compared within the
        // same statement. A reference kept from item() would dangle.
        EXPECT_EQ(item(fixture.build(), "menu-zoom-reset").label, text) << scale;
    }
}

TEST(MenuModel, DeviceEntriesTickOnlyTheExactLabel) {
    MenuFixture fixture;
    // The label with "%" and "##" has to come through unchanged, both as the shown text and in the
    // action.
    fixture.inputs = {{"A", "a", {}}, {"B", "b", {}}, {"50% a##b", "c", {}}};
    // A copy of the second device, so its label matches exactly and "B" is the entry that gets the
    // tick.
    fixture.selected_input = fixture.inputs[1];
    fixture.outputs = {{"Speakers", "s", {}}};
    fixture.selected_output = audio::AudioDevice{"speakers", "s", {}};  // differs only in case
    const auto menus = fixture.build();

    const auto& inputs = item(menus, "input-device").items;
    // Stops the test before the indexing below if the number of entries is wrong.
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].label, "A");
    EXPECT_FALSE(inputs[0].checked);
    EXPECT_EQ(inputs[0].action, AppAction{SelectInputDevice{"A"}});
    EXPECT_TRUE(inputs[1].checked);
    EXPECT_EQ(inputs[1].action, AppAction{SelectInputDevice{"B"}});
    EXPECT_EQ(inputs[2].label, "50% a##b");
    EXPECT_EQ(inputs[2].action, AppAction{SelectInputDevice{"50% a##b"}});

    const auto& outputs = item(menus, "output-device").items;
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_FALSE(outputs[0].checked);
    // The action carries the listed device's label, not the differently spelled one of the
    // selection.
    EXPECT_EQ(outputs[0].action, AppAction{SelectOutputDevice{"Speakers"}});
}

// The action of a sub-menu is yielded as it opens, so a stray one on the other five would send a
// request each time the user opened them.
TEST(MenuModel, OnlyTheDeviceSubmenusAskForFreshListsAsTheyOpen) {
    const MenuFixture fixture;
    const auto menus = fixture.build();
    for (const char* id : {"input-device", "output-device"}) {
        EXPECT_EQ(item(menus, id).action, AppAction{RefreshAudioDevices{}}) << id;
    }
    for (const char* id : {"menu-transmit", "menu-receive", "menu-history", "menu-rig", "menu-language"}) {
        EXPECT_FALSE(item(menus, id).action) << id;
    }
}

TEST(MenuModel, EmptyDeviceListsHoldOnlyADisabledPlaceholder) {
    const MenuFixture fixture;
    const auto menus = fixture.build();
    const auto& inputs = item(menus, "input-device").items;
    ASSERT_EQ(inputs.size(), 1u);
    // The kind and the missing action together make the entry inert: there is nothing for a click
    // to yield.
    EXPECT_EQ(inputs[0].kind, MenuItemKind::Label);
    EXPECT_EQ(inputs[0].label, "No input device");
    EXPECT_FALSE(inputs[0].action.has_value());
    const auto& outputs = item(menus, "output-device").items;
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].kind, MenuItemKind::Label);
    EXPECT_EQ(outputs[0].label, "No output device");
}

// Language names are excepted so that users can find their own language whichever one is active.
TEST(MenuModel, JapaneseTranslatesEverythingButTheLanguageNames) {
    MenuFixture english;
    const auto english_menus = english.build();
    shell::Localizer japanese(shell::Language::Japanese);
    // Borrows the English fixture's lists and selections and leaves the flags at their defaults,
    // so the two models differ only by the localizer.
    const MenuState japanese_state{
        japanese, 1.0f, english.inputs, english.outputs, english.selected_input, english.selected_output};
    const auto menus = build_menu_model(japanese_state);
    for (std::size_t index = 0; index < menus.size(); ++index) {
        // Both checks are needed: the first fails if Japanese falls back to the English title, the
        // second if the title is not the message its id names.
        EXPECT_NE(menus[index].title, english_menus[index].title);
        EXPECT_EQ(menus[index].title, japanese.text(menus[index].id));
    }
    EXPECT_NE(item(menus, "menu-quit").label, "Quit");
    EXPECT_EQ(item(menus, "English").label, "English");
    EXPECT_EQ(item(menus, "日本語").label, "日本語");
    // The tick has moved with the localizer's language; no other field of the state was changed.
    EXPECT_TRUE(item(menus, "日本語").checked);
    EXPECT_FALSE(item(menus, "English").checked);
}

}  // namespace
}  // namespace tessaron::app
