#include "ui/window/draw_data_record.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/testing/headless_ui.hpp"

namespace tessaron::app {
namespace {

// A window with a button at `x`.
void button_at(float x) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(300.0f, 200.0f));
    ImGui::Begin("##record", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorPosX(x);
    ImGui::Button("Press");
    ImGui::End();
}

TEST(DrawDataRecord, OnlyAFrameThatDrawsSomethingElseCountsAsChanged) {
    testing::HeadlessUi ui;
    DrawDataRecord record;
    ui.frame([] { button_at(10.0f); });
    ui.frame([] { button_at(10.0f); });  // the layout settles
    EXPECT_FALSE(record.unchanged(*ImGui::GetDrawData(), 1024, 768));
    ui.frame([] { button_at(10.0f); });
    EXPECT_TRUE(record.unchanged(*ImGui::GetDrawData(), 1024, 768));
    // A resized drawable, a moved control, a forgotten record: each is drawn again.
    EXPECT_FALSE(record.unchanged(*ImGui::GetDrawData(), 800, 600));
    EXPECT_TRUE(record.unchanged(*ImGui::GetDrawData(), 800, 600));
    ui.frame([] { button_at(40.0f); });
    EXPECT_FALSE(record.unchanged(*ImGui::GetDrawData(), 800, 600));
    record.forget();
    EXPECT_FALSE(record.unchanged(*ImGui::GetDrawData(), 800, 600));
    EXPECT_TRUE(record.unchanged(*ImGui::GetDrawData(), 800, 600));
}

}  // namespace
}  // namespace tessaron::app
