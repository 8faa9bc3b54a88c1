#include "ui/window/ui_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "process/log.hpp"
#include "sstv_template/regular_file.hpp"

namespace tessaron::app {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

struct CharSetDeleter {
    void operator()(FcCharSet* characters) const { FcCharSetDestroy(characters); }
};

struct ConfigDeleter {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;

// The process's configuration, which the compose thread's rasteriser uses too: one loaded set of
// font caches, only ever read after the first call loads it. At start-up that call comes from
// the UI thread before the compose thread exists. A configuration loaded afresh on each call
// would rebuild and free the caches on the UI thread while the compose thread reads them.
Config current_config() {
    return Config(FcConfigReference(nullptr));
}

bool has_family(FcPattern* match, std::string_view family) {
    FcChar8* name = nullptr;
    for (int index = 0; FcPatternGetString(match, FC_FAMILY, index, &name) == FcResultMatch; ++index) {
        if (std::string_view(reinterpret_cast<const char*>(name)) == family) {
            return true;
        }
    }
    return false;
}

// A query for the regular, upright, normal-width face of `family`, completed by the system's rules.
Pattern regular_query(FcConfig* config, const std::string& family, FcCharSet* characters = nullptr) {
    Pattern query(FcPatternCreate());
    FcPatternAddString(query.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(query.get(), FC_WEIGHT, FcWeightFromOpenType(400));
    FcPatternAddInteger(query.get(), FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddInteger(query.get(), FC_SLANT, FC_SLANT_ROMAN);
    if (characters != nullptr) {
        FcPatternAddCharSet(query.get(), FC_CHARSET, characters);
        FcPatternAddBool(query.get(), FC_SCALABLE, FcTrue);
    }
    FcConfigSubstitute(config, query.get(), FcMatchPattern);
    FcDefaultSubstitute(query.get());
    return query;
}

// Whether the face speaks Japanese, Chinese or Korean, as its language coverage says.
bool is_east_asian(FcPattern* match) {
    FcLangSet* languages = nullptr;
    if (FcPatternGetLangSet(match, FC_LANG, 0, &languages) != FcResultMatch) {
        return false;
    }
    return std::ranges::any_of(
        std::initializer_list<const char*>{"ja", "zh-cn", "ko"}, [&](const char* language) {
            return FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language)) == FcLangEqual;
        });
}

// The face a match names, under `family`, with its file read.
std::optional<UiFont> load_face(FcPattern* match, std::string family) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
        return std::nullopt;
    }
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    auto bytes = read_ui_font_file(reinterpret_cast<const char*>(file));
    if (!bytes) {
        return std::nullopt;
    }
    // The upper bits of the index name an instance of a variable font; the face is the lower part.
    return UiFont{std::move(family), std::move(*bytes), static_cast<std::uint32_t>(index) & 0xffffu,
                  is_east_asian(match)};
}

std::optional<UiFont> find_face(FcConfig* config, std::string_view family) {
    const std::string name(family);
    Pattern query = regular_query(config, name);
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(config, query.get(), &result));
    if (!match || !has_family(match.get(), family)) {
        return std::nullopt;
    }
    return load_face(match.get(), name);
}

// A face as fontconfig names it: its family and its index in the file.
using FaceName = std::pair<std::string, std::uint32_t>;

// The outline face fontconfig prefers for `character` among those that have it, unless it is one
// of `skipped`.
std::optional<UiFont> find_face_with(FcConfig* config, char32_t character,
                                     const std::vector<FaceName>& skipped) {
    std::unique_ptr<FcCharSet, CharSetDeleter> wanted(FcCharSetCreate());
    FcCharSetAddChar(wanted.get(), character);
    Pattern query = regular_query(config, "sans-serif", wanted.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(config, query.get(), &result));
    FcCharSet* covered = nullptr;
    FcBool outline = FcFalse;
    FcChar8* family = nullptr;
    // The charset weighs most in matching, yet a match is always given: it must really cover it.
    if (!match || FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &covered) != FcResultMatch ||
        !FcCharSetHasChar(covered, character) ||
        FcPatternGetBool(match.get(), FC_OUTLINE, 0, &outline) != FcResultMatch || !outline ||
        FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch) {
        return std::nullopt;
    }
    std::string name(reinterpret_cast<const char*>(family));
    int index = 0;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    if (std::ranges::find(skipped, FaceName{name, static_cast<std::uint32_t>(index) & 0xffffu}) !=
        skipped.end()) {
        return std::nullopt;
    }
    return load_face(match.get(), std::move(name));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_ui_font_file(const std::filesystem::path& path) {
    auto bytes = tmpl::read_regular_file(path);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    return std::move(*bytes);
}

std::vector<UiFont> find_ui_font_faces(std::span<const std::string_view> families) {
    Config config = current_config();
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

std::vector<UiFont> find_faces_covering(std::span<const char32_t> characters, const FaceList& known) {
    std::vector<UiFont> found;
    if (characters.empty()) {
        return found;
    }
    Config config = current_config();
    if (!config) {
        return found;
    }
    std::vector<FaceName> skipped;
    for (const UiFont& face : known) {
        skipped.emplace_back(face.family, face.index);
    }
    for (const char32_t character : characters) {
        if (auto face = find_face_with(config.get(), character, skipped)) {
            skipped.emplace_back(face->family, face->index);
            found.push_back(std::move(*face));
        }
    }
    return found;
}

}  // namespace tessaron::app
