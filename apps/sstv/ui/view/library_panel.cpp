/*
 * Draws two lists side by side, each a header with two buttons above a framed, scrolling table,
 * and turns what the user does into actions appended to the caller's list. The app state is read
 * and not changed here: each half lets its table write to a copy of the selection, and a
 * difference from the state becomes a select action. The same key prefixes a half's recorded
 * control names and identifies its child window, which keeps the two halves apart.
 */
#include "ui/view/library_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/app.hpp"
#include "ui/widgets/icon_button.hpp"
#include "ui/widgets/item_probe.hpp"
#include "ui/widgets/text_selectable.hpp"
#include "ui/widgets/tooltip.hpp"
#include "ui/widgets/weak_text.hpp"

namespace tessaron::app {
namespace {

// These sizes hold at zoom 1; each use multiplies them by the window's zoom factor.
constexpr float HALF_MIN_WIDTH = 182.0f;
constexpr float DETAIL_WIDTH = 56.0f;
constexpr float FRAME_MARGIN = 6.0f;

// Joins a half's key and a control's name for the item probe: "stocks" and "row-3" give
// "stocks-row-3".
std::string keyed(std::string_view key, std::string_view what) {
    return std::string(key) + "-" + std::string(what);
}

// The entry's detail in weak text at the right edge of its cell, centred in the row's height. On
// a lit row (selected, hovered or pressed) the weak grey would barely stand off the blue: there it
// takes the ordinary text colour, still in the smaller face.
void show_detail_cell(std::string_view detail, float row_height, bool lit, const UiTextFonts& fonts) {
    const ImVec2 size = weak_text_size(detail, fonts);
    const ImVec2 start = ImGui::GetCursorPos();
    // Both offsets stop at zero, so a detail wider than its cell starts at the cell's left edge
    // instead of running back over the name. A text 14 high in a row of 24 starts 5 lower.
    ImGui::SetCursorPos(ImVec2(start.x + std::max(ImGui::GetContentRegionAvail().x - size.x, 0.0f),
                               start.y + std::max(row_height - size.y, 0.0f) * 0.5f));
    if (lit) {
        ImGui::PushStyleColor(ImGuiCol_TextDisabled, ImGui::GetStyleColorVec4(ImGuiCol_Text));
    }
    show_weak_text(detail, fonts);
    if (lit) {
        ImGui::PopStyleColor();
    }
}

// Submits just the rows the clipper reports as visible. It works out the scroll range and the
// visible rows from one fixed height, so every row has to come out exactly `row_height` high. Call
// it between BeginTable and EndTable, with `show_detail` as it was when the columns were set up,
// since the detail goes to column 1.
void show_rows(const std::vector<tmpl::LibraryEntry>& entries, std::optional<std::size_t>& selection,
               bool show_detail, const UiTextFonts& fonts, std::string_view key) {
    const float row_height = ImGui::GetFrameHeight();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(entries.size()), row_height);
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const auto index = static_cast<std::size_t>(row);
            const tmpl::LibraryEntry& entry = entries[index];
            ImGui::TableNextRow(ImGuiTableRowFlags_None, row_height);
            ImGui::TableSetColumnIndex(0);
            // The row number keeps the ids of entries with the same name apart.
            ImGui::PushID(row);
            // An empty selection equals no index, so then no row is selected.
            const bool selected = selection == index;
            if (text_selectable(entry.name, selected, ImGuiSelectableFlags_SpanAllColumns,
                                ImVec2(0.0f, row_height))) {
                selection = index;
            }
            // Hover and press are asked of the last item, so this has to come before the detail
            // cell submits its own text.
            const bool lit = selected || ImGui::IsItemHovered() || ImGui::IsItemActive();
            note_item(keyed(key, "row-" + std::to_string(index)));
            if (show_detail) {
                ImGui::TableSetColumnIndex(1);
                show_detail_cell(entry.detail, row_height, lit, fonts);
            }
            ImGui::PopID();
        }
    }
}

}  // namespace

// The values fill the struct by position, so their order has to follow its fields. Just the title
// differs between the halves.
LibraryTexts library_texts(const shell::Localizer& localizer, std::string_view title_id) {
    return LibraryTexts{localizer.text(title_id), localizer.text("library-empty"),
                        localizer.text("action-open-folder"), localizer.text("action-refresh")};
}

LibraryHeaderPresses show_library_header(const LibraryTexts& texts, const UiTextFonts& fonts,
                                         std::string_view key) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::AlignTextToFramePadding();
    show_weak_text(texts.title, fonts);
    ImGui::SameLine();
    // Right-aligned, laid out from the right edge: refresh last, the folder left of it.
    const float button_width = ImGui::GetFontSize() + style.FramePadding.x * 2.0f;
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    // With a right edge at 300, buttons 24 wide and a spacing of 8, the folder starts at 244 and
    // refresh at 276. When the title leaves too little room, the buttons follow it directly
    // instead of covering it.
    ImGui::SetCursorPosX(std::max(right - 2.0f * button_width - style.ItemSpacing.x, ImGui::GetCursorPosX()));
    LibraryHeaderPresses presses;
    presses.open_folder = icon_button("##open-folder", Icon::Folder);
    note_item(keyed(key, "open-folder"));
    show_tooltip_on_hover(texts.open_folder);
    ImGui::SameLine();
    presses.refresh = icon_button("##refresh", Icon::Refresh);
    note_item(keyed(key, "refresh"));
    show_tooltip_on_hover(texts.refresh);
    return presses;
}

void show_library_table(const LibraryTexts& texts, const std::vector<tmpl::LibraryEntry>& entries,
                        std::optional<std::size_t>& selection, bool show_detail, const WindowContext& window,
                        std::string_view key) {
    const float zoom = window.zoom_factor();
    const UiTextFonts& fonts = window.text_fonts();
    // The child takes its padding and rounding when it begins, so both are popped straight
    // afterwards and do not reach what is drawn inside. The border passed as true matters too: the
    // kit gives a child without one no padding by default.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(FRAME_MARGIN * zoom, FRAME_MARGIN * zoom));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, ImGui::GetStyle().FrameRounding);
    ImGui::BeginChild("##frame", ImVec2(0.0f, 0.0f), true, ImGuiWindowFlags_NoScrollbar);
    ImGui::PopStyleVar(2);
    if (entries.empty()) {
        show_weak_text(texts.empty, fonts);
        note_item(keyed(key, "empty"));
    } else {
        // The scroll state is the kit's, kept under the half's title.
        ImGui::PushID(texts.title.data(), texts.title.data() + texts.title.size());
        // Vertical cell padding would be added to a row's content and make it higher than the
        // clipper assumes, so that the rows drawn would drift from the scroll position.
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(ImGui::GetStyle().CellPadding.x, 0.0f));
        // EndTable may be called only when BeginTable returned true, while the style and id pushed
        // before it are popped either way.
        if (ImGui::BeginTable("##entries", show_detail ? 2 : 1, ImGuiTableFlags_ScrollY)) {
            ImGui::TableSetupColumn("##name", ImGuiTableColumnFlags_WidthStretch);
            if (show_detail) {
                ImGui::TableSetupColumn("##detail", ImGuiTableColumnFlags_WidthFixed, DETAIL_WIDTH * zoom);
            }
            show_rows(entries, selection, show_detail, fonts, key);
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
        ImGui::PopID();
    }
    ImGui::EndChild();
}

namespace {

// Holds references into the library state, so it is meant to live no longer than the call it is
// passed to. `select` is a plain function pointer, which a lambda without captures converts to.
struct LibraryHalf {
    const char* title_id;
    const char* key;
    const std::vector<tmpl::LibraryEntry>& entries;
    const std::optional<std::size_t>& selection;
    bool show_detail;
    FolderKind folder;
    AppAction (*select)(std::size_t index);
};

void show_half(const App& app, const WindowContext& window, const LibraryHalf& half, ImVec2 size,
               AppActions& actions) {
    const LibraryTexts texts = library_texts(app.localizer, half.title_id);
    // The table writes a click into this copy; comparing it with the state afterwards tells
    // whether to report one. With row 2 selected, a click on row 5 appends a select action for 5,
    // and a click on row 2 appends none.
    std::optional<std::size_t> selection = half.selection;
    // The child's own id scope lets both halves use the same ids for their buttons and frame.
    ImGui::BeginChild(half.key, size);
    const LibraryHeaderPresses presses = show_library_header(texts, window.text_fonts(), half.key);
    show_library_table(texts, half.entries, selection, half.show_detail, window, half.key);
    ImGui::EndChild();

    // Ahead of a refresh, which may merge a listing at once and move the selection itself.
    if (selection && selection != half.selection) {
        actions.push_back(half.select(*selection));
    }
    if (presses.open_folder) {
        actions.emplace_back(OpenFolder{half.folder});
    }
    if (presses.refresh) {
        actions.emplace_back(RefreshLibraries{});
    }
}

}  // namespace

void show_library_panel(const App& app, const WindowContext& window, AppActions& actions) {
    const LibraryState& library = app.library;
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // With 808 available and a spacing of 8 each half gets 400. Below 372 at zoom 1 the halves
    // stay 182 wide and together run past the available width.
    const ImVec2 size(std::max((available.x - spacing) * 0.5f, HALF_MIN_WIDTH * window.zoom_factor()),
                      available.y);
    show_half(app, window,
              LibraryHalf{"section-templates", "templates", library.template_list, library.template_selection,
                          false, FolderKind::Templates,
                          [](std::size_t index) -> AppAction { return SelectTemplate{index}; }},
              size, actions);
    // Leaves the same item spacing that was taken off before halving the width.
    ImGui::SameLine();
    show_half(
        app, window,
        LibraryHalf{"section-stocks", "stocks", library.stock_list, library.stock_selection, true,
                    FolderKind::Stocks, [](std::size_t index) -> AppAction { return SelectStock{index}; }},
        size, actions);
}

}  // namespace tessaron::app
