#include "ui/window/glyph_set.hpp"

#include <imgui_internal.h>

#include "shell/i18n/catalogue.hpp"

namespace tessaron::app {
namespace {

// Latin letters with their diacritics and modifiers, Latin Extended Additional, General Punctuation.
bool is_western(unsigned character) {
    return character <= 0x036f || (character >= 0x1e00 && character <= 0x1eff) ||
           (character >= 0x2000 && character <= 0x206f);
}

// Control characters draw nothing; the capture's own line breaks are among them.
bool is_drawable(unsigned character) {
    return character >= 0x20 && (character < 0x7f || character > 0x9f);
}

}  // namespace

GlyphSet::GlyphSet() {
    m_characters.AddRanges(ImGui::GetIO().Fonts->GetGlyphRangesJapanese());
    for (std::string_view catalogue : {shell::EN_MESSAGES, shell::JA_MESSAGES}) {
        m_characters.AddText(catalogue.data(), catalogue.data() + catalogue.size());
    }
    // What the kit draws for a character no face has, rather than '?'.
    m_characters.AddChar(IM_UNICODE_CODEPOINT_INVALID);
}

void GlyphSet::add_text(std::string_view text, std::vector<ImWchar>& added) {
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        unsigned character = 0;
        at += ImTextCharFromUtf8(&character, at, end);
        if (character == 0) {
            break;  // a zero byte ends the text as it ends the kit's drawing
        }
        if (is_drawable(character) && !m_characters.GetBit(character)) {
            m_characters.SetBit(character);
            added.push_back(static_cast<ImWchar>(character));
        }
    }
}

GlyphRanges GlyphSet::ranges() const {
    ImFontGlyphRangesBuilder without_western;
    ImFontGlyphRangesBuilder western;
    for (unsigned character = 0; character <= IM_UNICODE_CODEPOINT_MAX; ++character) {
        if (m_characters.GetBit(character)) {
            (is_western(character) ? western : without_western).SetBit(character);
        }
    }
    GlyphRanges ranges;
    // BuildRanges is not const, though it only reads.
    ImFontGlyphRangesBuilder all = m_characters;
    all.BuildRanges(&ranges.all);
    without_western.BuildRanges(&ranges.without_western);
    western.BuildRanges(&ranges.western);
    return ranges;
}

}  // namespace tessaron::app
