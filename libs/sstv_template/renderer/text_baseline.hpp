// librsvg 2.54 ignores dominant-baseline and always sets text on its alphabetic baseline. The
// template's top, centre and bottom anchors rely on hanging, central and text-after-edge, so
// each such <text> has its y moved by the font's own ascent and descent before drawing.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>

namespace tessaron::tmpl {

// Ascent above and descent below the alphabetic baseline, in em.
struct FontExtents {
    double ascent = 0.8;
    double descent = 0.2;
};

// Keeps the extents of each face it has looked up. Compose thread only.
class TextBaselines {
  public:
    // `svg` with the y of every <text> whose dominant-baseline is hanging (the baseline moves
    // down by 0.8 ascent), central (by half of ascent − descent) or text-after-edge (up by the
    // descent); font-size, font-family, font-weight and font-style say which face measures it.
    // Other text and tags are copied unchanged.
    std::string place(std::string_view svg);

    // The extents of the face fontconfig picks for the family, weight (100 to 900) and style.
    FontExtents extents(const std::string& family, int weight, bool italic);

  private:
    std::map<std::tuple<std::string, int, bool>, FontExtents> m_known;
};

}  // namespace tessaron::tmpl
