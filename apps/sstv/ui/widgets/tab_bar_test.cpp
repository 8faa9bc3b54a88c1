/*
 * Draws the tab row in a window 224 wide, checks the geometry of the two recorded rectangles, then
 * clicks their centres and follows the tab value. The drawing lambda holds the tab by reference,
 * so a click made while it runs shows in the variable afterwards.
 */
#include "ui/widgets/tab_bar.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/testing/headless_ui.hpp"
#include "ui/widgets/item_probe.hpp"

namespace tessaron::app {
namespace {

TEST(TabBar, TwoHalvesThatSwitchTheTab) {
    testing::HeadlessUi ui;
    const shell::Localizer localizer(shell::Language::English);
    Tab tab = Tab::Receive;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(224.0f, 400.0f));
        ImGui::Begin("side", nullptr, ImGuiWindowFlags_NoDecoration);
        show_tab_bar(tab, localizer);
        ImGui::End();
    };
    ui.frame(draw);
    ui.frame(draw);
    const ItemRect receive = *ui.items().find("tab-receive");
    const ItemRect transmit = *ui.items().find("tab-transmit");
    const ImGuiStyle& style = ImGui::GetStyle();
    // With a window padding and an item spacing of 8, this is (224 - 16 - 8) / 2 = 100, and each
    // recorded rectangle is 108 wide.
    const float half = (224.0f - 2.0f * style.WindowPadding.x - style.ItemSpacing.x) * 0.5f;
    // A selectable's rectangle reaches half an item spacing past its layout box on every side.
    EXPECT_FLOAT_EQ(receive.width(), half + style.ItemSpacing.x);
    EXPECT_FLOAT_EQ(transmit.width(), half + style.ItemSpacing.x);
    EXPECT_FLOAT_EQ(receive.height(), ImGui::GetFrameHeight() + style.ItemSpacing.y);
    // Each side reaches half a spacing into the gap, so the rectangles meet and no dead strip lies
    // between the tabs.
    EXPECT_FLOAT_EQ(receive.max.x, transmit.min.x);
    EXPECT_EQ(receive.min.y, transmit.min.y);

    ui.click(transmit.center(), draw);
    EXPECT_EQ(tab, Tab::Transmit);
    // A click on the current tab keeps it; the row selects and does not toggle.
    ui.click(transmit.center(), draw);
    EXPECT_EQ(tab, Tab::Transmit);
    ui.click(receive.center(), draw);
    EXPECT_EQ(tab, Tab::Receive);
}

}  // namespace
}  // namespace tessaron::app
