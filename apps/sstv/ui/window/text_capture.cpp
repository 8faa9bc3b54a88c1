#include "ui/window/text_capture.hpp"

#include <imgui_internal.h>

#include <cstring>

namespace tessaron::app {
namespace {

// Marks this module's hooks among the kit context's extension hooks, whose user data is the
// capture. The hook itself does nothing: the context merely carries the capture to the wrapper.
constexpr ImGuiID CAPTURE_OWNER = 0x54455854;  // "TEXT"

void ignore_hook(ImGuiContext*, ImGuiContextHook*) {}

void capture_drawn_text(const char* begin, const char* end) {
    ImGuiContext* kit = ImGui::GetCurrentContext();
    if (kit == nullptr || begin == nullptr) {
        return;
    }
    for (const ImGuiContextHook& hook : kit->Hooks) {
        if (hook.Owner == CAPTURE_OWNER && hook.Type != ImGuiContextHookType_PendingRemoval_) {
            static_cast<TextCapture*>(hook.UserData)
                ->add(begin, end != nullptr ? end : begin + std::strlen(begin));
        }
    }
}

}  // namespace

TextCapture::TextCapture() : m_context(ImGui::GetCurrentContext()) {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Owner = CAPTURE_OWNER;
    hook.Callback = ignore_hook;
    hook.UserData = this;
    m_hook = ImGui::AddContextHook(m_context, &hook);
}

TextCapture::~TextCapture() {
    ImGui::RemoveContextHook(m_context, m_hook);
}

void TextCapture::add(const char* begin, const char* end) {
    m_text.append(begin, end);
    m_text.push_back('\n');
}

}  // namespace tessaron::app

// The two forms of ImDrawList::AddText under the names the linker gives the wrapped and the
// original functions (--wrap): each notes the text, then draws it as the kit does. The short form
// calls the long one inside the kit, where no wrapper stands between them, so a string is noted
// once.
extern "C" {

void __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(ImDrawList* list, const ImFont* font,
                                                                         float size, const ImVec2& at,
                                                                         ImU32 colour, const char* begin,
                                                                         const char* end, float wrap_width,
                                                                         const ImVec4* clip);
void __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* list, const ImVec2& at, ImU32 colour,
                                                     const char* begin, const char* end);

void __wrap__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(ImDrawList* list, const ImFont* font,
                                                                         float size, const ImVec2& at,
                                                                         ImU32 colour, const char* begin,
                                                                         const char* end, float wrap_width,
                                                                         const ImVec4* clip) {
    tessaron::app::capture_drawn_text(begin, end);
    __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(list, font, size, at, colour, begin,
                                                                        end, wrap_width, clip);
}

void __wrap__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* list, const ImVec2& at, ImU32 colour,
                                                     const char* begin, const char* end) {
    tessaron::app::capture_drawn_text(begin, end);
    __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(list, at, colour, begin, end);
}

}  // extern "C"
