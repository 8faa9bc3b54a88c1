/*
 * Draws and measures subdued text under the same choice of font, so that a measured size fits the
 * text drawn later. Drawing is left to the section heading, which pushes the font itself.
 */
#include "ui/widgets/weak_text.hpp"

#include <imgui.h>

#include "ui/widgets/side_widgets.hpp"

namespace tessaron::app {
namespace {

// Runs `draw` with the heading font pushed when there is one.
template <class Draw>
auto in_heading_font(const UiTextFonts& fonts, Draw draw) {
    if (fonts.heading != nullptr) {
        ImGui::PushFont(fonts.heading);
    }
    // The measurement depends on the font current at this moment, so the result is kept until the
    // font is popped.
    auto result = draw();
    if (fonts.heading != nullptr) {
        ImGui::PopFont();
    }
    return result;
}

}  // namespace

void show_weak_text(std::string_view text, const UiTextFonts& fonts) {
    show_section_heading(text, fonts.heading);
}

ImVec2 weak_text_size(std::string_view text, const UiTextFonts& fonts) {
    return in_heading_font(
        fonts, [&] { return ImGui::CalcTextSize(text.data(), text.data() + text.size(), false); });
}

}  // namespace tessaron::app
