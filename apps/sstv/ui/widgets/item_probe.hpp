// Where the window drew its controls, for tests that click them: a control the window names is
// noted with its rectangle after it is drawn. Nothing is kept unless a test installed a recorder
// in the GUI kit's context, so the running program pays one pointer test per named control.
#pragma once

#include <imgui.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::app {

// One drawn control, in screen points.
struct ItemRect {
    ImVec2 min;
    ImVec2 max;
    bool disabled = false;  // drawn greyed out, taking no input

    ImVec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
};

class ItemRecorder {
  public:
    void record(std::string key, ItemRect rect) { m_items[std::move(key)] = rect; }
    // The rectangle noted last under `key`, if any.
    std::optional<ItemRect> find(std::string_view key) const;
    void clear() { m_items.clear(); }

  private:
    std::map<std::string, ItemRect, std::less<>> m_items;
};

// Makes `recorder` receive the notes of the current GUI kit context; null stops it.
void install_item_recorder(ItemRecorder* recorder);

// Notes the control drawn last under `key`, when a recorder is installed. UI thread.
void note_item(std::string_view key);

// Notes the current window's whole rectangle under `key`, the same way. Inside the window.
void note_window(std::string_view key);

}  // namespace tessaron::app
