// The UI fonts: the preferred system families found through fontconfig, each with the bytes of its
// face, in preference order, and the system faces that fill in characters those lack. The CJK
// family comes first so Japanese text never falls back to boxes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "view_model/ui_context.hpp"

namespace tessaron::app {

// The families the window prefers, in this order.
inline constexpr std::string_view PREFERRED_UI_FAMILIES[] = {"Noto Sans CJK JP", "Noto Sans", "DejaVu Sans"};

// The bytes of a font file fontconfig named; nothing when it is empty, cannot be read or is not a
// regular file, so that a FIFO put in its place never holds the UI thread up.
std::optional<std::vector<std::uint8_t>> read_ui_font_file(const std::filesystem::path& path);

// For each family in order, the system's best regular, upright, normal-width face whose family
// name is exactly that family, with its file read. fontconfig answers every query with some
// font, so a family the system lacks would otherwise come back as another one; it is skipped, as
// is a face whose file cannot be read. UI thread, once at start-up.
std::vector<UiFont> find_ui_font_faces(std::span<const std::string_view> families);

// The preferred families as find_ui_font_faces finds them; logs "no system UI font matched;
// using the bundled fonts" when none loads.
std::vector<UiFont> load_ui_fonts();

// Faces in preference order, borrowed: a face's bytes are many megabytes.
using FaceList = std::vector<std::reference_wrapper<const UiFont>>;

// For characters none of `known` draws: the regular sans-serif outline face fontconfig picks for
// each, when it really has the character, skipping faces already known or found for an earlier
// one. Characters no system font has give nothing. UI thread, between frames.
std::vector<UiFont> find_faces_covering(std::span<const char32_t> characters, const FaceList& known);

}  // namespace tessaron::app
