/*
 * Draws the main view without a real window and checks how app state shows in it and how Escape
 * changes that state. Every frame goes full circle: menus are built from the app, the view returns
 * actions, and these are applied to the app, so the next frame draws the result.
 */
#include "ui/view/main_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/apply_action.hpp"
#include "app/menu_state.hpp"
#include "app/testing/app_harness.hpp"
#include "ui/testing/counting_textures.hpp"
#include "ui/testing/headless_ui.hpp"
#include "ui/widgets/item_probe.hpp"

namespace tessaron::app {
namespace {

class MainViewTest : public ::testing::Test {
  protected:
    void frame(bool escape = false) {
        ui.frame(
            [&] {
                const std::vector<Menu> menus = build_menu_model(menu_state(*app));
                const AppActions actions = show_main_view(*app, menus, ui.context(), textures);
                // The count relies on the menu's actions being the first MENU_ACTION_KINDS
                // alternatives of the variant. It adds up over all frames of a test.
                menu_actions += std::ranges::count_if(
                    actions, [](const AppAction& action) { return action.index() < MENU_ACTION_KINDS; });
                apply_actions(*app, actions);
            },
            {-1.0f, -1.0f}, false, escape);
    }

    testing::AppHarness harness;
    std::unique_ptr<App> app = harness.start();
    testing::HeadlessUi ui;
    std::ptrdiff_t menu_actions = 0;
    testing::CountingTextures textures;
};

TEST_F(MainViewTest, TheLibraryIsDisabledWhileAPictureOrToneIsUnderWay) {
    // Written still counts as under way, so the library stays disabled until the phase becomes
    // Complete, Stopped or Failed.
    const std::pair<TransmitPhase, bool> cases[] = {
        {TransmitPhase::Idle, false},   {TransmitPhase::Preparing, true}, {TransmitPhase::Sounding, true},
        {TransmitPhase::Written, true}, {TransmitPhase::Complete, false}, {TransmitPhase::Stopped, false},
        {TransmitPhase::Failed, false},
    };
    for (const auto& [phase, disabled] : cases) {
        SCOPED_TRACE(static_cast<int>(phase));
        app->output.transmit_status.phase = phase;
        frame();
        frame();
        const auto library = ui.items().find("library-content");
        ASSERT_TRUE(library);
        EXPECT_EQ(library->disabled, disabled);
        EXPECT_EQ(menu_actions, 0);
    }
}

TEST_F(MainViewTest, TwoOpenDialogsStackAndEscapeClosesOnlyTheTopOne) {
    app->station_dialog_open = true;
    app->device_lost = audio::DeviceLost{"50% a##b", "gone"};
    frame();
    frame();
    frame(true);
    // A frame without Escape between the two presses lets the key go up, so the second one counts
    // as a new press and closes the dialog beneath.
    frame();
    EXPECT_FALSE(app->device_lost);
    EXPECT_TRUE(app->station_dialog_open);
    frame(true);
    frame();
    EXPECT_FALSE(app->station_dialog_open);
    EXPECT_EQ(menu_actions, 0);  // closing dialogs is no menu action
}

}  // namespace
}  // namespace tessaron::app
