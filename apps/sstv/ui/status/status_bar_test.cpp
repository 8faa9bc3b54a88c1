#include "ui/status/status_bar.hpp"

#include "ui/testing/headless_ui.hpp"
#include "ui/widgets/item_probe.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace tessaron::app {
namespace {

TEST(StatusBar, TheLeftItemsRunFromTheLeftAndTheRightOnesEndAtTheRightEdge) {
    testing::HeadlessUi ui;
    const StatusLine line{{{"Dropped 3 samples", true}, {"a default file was written", false}},
                          {"JA1ABC K1ABC", "Output ready", "48000 Hz / mono"}};
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 700.0f));
        ImGui::SetNextWindowSize(ImVec2(1024.0f, 28.0f));
        ImGui::Begin("status", nullptr, ImGuiWindowFlags_NoDecoration);
        show_status_dropped(line);
        ImGui::End();
    };
    ui.frame(draw);
    ui.frame(draw);
    const ItemRect dropped = *ui.items().find("status-left-0");
    const ItemRect notice = *ui.items().find("status-left-1");
    const ItemRect calls = *ui.items().find("status-right-0");
    const ItemRect output = *ui.items().find("status-right-1");
    const ItemRect input = *ui.items().find("status-right-2");
    EXPECT_LT(dropped.max.x, notice.min.x);
    EXPECT_LT(notice.max.x, input.min.x);
    EXPECT_LT(input.max.x, output.min.x);
    EXPECT_LT(output.max.x, calls.min.x);
    EXPECT_FLOAT_EQ(calls.max.x, 1024.0f - ImGui::GetStyle().WindowPadding.x);
    // One row, every text centred in it.
    EXPECT_FLOAT_EQ(dropped.center().y, input.center().y);
    EXPECT_FLOAT_EQ(notice.center().y, calls.center().y);
}

}  // namespace
}  // namespace tessaron::app
