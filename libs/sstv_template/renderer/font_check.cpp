/*
 * Gathers the family names of the installed fonts and refuses a template that names any other.
 * Names are folded by ascii_folded both when stored and when looked up, so a lookup is a plain set
 * membership test. check_template_fonts walks the layers recursively and stops at the first
 * missing family.
 */
#include "sstv_template/renderer/font_check.hpp"

#include <variant>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace tessaron::tmpl {
namespace {

// Independent of the locale. The bytes of a multibyte UTF-8 character lie outside A to Z and pass
// unchanged, so "Ärger SANS" becomes "Ärger sans".
std::string ascii_folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

}  // namespace

FontDatabase FontDatabase::load_system() {
    FontDatabase database;
    // The configuration the rasteriser and the baseline lookups use as well: loading it here, at
    // the thread's start, keeps its cost out of the first composition, and a second copy of every
    // font's entry out of memory. The reference is dropped again with the unique_ptr.
    const std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcConfigReference(nullptr),
                                                                       &FcConfigDestroy);
    // A pattern without properties matches every font; the object set below limits what is
    // returned for each to its family names.
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                          &FcPatternDestroy);
    // The argument list is variadic and ends at a null pointer, so the terminator is cast to have
    // pointer type.
    const std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr)), &FcObjectSetDestroy);
    // On failure the database stays empty, so has_family is false for every name and any template
    // with a text layer is refused.
    if (config == nullptr || pattern == nullptr || objects == nullptr) {
        return database;
    }
    const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(config.get(), pattern.get(), objects.get()), &FcFontSetDestroy);
    if (fonts == nullptr) {
        return database;
    }
    for (int face = 0; face < fonts->nfont; ++face) {
        FcChar8* family = nullptr;
        // A face can carry several family names, numbered from 0; the first index past the last
        // one gives another result and ends the loop. The string belongs to the pattern, so the
        // set keeps a folded copy.
        for (int n = 0; FcPatternGetString(fonts->fonts[face], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
            database.m_folded_families.insert(ascii_folded(reinterpret_cast<const char*>(family)));
        }
    }
    return database;
}

FontDatabase FontDatabase::from_families(std::span<const std::string> families) {
    FontDatabase database;
    for (const std::string& family : families) {
        database.m_folded_families.insert(ascii_folded(family));
    }
    return database;
}

bool FontDatabase::has_family(std::string_view family) const {
    return m_folded_families.contains(ascii_folded(family));
}

std::expected<void, TemplateError> check_template_fonts(std::span<const Layer> layers,
                                                        const FontDatabase& database) {
    for (const Layer& layer : layers) {
        if (const auto* text = std::get_if<TextLayer>(&layer.kind)) {
            if (!database.has_family(text->font.family)) {
                return std::unexpected(TemplateError::font_unavailable(text->font.family));
            }
        } else if (const auto* group = std::get_if<GroupLayer>(&layer.kind)) {
            // A failure inside a group is passed up unchanged through every level, and later
            // siblings are not looked at.
            if (auto checked = check_template_fonts(group->layers, database); !checked) {
                return checked;
            }
        }
    }
    return {};
}

}  // namespace tessaron::tmpl
