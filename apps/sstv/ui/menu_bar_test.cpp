#include "ui/menu_bar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/testing/headless_ui.hpp"

namespace tessaron::app {
namespace {

// The menu bar drawn in a window-less GUI kit, with what it yielded over the frames so far.
class MenuBarHarness {
  public:
    explicit MenuBarHarness(std::vector<audio::AudioDevice> inputs = {}) : m_inputs(std::move(inputs)) {
        m_draw = [this] {
            if (auto action = show_menu_bar(m_menus)) {
                actions.push_back(std::move(*action));
            }
        };
        m_menus = build_menu_model(MenuState{m_localizer, 1.0f, m_inputs, m_outputs, m_selected, m_selected});
        ui.frame(m_draw);
    }

    // Clicks the control noted under `id`; false when it was not drawn.
    bool click(std::string_view id) {
        const auto rect = ui.items().find(id);
        if (!rect) {
            return false;
        }
        ui.click(rect->center(), m_draw);
        return true;
    }

    // Opens a menu (or sub-menu) by its title and clicks an entry in it.
    void choose(std::initializer_list<std::string_view> path) {
        for (std::string_view id : path) {
            ASSERT_TRUE(click(id)) << "not drawn: " << id;
        }
    }

    void idle_frame() { ui.frame(m_draw); }

    testing::HeadlessUi ui;
    std::vector<AppAction> actions;

  private:
    shell::Localizer m_localizer{shell::Language::English};
    std::vector<audio::AudioDevice> m_inputs;
    std::vector<audio::AudioDevice> m_outputs;
    std::optional<audio::AudioDevice> m_selected;
    std::vector<Menu> m_menus;
    std::function<void()> m_draw;
};

TEST(MenuBar, OpeningMenusYieldsNothingAndAClickYieldsTheEntrysAction) {
    MenuBarHarness bar;
    bar.idle_frame();
    EXPECT_TRUE(bar.actions.empty());
    bar.choose({"menu-file"});
    EXPECT_TRUE(bar.actions.empty());
    bar.choose({"menu-quit"});
    ASSERT_EQ(bar.actions.size(), 1u);
    EXPECT_EQ(bar.actions[0], AppAction{Quit{}});
}

TEST(MenuBar, EntriesInSubmenusYieldTheirActionsAndCloseTheMenu) {
    struct Case {
        std::vector<std::string_view> path;
        AppAction action;
    };
    const Case cases[] = {
        {{"menu-view", "menu-zoom-in"}, AppAction{ZoomIn{}}},
        {{"menu-file", "menu-open-assets"}, AppAction{OpenFolder{FolderKind::Assets}}},
        {{"menu-settings", "menu-history", "history-format-jpeg"},
         AppAction{SetHistoryFormat{HistoryFormat::Jpeg}}},
        {{"menu-settings", "menu-language", "日本語"}, AppAction{SetLanguage{shell::Language::Japanese}}},
        {{"menu-settings", "menu-transmit", "action-send-fskid"}, AppAction{ToggleSendFskid{}}},
        {{"menu-help", "menu-manual"}, AppAction{OpenManual{}}},
    };
    for (const Case& c : cases) {
        MenuBarHarness bar;
        for (std::string_view id : c.path) {
            ASSERT_TRUE(bar.click(id)) << "not drawn: " << id;
        }
        ASSERT_EQ(bar.actions.size(), 1u) << c.path.back();
        EXPECT_EQ(bar.actions[0], c.action) << c.path.back();
        // The menu closed: clicking where the entry was yields nothing more.
        EXPECT_TRUE(bar.click(c.path.back()));
        EXPECT_EQ(bar.actions.size(), 1u) << c.path.back();
    }
}

const AppAction REFRESH_DEVICES = AppAction{RefreshAudioDevices{}};

TEST(MenuBar, TheEmptyDevicePlaceholderIsDisabledAndYieldsNothing) {
    MenuBarHarness bar;
    bar.choose({"menu-settings", "input-device"});
    const auto placeholder = bar.ui.items().find("status-no-audio");
    ASSERT_TRUE(placeholder.has_value());
    EXPECT_TRUE(placeholder->disabled);
    bar.choose({"status-no-audio"});
    EXPECT_EQ(bar.actions, std::vector<AppAction>{REFRESH_DEVICES});
}

// Devices come and go while the program runs: each device sub-menu asks for the lists afresh in
// the frame it opens, and only then.
TEST(MenuBar, ADeviceSubmenuAsksForFreshDeviceListsAsItOpens) {
    MenuBarHarness bar;
    bar.choose({"menu-settings"});
    EXPECT_TRUE(bar.actions.empty());
    bar.choose({"input-device"});
    EXPECT_EQ(bar.actions, std::vector<AppAction>{REFRESH_DEVICES});
    bar.idle_frame();
    bar.idle_frame();
    EXPECT_EQ(bar.actions.size(), 1u);
    bar.choose({"output-device"});
    EXPECT_EQ(bar.actions, (std::vector<AppAction>{REFRESH_DEVICES, REFRESH_DEVICES}));
    bar.choose({"menu-transmit"});
    EXPECT_EQ(bar.actions.size(), 2u);
}

TEST(MenuBar, DeviceLabelsAreShownAsWrittenAndStaySelectable) {
    MenuBarHarness bar({{"50%", "a", {}}, {"a##b", "b", {}}, {"%s%n", "c", {}}});
    for (std::string_view label : {"50%", "a##b", "%s%n"}) {
        bar.choose({"menu-settings", "input-device", label});
        ASSERT_FALSE(bar.actions.empty()) << label;
        EXPECT_EQ(bar.actions.back(), AppAction{SelectInputDevice{std::string(label)}});
    }
    // Each opening of the sub-menu asked for fresh lists first.
    EXPECT_EQ(bar.actions.size(), 6u);
}

}  // namespace
}  // namespace tessaron::app
