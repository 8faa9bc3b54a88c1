// The UI fonts: the preferred system families found through fontconfig, each with the bytes of its
// face, in preference order. The CJK family comes first so Japanese text never falls back to boxes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui_context.hpp"

namespace tessaron::app {

// The families the window prefers, in this order.
inline constexpr std::string_view PREFERRED_UI_FAMILIES[] = {"Noto Sans CJK JP", "Noto Sans", "DejaVu Sans"};

// For each family in order, the system's best regular, upright, normal-width face whose family
// name is exactly that family, with its file read. fontconfig answers every query with some
// font, so a family the system lacks would otherwise come back as another one; it is skipped, as
// is a face whose file cannot be read. UI thread, once at start-up.
std::vector<UiFont> find_ui_font_faces(std::span<const std::string_view> families);

// The preferred families as find_ui_font_faces finds them; logs "no system UI font matched;
// using the bundled fonts" when none loads.
std::vector<UiFont> load_ui_fonts();

}  // namespace tessaron::app
