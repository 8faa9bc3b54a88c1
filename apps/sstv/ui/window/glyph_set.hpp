// The characters the window's font atlas is built for: from the start the Japanese ranges and
// every character of both message catalogues, then every character a frame drew that was not
// there yet. Characters beyond U+FFFF do not exist for the packaged kit, which reads them as the
// replacement character.
#pragma once

#include <imgui.h>

#include <string_view>
#include <vector>

namespace tessaron::app {

// The set as the kit's glyph ranges, split where the faces differ. An East Asian face draws the
// Latin script (U+0000 to U+036F and U+1E00 to U+1EFF) in its own design and lacks much of it, so a
// Polish word would mix two designs; it draws General Punctuation (U+2000 to U+206F: the ellipsis,
// dashes and quotes) in full-width forms. So it is offered the set without those blocks first.
struct GlyphRanges {
    ImVector<ImWchar> all;
    ImVector<ImWchar> without_western;
    ImVector<ImWchar> western;
};

class GlyphSet {
  public:
    GlyphSet();

    // Adds every drawable character of the UTF-8 `text`, decoded as the kit decodes it; those
    // new to the set are appended to `added`, once each.
    void add_text(std::string_view text, std::vector<ImWchar>& added);

    GlyphRanges ranges() const;

  private:
    ImFontGlyphRangesBuilder m_characters;
};

}  // namespace tessaron::app
