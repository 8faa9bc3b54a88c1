#include "ui/view/panel_layout.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/testing/headless_ui.hpp"
#include "ui/widgets/item_probe.hpp"

namespace tessaron::app {
namespace {

// The five areas, each with one button that counts its clicks.
struct PanelScene {
    bool library_enabled = true;
    int library_clicks = 0;
    float zoom = 1.0f;

    void draw() {
        PanelContents contents;
        contents.menu_bar = [] {
            if (ImGui::BeginMainMenuBar()) {
                ImGui::TextUnformatted("menu");
                // show_panels notes the other four areas itself but not the menu bar, so the
                // content does it here, while the bar's window is still current.
                note_window("panel-menu-bar");
                ImGui::EndMainMenuBar();
            }
        };
        contents.status_bar = [] { ImGui::TextUnformatted("status"); };
        contents.side_panel = [] { ImGui::TextUnformatted("side"); };
        contents.library = [this] {
            if (ImGui::Button("library")) {
                ++library_clicks;
            }
            note_item("library-button");
        };
        contents.library_enabled = library_enabled;
        contents.picture = [] { ImGui::TextUnformatted("picture"); };
        show_panels(contents, zoom);
    }
};

class PanelLayout : public ::testing::Test {
  protected:
    void frames(int count = 3) {
        for (int frame = 0; frame < count; ++frame) {
            ui.frame(draw);
        }
    }
    ItemRect rect(std::string_view id) {
        const auto found = ui.items().find(id);
        // An unknown key fails the test without stopping it, and the caller goes on with a default
        // rectangle.
        EXPECT_TRUE(found.has_value()) << id;
        return found.value_or(ItemRect{});
    }
    // Drags the library's top edge by `dy` points.
    void drag_library_edge(float dy) {
        const ItemRect library = rect("panel-library");
        // One point below the top edge, halfway along it, so that the pointer is on the panel's
        // border and away from its corners.
        const ImVec2 edge((library.min.x + library.max.x) * 0.5f, library.min.y + 1.0f);
        // The pointer first rests on the edge with the button up, then presses, moves in two steps
        // and lets go. The closing frames draw the panel at its new height.
        ui.frame(draw, edge, false);
        ui.frame(draw, edge, true);
        ui.frame(draw, ImVec2(edge.x, edge.y + dy * 0.5f), true);
        ui.frame(draw, ImVec2(edge.x, edge.y + dy), true);
        ui.frame(draw, ImVec2(edge.x, edge.y + dy), false);
        frames();
    }

    testing::HeadlessUi ui;
    PanelScene scene;
    std::function<void()> draw = [this] { scene.draw(); };
};

TEST_F(PanelLayout, TheAreasTileTheWindow) {
    frames();
    const ItemRect status = rect("panel-status-bar");
    const ItemRect side = rect("panel-side");
    const ItemRect library = rect("panel-library");
    const ItemRect picture = rect("panel-picture");

    EXPECT_EQ(status.max.y, 768.0f);
    EXPECT_EQ(status.width(), 1024.0f);
    EXPECT_GE(status.height(), BAR_MIN_HEIGHT);

    EXPECT_EQ(side.width(), SIDE_PANEL_WIDTH);
    EXPECT_EQ(side.max.x, 1024.0f);
    EXPECT_EQ(side.max.y, status.min.y);
    const ItemRect menu_bar = rect("panel-menu-bar");
    EXPECT_EQ(menu_bar.min.y, 0.0f);
    EXPECT_EQ(menu_bar.width(), 1024.0f);
    EXPECT_GE(menu_bar.height(), BAR_MIN_HEIGHT);
    // The side panel starts at the height show_menu_area computed, not at one measured from the
    // bar, so this fails if the drawn bar has a different height.
    EXPECT_EQ(side.min.y, menu_bar.max.y);

    EXPECT_EQ(library.height(), LIBRARY_DEFAULT_HEIGHT);
    EXPECT_EQ(library.min.x, 0.0f);
    EXPECT_EQ(library.max.x, side.min.x);
    EXPECT_EQ(library.max.y, status.min.y);

    EXPECT_EQ(picture.min.y, side.min.y);
    EXPECT_EQ(picture.max.x, side.min.x);
    EXPECT_EQ(picture.max.y, library.min.y);
}

TEST_F(PanelLayout, TheSidePanelKeepsItsWidthWhateverTheWindowWidthAndGrowsWithTheZoom) {
    testing::HeadlessUi wide({1600.0f, 900.0f});
    wide.frame(draw);
    wide.frame(draw);
    EXPECT_EQ(wide.items().find("panel-side")->width(), SIDE_PANEL_WIDTH);

    // 224 points at a zoom of 1.5 make 336.
    scene.zoom = 1.5f;
    frames();
    EXPECT_EQ(rect("panel-side").width(), SIDE_PANEL_WIDTH * 1.5f);
}

TEST_F(PanelLayout, TheLibraryResizesBetween112And640) {
    frames();
    drag_library_edge(60.0f);  // the bottom is pinned: a lower top edge, a shorter panel
    EXPECT_NEAR(rect("panel-library").height(), LIBRARY_DEFAULT_HEIGHT - 60.0f, 1.0f);
    // The panel is about 122 high here, and 200 less would be below zero, so the minimum of 112
    // holds.
    drag_library_edge(200.0f);
    EXPECT_EQ(rect("panel-library").height(), LIBRARY_MIN_HEIGHT);
    // Four drags ask for 800 points more, while only 528 lie between 112 and 640: the height goes
    // to about 312, then 512, then stops at 640.
    for (int drag = 0; drag < 4; ++drag) {
        drag_library_edge(-200.0f);
    }
    EXPECT_EQ(rect("panel-library").height(), LIBRARY_MAX_HEIGHT);
    EXPECT_EQ(rect("panel-library").max.y, rect("panel-status-bar").min.y);
}

TEST_F(PanelLayout, ADisabledLibraryIsGreyedOutAndIgnoresClicks) {
    scene.library_enabled = false;
    frames();
    EXPECT_TRUE(rect("library-content").disabled);
    ui.click(rect("library-button").center(), draw);
    EXPECT_EQ(scene.library_clicks, 0);

    scene.library_enabled = true;
    frames();
    EXPECT_FALSE(rect("library-content").disabled);
    // The same button is clicked as before, so a count of 1 shows that the earlier click was
    // dropped and not merely delayed.
    ui.click(rect("library-button").center(), draw);
    EXPECT_EQ(scene.library_clicks, 1);
}

}  // namespace
}  // namespace tessaron::app
