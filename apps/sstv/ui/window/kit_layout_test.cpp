/*
 * Drives one modal through three headless frames and checks the popup query after each: false
 * before it opens, true in the frame that opens it, false once it shows.
 */
#include "ui/window/kit_layout.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/testing/headless_ui.hpp"

namespace tessaron::app {
namespace {

TEST(KitLayout, AFreshSelfSizingModalWaitsForOneMoreFrame) {
    testing::HeadlessUi ui;
    bool wanted = false;
    const auto draw = [&] {
        ImGui::Begin("##main");
        ImGui::TextUnformatted("main");
        ImGui::End();
        // The second wanted frame finds the modal open already and does not open it again.
        if (wanted && !ImGui::IsPopupOpen("##modal")) {
            ImGui::OpenPopup("##modal");
        }
        if (ImGui::BeginPopupModal("##modal", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::TextUnformatted("Audio device stopped");
            ImGui::EndPopup();
        }
    };
    ui.frame(draw);
    EXPECT_FALSE(popup_awaits_next_frame());

    wanted = true;
    ui.frame(draw);
    EXPECT_TRUE(popup_awaits_next_frame());
    ui.frame(draw);
    EXPECT_FALSE(popup_awaits_next_frame());
}

}  // namespace
}  // namespace tessaron::app
