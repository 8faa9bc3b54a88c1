// The library view in the bottom panel: the templates at the left and the stock pictures at the
// right, each half with its refresh and open-folder buttons and a table in which the user picks
// the entry the next composition uses.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/i18n/localizer.hpp"
#include "sstv_template/library/library_entry.hpp"
#include "ui/window/window_context.hpp"
#include "view_model/app_action.hpp"

namespace tessaron::app {

class App;

// The four texts of one half, fetched once per frame.
struct LibraryTexts {
    std::string title;
    std::string empty;
    std::string open_folder;
    std::string refresh;
};

// What a half's header buttons reported.
struct LibraryHeaderPresses {
    bool refresh = false;
    bool open_folder = false;
};

// The texts of the half titled by the message `title_id` ("section-templates" or "section-stocks").
LibraryTexts library_texts(const shell::Localizer& localizer, std::string_view title_id);

// The title as a section heading and, at the right edge, the open-folder and refresh buttons
// with their tooltips. `key` names the half's controls for tests.
LibraryHeaderPresses show_library_header(const LibraryTexts& texts, const UiTextFonts& fonts,
                                         std::string_view key);

// The entries as a table in a group frame, or the empty notice; only the visible rows are laid
// out. A click on a row makes its index the selection. Names are shown as written; with
// `show_detail` a second column holds each entry's detail.
void show_library_table(const LibraryTexts& texts, const std::vector<tmpl::LibraryEntry>& entries,
                        std::optional<std::size_t>& selection, bool show_detail, const WindowContext& window,
                        std::string_view key);

// Both halves, the templates first, each drawn and then handed back: a changed selection
// (SelectTemplate or SelectStock), the folder to open (OpenFolder) and the rescan of both folders
// (RefreshLibraries). UI thread, inside the library panel.
void show_library_panel(const App& app, const WindowContext& window, AppActions& actions);

}  // namespace tessaron::app
