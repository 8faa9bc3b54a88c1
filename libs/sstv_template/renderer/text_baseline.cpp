/*
 * Rewrites the y of anchored text in an SVG string by measuring the font that fontconfig picks.
 * TextBaselines::place scans for text start tags, reads their attributes as views into the input,
 * and asks extents for the face's ascent and descent in em. That look-up goes through fontconfig
 * to a file and through FreeType to its metrics, and the outcome is kept in a map for later tags.
 * Whatever is not moved is copied byte for byte.
 */
#include "sstv_template/renderer/text_baseline.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fmt/format.h>

#include <charconv>
#include <memory>
#include <optional>
#include <vector>

#include "base/saturating.hpp"

namespace tessaron::tmpl {
namespace {

// Both views point into the scanned SVG text, with entities still escaped, and are valid only as
// long as that text.
struct Attribute {
    std::string_view name;
    std::string_view value;
};

// The attributes of a start tag's text between the element name and ">", or none when the text
// does not read as name="value" pairs.
std::optional<std::vector<Attribute>> parse_attributes(std::string_view text) {
    std::vector<Attribute> attributes;
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
        if (at == text.size() || text.substr(at) == "/") {
            return attributes;
        }
        // The name runs up to the next `="` and the value to the quote after it. For `x="5" y="1"`
        // the first round finds 1 and 4, stores x and 5, and goes on at index 5. A value without a
        // closing quote makes the whole tag unreadable.
        const std::size_t equals = text.find("=\"", at);
        const std::size_t close = equals == std::string_view::npos ? equals : text.find('"', equals + 2);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        attributes.push_back({text.substr(at, equals - at), text.substr(equals + 2, close - equals - 2)});
        at = close + 1;
    }
}

// The whole text must be a number: "20px", "1e" and an empty value all give none, since characters
// are left over or nothing is read.
std::optional<double> number(std::string_view text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A single pass, so a replaced character is never read again: "&amp;lt;" becomes "&lt;" and not
// "<". Other entities, numeric ones included, are copied as they stand.
std::string unescaped(std::string_view text) {
    static constexpr std::pair<std::string_view, char> ENTITIES[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : ENTITIES) {
            if (text.substr(at, entity.size()) == entity) {
                out += character;
                at += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += text[at++];
        }
    }
    return out;
}

// Asks fontconfig for the nearest face, opens its file with FreeType and scales the metrics to one
// em. Fontconfig may answer with another family when the one asked for is missing. None means that
// no file was found or that it could not be measured.
std::optional<FontExtents> face_extents(const std::string& family, int weight, bool italic) {
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                          &FcPatternDestroy);
    if (pattern == nullptr) {
        return std::nullopt;
    }
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Fontconfig has its own weight scale, on which the OpenType weight 400 is 80, so the number
    // must be converted.
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Fontconfig expects both substitutions on a pattern before it is matched; they apply the
    // configured aliases and fill in what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
        FcFontMatch(nullptr, pattern.get(), &result), &FcPatternDestroy);
    // The file name belongs to `match`, which must therefore live until FT_New_Face has opened it.
    FcChar8* file = nullptr;
    int index = 0;
    if (match == nullptr || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
        return std::nullopt;
    }
    // The index selects a face within a collection file; it stays 0 when the pattern has none.
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return std::nullopt;
    }
    const std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> library_owner(library,
                                                                                     &FT_Done_FreeType);
    FT_Face face = nullptr;
    if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0) {
        return std::nullopt;
    }
    // Declared after the library's owner so that it is destroyed first. FT_Done_FreeType also
    // frees the faces still open, and the reverse order would free this one twice.
    const std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> face_owner(face, &FT_Done_Face);
    // Fonts that hold only bitmaps can report no units per em, and the division below needs a
    // non-zero value.
    if (face->units_per_EM == 0) {
        return std::nullopt;
    }
    const double em = face->units_per_EM;
    // FreeType gives the descender as a negative number below the baseline, hence the sign change:
    // −483 of 2048 units becomes about 0.236.
    return FontExtents{face->ascender / em, -face->descender / em};
}

}  // namespace

FontExtents TextBaselines::extents(const std::string& family, int weight, bool italic) {
    const auto key = std::make_tuple(family, weight, italic);
    if (const auto known = m_known.find(key); known != m_known.end()) {
        return known->second;
    }
    // A face that cannot be measured gets the default 0.8 and 0.2. That answer is kept too, so the
    // look-up is not tried again during this object's life.
    const FontExtents found = face_extents(family, weight, italic).value_or(FontExtents{});
    m_known.emplace(key, found);
    return found;
}

std::string TextBaselines::place(std::string_view svg) {
    // The trailing space keeps `<textPath` and a bare `<text>` from matching.
    static constexpr std::string_view OPENING = "<text ";
    std::string out;
    out.reserve(svg.size());
    std::size_t position = 0;
    while (true) {
        const std::size_t start = svg.find(OPENING, position);
        const std::size_t end = start == std::string_view::npos ? start : svg.find('>', start);
        if (end == std::string_view::npos) {
            out += svg.substr(position);
            return out;
        }
        out += svg.substr(position, start - position);
        // The position stays on the ">" itself, so the next round copies it along with the text
        // that follows.
        position = end;
        const std::string_view inside = svg.substr(start + OPENING.size(), end - start - OPENING.size());
        const auto attributes = parse_attributes(inside);
        std::optional<double> y;
        std::optional<double> size;
        std::string_view baseline;
        std::string family;
        int weight = 400;
        bool italic = false;
        // When the attributes did not parse, this loop has nothing to visit, y stays empty and the
        // tag is copied unchanged below. A repeated attribute counts with its last value.
        for (const Attribute& attribute : attributes.value_or(std::vector<Attribute>{})) {
            if (attribute.name == "y") {
                y = number(attribute.value);
            } else if (attribute.name == "font-size") {
                size = number(attribute.value);
            } else if (attribute.name == "dominant-baseline") {
                baseline = attribute.value;
            } else if (attribute.name == "font-family") {
                family = unescaped(attribute.value);
            } else if (attribute.name == "font-weight") {
                weight = base::saturating_truncate<int>(number(attribute.value).value_or(400));
            } else if (attribute.name == "font-style") {
                italic = attribute.value == "italic";
            }
        }
        if (!y || !size ||
            (baseline != "hanging" && baseline != "central" && baseline != "text-after-edge")) {
            out += svg.substr(start, end - start);
            continue;
        }
        const FontExtents font = extents(family, weight, italic);
        // For DejaVu Sans at y 100 and size 20, hanging gives 100 + 0.8 × 0.928 × 20 ≈ 114.85,
        // central about 106.92 and text-after-edge about 95.28. SVG's y grows downwards, so a
        // positive shift lowers the text.
        const double shift = baseline == "hanging"   ? 0.8 * font.ascent
                             : baseline == "central" ? 0.5 * (font.ascent - font.descent)
                                                     : -font.descent;
        out += "<text";
        // A y was found, so the attributes hold a value here. They are written back in order with
        // their escaping intact. The dominant-baseline stays in the tag, so a second pass over the
        // result would move the text again.
        for (const Attribute& attribute : *attributes) {
            // The conditional yields a view, for y into a temporary string that lives only to the
            // end of this statement; storing the view first would leave it dangling.
            out +=
                fmt::format(" {}=\"{}\"", attribute.name,
                            attribute.name == "y" ? fmt::format("{}", *y + shift * *size) : attribute.value);
        }
        // parse_attributes drops the slash of a self-closing tag, so it is put back here.
        if (inside.ends_with('/')) {
            out += '/';
        }
    }
}

}  // namespace tessaron::tmpl
