// One composition on the compose thread: the request's template drawn over its stock picture,
// fitted to the transmit mode. What the thread keeps between requests lives in ComposeWorkerState,
// so that a repeated composition only redoes what changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "sstv_template/parser/layer.hpp"
#include "sstv_template/picture/background_fit.hpp"
#include "sstv_template/renderer/asset_cache.hpp"
#include "sstv_template/renderer/font_check.hpp"
#include "sstv_template/renderer/render_context.hpp"
#include "sstv_template/renderer/svg_rasteriser.hpp"
#include "worker/compose/compose_request.hpp"
#include "worker/compose/compose_result.hpp"

namespace tessaron::app {

// The parsed template of one (path, revision): a matching key is used even when the file has
// changed on disk since.
struct TemplateCache {
    std::filesystem::path path;
    std::uint64_t revision = 0;
    tmpl::Template parsed;
};

// Created when the compose thread starts and seen by no other thread.
struct ComposeWorkerState {
    // Loads the system's fonts and prepares the rasteriser: the slow part of the thread's start.
    ComposeWorkerState();

    tmpl::FontDatabase fonts;  // the system's fonts as they were when the thread started
    std::optional<TemplateCache> templates;
    tmpl::BackgroundCache backgrounds;
    tmpl::AssetCache assets;
    std::optional<tmpl::EncodedReceivedPicture> received;  // encoded once per received picture
    tmpl::SvgRasteriser rasteriser;
};

// The frame for `request`, or the display text of the first failure with both flags false. A
// failure never leaves the state unusable; each cache keeps what it held. Compose thread.
ComposeResult compose_frame(const ComposeRequest& request, ComposeWorkerState& state);

}  // namespace tessaron::app
