/*
 * Draws and measures text in the heading font through one helper, so that a measured size fits the
 * text as drawn. Without a heading font both use the current font.
 */
#include "ui/view/weak_text.hpp"

#include <imgui.h>

namespace tessaron::app {
namespace {

// Runs `draw` with the heading font pushed when there is one.
template <class Draw>
auto in_heading_font(const UiTextFonts& fonts, Draw draw) {
    if (fonts.heading != nullptr) {
        ImGui::PushFont(fonts.heading);
    }
    auto result = draw();
    if (fonts.heading != nullptr) {
        ImGui::PopFont();
    }
    return result;
}

}  // namespace

void show_weak_text(std::string_view text, const UiTextFonts& fonts) {
    in_heading_font(fonts, [&] {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        ImGui::PopStyleColor();
        // in_heading_font stores what `draw` returns, so the lambda needs some value; nobody reads
        // it.
        return 0;
    });
}

ImVec2 weak_text_size(std::string_view text, const UiTextFonts& fonts) {
    // The false keeps "##" and what follows in the measurement, as TextUnformatted draws it too.
    return in_heading_font(
        fonts, [&] { return ImGui::CalcTextSize(text.data(), text.data() + text.size(), false); });
}

}  // namespace tessaron::app
