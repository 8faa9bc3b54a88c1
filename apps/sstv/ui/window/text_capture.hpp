// The text the window draws, whatever draws it. Every string the kit renders (labels, buttons,
// menu entries, tooltips, drop-down faces, field contents) and every one the program puts on a
// draw list goes through ImDrawList::AddText; the program's link wraps that function (see
// apps/sstv/CMakeLists.txt), so a capture sees each string once, and only those actually drawn:
// rows scrolled out of view are not. The font atlas reads it to learn which characters the window
// needs.
#pragma once

#include <imgui.h>

#include <string>
#include <utility>

struct ImGuiContext;

namespace tessaron::app {

class TextCapture {
  public:
    // Captures what is drawn with the current kit context, which must outlive this. UI thread.
    TextCapture();
    TextCapture(const TextCapture&) = delete;
    TextCapture& operator=(const TextCapture&) = delete;
    ~TextCapture();

    // The strings drawn since the last call, each followed by a line break.
    std::string take() { return std::exchange(m_text, {}); }

    // Adds one drawn string; the wrapped drawing function calls it.
    void add(const char* begin, const char* end);

  private:
    ImGuiContext* m_context;
    ImGuiID m_hook;
    std::string m_text;
};

}  // namespace tessaron::app
