/*
 * Draws two labelled rows in a window 400 wide, one label short and one of 40 letters, and checks
 * from the recorded rectangles where the input fields start and end.
 */
#include "ui/widgets/row_label.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/testing/headless_ui.hpp"
#include "ui/widgets/item_probe.hpp"

namespace tessaron::app {
namespace {

TEST(RowLabel, TheCellIsAtLeast72WideAndTheFieldTakesTheRest) {
    testing::HeadlessUi ui;
    const std::string long_text(40, 'W');
    char field[16] = "";
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(400.0f, 200.0f));
        ImGui::Begin("dialog", nullptr, ImGuiWindowFlags_NoDecoration);
        for (const char* key : {"short", "long"}) {
            // Both fields carry the label "##field", so the pushed key is what keeps their ids
            // apart.
            ImGui::PushID(key);
            show_row_label(ImGui::GetFrameHeight(), key == std::string_view("short") ? "50% a##b" : long_text,
                           1.0f);
            ImGui::InputText("##field", field, sizeof field);
            note_item(key);
            ImGui::PopID();
        }
        ImGui::End();
    };
    ui.frame(draw);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float left = style.WindowPadding.x;
    // A negative item width is measured from the right edge of the content, which lies one window
    // padding inside the window.
    const float right = 400.0f - style.WindowPadding.x;
    const ItemRect short_field = *ui.items().find("short");
    EXPECT_FLOAT_EQ(short_field.min.x, left + ROW_LABEL_WIDTH + style.ItemSpacing.x);
    EXPECT_FLOAT_EQ(short_field.max.x, right);
    const ItemRect long_field = *ui.items().find("long");
    // This label is wider than the 72-point minimum, so its own width sets the cell and pushes the
    // field to the right.
    EXPECT_FLOAT_EQ(long_field.min.x,
                    left + ImGui::CalcTextSize(long_text.c_str(), nullptr, false).x + style.ItemSpacing.x);
}

}  // namespace
}  // namespace tessaron::app
