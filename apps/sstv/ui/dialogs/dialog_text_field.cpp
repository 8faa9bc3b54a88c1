#include "ui/dialogs/dialog_text_field.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <iterator>

namespace tessaron::app {
namespace {

// Makes Escape read as not pressed while it lives; the kit sees presses through how long each
// key has been held, 0 on the frame it goes down and below 0 while it is up.
class EscapeWithheld {
  public:
    EscapeWithheld() {
        ImGuiIO& io = ImGui::GetIO();
        const int key = io.KeyMap[ImGuiKey_Escape];
        if (key >= 0 && key < static_cast<int>(std::size(io.KeysDownDuration))) {
            m_duration = &io.KeysDownDuration[key];
            m_held_for = *m_duration;
            *m_duration = -1.0f;
        }
    }
    EscapeWithheld(const EscapeWithheld&) = delete;
    EscapeWithheld& operator=(const EscapeWithheld&) = delete;
    ~EscapeWithheld() {
        if (m_duration != nullptr) {
            *m_duration = m_held_for;
        }
    }

  private:
    float* m_duration = nullptr;
    float m_held_for = -1.0f;
};

}  // namespace

bool dialog_text_field(const char* id, const char* hint, std::string& text) {
    const EscapeWithheld escape;
    return ImGui::InputTextWithHint(id, hint, &text);
}

}  // namespace tessaron::app
