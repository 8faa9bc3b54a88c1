/*
 * Composes one frame by getting the parsed template, fitting the stock picture, building the
 * variables and drawing the layers over the background. Each step that can fail returns at once
 * with its error as text, so the first failure is the one reported. The template, backgrounds,
 * assets, received picture, fonts and rasteriser come from the state passed in, which carries them
 * from one request to the next.
 */
#include "worker/compose/compose_frame.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "base/utf8.hpp"
#include "sstv_template/parser/template_parser.hpp"
#include "sstv_template/path_key.hpp"
#include "sstv_template/regular_file.hpp"
#include "sstv_template/renderer/template_frame.hpp"
#include "sstv_template/renderer/variable.hpp"
#include "worker/compose/compose_variables.hpp"
#include "worker/compose/template_file_error.hpp"

namespace tessaron::app {
namespace {

using Failure = std::unexpected<std::string>;

// Far more than any hand-written template needs; a larger file is refused before it is read whole.
constexpr std::size_t TEMPLATE_FILE_LIMIT = std::size_t{1} << 20;

// Reads the file and sorts its failures into too large, unreadable and not UTF-8. Only the
// unreadable case carries the reader's own message; the other two need just the path.
[[nodiscard]] std::expected<std::string, TemplateFileError> read_template_text(
    const std::filesystem::path& path) {
    auto bytes = tmpl::read_regular_file(path, TEMPLATE_FILE_LIMIT);
    if (!bytes) {
        if (bytes.error().too_large) {
            return std::unexpected(
                TemplateFileError{TemplateFileErrorKind::TooLarge, tmpl::display_path(path), {}, {}});
        }
        return std::unexpected(TemplateFileError{TemplateFileErrorKind::Unreadable,
                                                 tmpl::display_path(path),
                                                 std::move(bytes.error().message),
                                                 {}});
    }
    std::string text(bytes->begin(), bytes->end());
    if (!base::is_valid_utf8(text)) {
        return std::unexpected(
            TemplateFileError{TemplateFileErrorKind::NotUtf8, tmpl::display_path(path), {}, {}});
    }
    return text;
}

// The cached template when the key matches, else the file read and parsed afresh; a failed read
// or parse leaves the cache as it was.
[[nodiscard]] std::expected<const tmpl::Template*, TemplateFileError> cached_template(
    std::optional<TemplateCache>& cache, const std::filesystem::path& path, std::uint64_t revision) {
    // The revision alone is not enough, as two templates may share one. Comparing path keys rather
    // than raw paths lets another spelling of the same path match.
    if (cache && cache->revision == revision && tmpl::path_key(cache->path) == tmpl::path_key(path)) {
        return &cache->parsed;
    }
    auto text = read_template_text(path);
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    auto parsed = tmpl::parse_template(*text);
    if (!parsed) {
        return std::unexpected(
            TemplateFileError{TemplateFileErrorKind::Invalid, {}, {}, std::move(parsed.error())});
    }
    // Replaced only after both reading and parsing succeeded, which is what preserves the old
    // entry on failure. The pointer returned refers into the cache, so it must not be used after a
    // later call replaces the entry.
    cache = TemplateCache{path, revision, std::move(*parsed)};
    return &cache->parsed;
}

}  // namespace

ComposeWorkerState::ComposeWorkerState() : fonts(tmpl::FontDatabase::load_system()) {
    rasteriser.prepare();
}

ComposeResult compose_frame(const ComposeRequest& request, ComposeWorkerState& state) {
    // Starts as a failure with both flags false, so an early return has only to fill in the text.
    // The generation is copied from the request and is present on failures too.
    ComposeResult result{Failure(std::string()), request.generation, false, false};
    state.assets.prepare(request.template_revision);
    const auto parsed = cached_template(state.templates, request.template_path, request.template_revision);
    if (!parsed) {
        result.outcome = Failure(to_string(parsed.error()));
        return result;
    }
    const auto background = tmpl::fit_background(state.backgrounds, request.stock_path,
                                                 request.stock_revision, request.transmit_mode);
    if (!background) {
        result.outcome = Failure(background.error());
        return result;
    }
    // A bare file name has an empty parent path; "." makes its folder the current directory.
    const std::filesystem::path template_folder =
        request.template_path.has_parent_path() ? request.template_path.parent_path() : ".";
    tmpl::TemplateAssetSource assets(template_folder, request.assets_folder, state.assets,
                                     request.template_revision);
    const tmpl::TemplateVariables variables = build_compose_variables(request);
    const std::vector<tmpl::Layer>& layers = (*parsed)->layers;
    // Worked out from the layers before drawing, but copied into the result only after the drawing
    // has succeeded.
    const bool uses_timestamp = std::ranges::any_of(
        layers, [&](const tmpl::Layer& layer) { return tmpl::uses_timestamp_variables(layer, variables); });
    const bool uses_radio = std::ranges::any_of(layers, tmpl::uses_radio_variables);

    // The address of the received picture's encoding is handed over so that the encoding can stay
    // in the state for later requests.
    auto frame = tmpl::draw_template_frame(**background, layers,
                                           {variables, assets, request.received_picture, &state.received},
                                           state.fonts, state.rasteriser);
    if (!frame) {
        result.outcome = Failure(tmpl::to_string(frame.error()));
        return result;
    }
    // The frame is moved into a shared, constant picture, so holders of the result can share it
    // without copying pixels.
    result.outcome = std::make_shared<const sstv::RgbPicture>(std::move(*frame));
    result.uses_timestamp = uses_timestamp;
    result.uses_radio = uses_radio;
    return result;
}

}  // namespace tessaron::app
