/*
 * Runs the modal stack in a window-less GUI kit and checks which dialog an Escape press or a click
 * reaches. The scene draws a window with one button, then hands the dialogs whose flags hold to
 * show_modal_stack; their finish callbacks log a close request and clear the flag. The tests aim
 * clicks through the rectangles noted while drawing, so frames must run before an item is looked
 * up and again after a flag changes.
 */
#include "ui/modal_stack.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "ui/testing/headless_ui.hpp"
#include "ui/widgets/item_probe.hpp"

namespace tessaron::app {
namespace {

// A window with one button behind up to two dialogs, each open while its flag holds.
struct DialogScene {
    bool first_open = true;
    bool second_open = true;
    int behind_clicks = 0;
    std::vector<std::string> close_requests;

    void draw() {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1024.0f, 768.0f));
        ImGui::Begin("behind", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorPos(ImVec2(20.0f, 20.0f));
        if (ImGui::Button("behind")) {
            ++behind_clicks;
        }
        note_item("behind");
        ImGui::End();

        std::vector<ModalDialog> dialogs;
        if (first_open) {
            dialogs.push_back(dialog("first", first_open));
        }
        if (second_open) {
            dialogs.push_back(dialog("second", second_open));
        }
        show_modal_stack(dialogs);
    }

    // `open` is captured by reference and has to outlive the returned dialog, which a flag of the
    // scene does. Clearing it makes finish return false in the same frame and keeps the dialog out
    // of the next frame's list.
    ModalDialog dialog(const char* id, bool& open) {
        return ModalDialog{id,
                           [id] {
                               ImGui::TextUnformatted(id);
                               ImGui::Button("inside");
                               // The key is the dialog's id, but the rectangle is that of its
                               // "inside" button, the item submitted just before.
                               note_item(id);
                           },
                           [this, id, &open](bool close) {
                               if (close) {
                                   close_requests.push_back(id);
                                   open = false;
                               }
                               return open;
                           }};
    }
};

class ModalStack : public ::testing::Test {
  protected:
    void frame(ImVec2 pointer = {-1.0f, -1.0f}, bool pressed = false, bool escape = false) {
        ui.frame([this] { scene.draw(); }, pointer, pressed, escape);
    }
    // ImGui sizes an auto-resizing window from contents it has already measured, so a dialog needs
    // more than its first frame before its noted rectangle can be relied on.
    void settle() {
        for (int frame_count = 0; frame_count < 3; ++frame_count) {
            frame();
        }
    }
    void click(ImVec2 at) {
        ui.click(at, [this] { scene.draw(); });
    }

    testing::HeadlessUi ui;
    DialogScene scene;
};

TEST_F(ModalStack, EscapeClosesOnlyTheTopDialog) {
    settle();
    ASSERT_TRUE(ui.items().find("second").has_value());
    frame({-1.0f, -1.0f}, false, true);
    // This frame releases Escape, so the next press counts as a new one; the stack ignores key
    // repeat.
    frame();
    EXPECT_EQ(scene.close_requests, std::vector<std::string>{"second"});
    EXPECT_TRUE(scene.first_open);
    EXPECT_FALSE(scene.second_open);

    frame({-1.0f, -1.0f}, false, true);
    frame();
    EXPECT_EQ(scene.close_requests, (std::vector<std::string>{"second", "first"}));
}

TEST_F(ModalStack, ABackdropClickClosesOnlyTheTopDialogAndNothingBehindReacts) {
    settle();
    const auto behind = ui.items().find("behind");
    ASSERT_TRUE(behind.has_value());
    // The button sits near the top left corner, clear of the centred dialogs, so the click lands
    // on the backdrop.
    click(behind->center());
    EXPECT_EQ(scene.close_requests, std::vector<std::string>{"second"});
    EXPECT_EQ(scene.behind_clicks, 0);

    // A click inside the remaining dialog is no backdrop click.
    settle();
    const auto inside = ui.items().find("first");
    ASSERT_TRUE(inside.has_value());
    click(inside->center());
    EXPECT_EQ(scene.close_requests, std::vector<std::string>{"second"});
}

TEST_F(ModalStack, ADialogClosedByItsOwnerLeavesTheWindowUsable) {
    scene.second_open = false;
    settle();
    // Finish never asks the kit to close here; the dialog just stops being submitted, and the
    // button must still take clicks afterwards.
    scene.first_open = false;  // closed elsewhere, not through the dialog
    settle();
    const auto behind = ui.items().find("behind");
    ASSERT_TRUE(behind.has_value());
    click(behind->center());
    EXPECT_EQ(scene.behind_clicks, 1);
    EXPECT_TRUE(scene.close_requests.empty());
}

TEST_F(ModalStack, TheLowerDialogClosingLetsTheUpperOneRiseToTheBottom) {
    settle();
    // The second dialog now heads the list, so the stack opens it at the bottom level instead of
    // inside the first one's body.
    scene.first_open = false;
    settle();
    ASSERT_TRUE(ui.items().find("second").has_value());
    frame({-1.0f, -1.0f}, false, true);
    frame();
    EXPECT_EQ(scene.close_requests, std::vector<std::string>{"second"});
    settle();
    click(ui.items().find("behind")->center());
    EXPECT_EQ(scene.behind_clicks, 1);
}

}  // namespace
}  // namespace tessaron::app
