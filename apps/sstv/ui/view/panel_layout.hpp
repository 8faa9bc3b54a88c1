// The five areas of the main window, added in this order: the menu bar across the top, the status
// bar across the bottom, the side panel at the right between them, the resizable library panel
// above the status bar left of the side panel, and the picture area filling the rest. Sizes are
// in points and grow with the zoom factor.
#pragma once

#include <functional>

namespace tessaron::app {

inline constexpr float BAR_MIN_HEIGHT = 20.0f;
inline constexpr float SIDE_PANEL_WIDTH = 224.0f;
inline constexpr float LIBRARY_DEFAULT_HEIGHT = 182.0f;
inline constexpr float LIBRARY_MIN_HEIGHT = 112.0f;
inline constexpr float LIBRARY_MAX_HEIGHT = 640.0f;
inline constexpr float PICTURE_MARGIN = 8.0f;
inline constexpr float LIBRARY_TOP_SPACE = 2.0f;

// What each area holds. The library's content is greyed out and ignores input unless enabled.
struct PanelContents {
    std::function<void()> menu_bar;  // draws the kit's main menu bar (show_menu_bar)
    std::function<void()> status_bar;
    std::function<void()> side_panel;  // inside a vertical scroll area
    std::function<void()> library;
    bool library_enabled = true;
    std::function<void()> picture;
};

// Lays the areas out over the whole display at `zoom` (the kit's zoom factor) and runs their
// contents. The kit keeps the library's height between frames. UI thread, inside a frame.
void show_panels(const PanelContents& contents, float zoom);

}  // namespace tessaron::app
