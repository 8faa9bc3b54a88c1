#include "ui/window/ui_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "log.hpp"

namespace tessaron::app {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

struct ConfigDeleter {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};

bool has_family(FcPattern* match, std::string_view family) {
    FcChar8* name = nullptr;
    for (int index = 0; FcPatternGetString(match, FC_FAMILY, index, &name) == FcResultMatch; ++index) {
        if (std::string_view(reinterpret_cast<const char*>(name)) == family) {
            return true;
        }
    }
    return false;
}

std::optional<std::vector<std::uint8_t>> read_font_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad() || bytes.empty()) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<UiFont> find_face(FcConfig* config, std::string_view family) {
    const std::string name(family);
    Pattern query(FcPatternCreate());
    FcPatternAddString(query.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(query.get(), FC_WEIGHT, FcWeightFromOpenType(400));
    FcPatternAddInteger(query.get(), FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddInteger(query.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, query.get(), FcMatchPattern);
    FcDefaultSubstitute(query.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(config, query.get(), &result));
    if (!match || !has_family(match.get(), family)) {
        return std::nullopt;
    }
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
        return std::nullopt;
    }
    int index = 0;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    auto bytes = read_font_file(reinterpret_cast<const char*>(file));
    if (!bytes) {
        return std::nullopt;
    }
    // The upper bits of the index name an instance of a variable font; the face is the lower part.
    return UiFont{name, std::move(*bytes), static_cast<std::uint32_t>(index) & 0xffffu};
}

}  // namespace

std::vector<UiFont> find_ui_font_faces(std::span<const std::string_view> families) {
    std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
    std::vector<UiFont> faces;
    if (!config) {
        return faces;
    }
    for (std::string_view family : families) {
        if (auto face = find_face(config.get(), family)) {
            faces.push_back(std::move(*face));
        }
    }
    return faces;
}

std::vector<UiFont> load_ui_fonts() {
    auto faces = find_ui_font_faces(PREFERRED_UI_FAMILIES);
    if (faces.empty()) {
        write_log("no system UI font matched; using the bundled fonts");
    }
    return faces;
}

}  // namespace tessaron::app
