/*
 * Draws the current tab's picture with its progress line, and the info strip beneath.
 * show_picture_view only reads the App: the tab picks the slot, mode, banner and progress, then
 * show_picture fits and paints the raster and show_info_strip writes the localized texts. When the
 * slot's pixels are not uploaded yet, upload_if_changed uploads them and appends a PreviewUploaded
 * action. The caller has to apply the actions before the next frame, or the slot still counts as
 * not uploaded and is uploaded again.
 */
#include "ui/picture/picture_view.hpp"

#include "app/app.hpp"
#include "app/transmit_controls.hpp"
#include "ui/picture/gl_raster_textures.hpp"
#include "ui/picture/picture_fit.hpp"
#include "ui/widgets/item_probe.hpp"

#include <imgui.h>

#include <algorithm>
#include <cassert>
#include <string>

namespace tessaron::app {
namespace {

constexpr ImU32 AREA_BACKGROUND = IM_COL32(10, 10, 13, 255);
constexpr ImU32 NOT_YET_SHOWN = IM_COL32(23, 23, 26, 255);
constexpr ImU32 PROGRESS_LINE = IM_COL32(148, 196, 252, 255);
constexpr float PROGRESS_LINE_WIDTH = 2.0f;
constexpr float INFO_STRIP_MIN_HEIGHT = 20.0f;

TransmitBannerInputs transmit_banner_inputs(const App& app) {
    const TransmitStatus& status = app.output.transmit_status;
    // Without an output stream nothing has been played, so the position is worked out from 0.
    const std::uint64_t played =
        app.output.output_stream ? app.output.output_stream->state().played.load() : 0;
    // Ready means that transmit_blocker returned no blocker.
    return TransmitBannerInputs{
        .tone_running = tone_running(app),
        .phase = status.phase,
        .position = transmit_position(status, played),
        .ready = !transmit_blocker(transmit_view(app), app.localizer),
    };
}

std::string localized(const App& app, const LocalizedText& text) {
    return app.localizer.text_with_args(text.id, text.arguments);
}

// Any tab but Transmit shows the receive slot, the same choice show_picture_view makes for the
// mode.
const PreviewSlot& shown_slot(const App& app) {
    return app.tab == Tab::Transmit ? app.tx_preview : app.rx_preview;
}

// The slot's texture, brought up to date with its pixels and handed back as uploaded when it was
// not; none when it has none to draw.
std::optional<PreviewTexture> upload_if_changed(const PreviewSlot& slot, Tab tab, RasterTextures& textures,
                                                AppActions& actions) {
    if (slot.uploaded) {
        return slot.texture;
    }
    // A texture the slot already has is refilled; only a slot without one asks for a new texture.
    std::optional<PreviewTexture> texture = slot.texture;
    if (texture) {
        textures.replace(*texture, *slot.image);
    } else {
        texture = textures.create(tab, *slot.image);
    }
    // The slot is const here, so the upload is reported as an action. It carries the image that
    // was uploaded, because the slot may be given other pixels before the action is applied.
    actions.emplace_back(PreviewUploaded{tab, texture, slot.image});
    assert(texture && "the raster was just uploaded to a texture");
    return texture;
}

// The banner at the right edge and the geometry to its left, both centred in the strip's height.
void show_info_strip(const std::string& banner, const std::string& geometry, ImVec2 origin, ImVec2 size) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 banner_size = ImGui::CalcTextSize(banner.c_str());
    const ImVec2 geometry_size = ImGui::CalcTextSize(geometry.c_str());
    // Both texts are placed from the right: in a strip from 0 to 800, a banner 120 wide starts at
    // 680, and with a spacing of 8 a geometry text 200 wide starts at 472.
    const float banner_left = origin.x + size.x - banner_size.x;
    ImGui::SetCursorScreenPos(ImVec2(banner_left, origin.y + (size.y - banner_size.y) * 0.5f));
    ImGui::TextUnformatted(banner.c_str());
    note_item("picture-banner");
    ImGui::SetCursorScreenPos(ImVec2(banner_left - style.ItemSpacing.x - geometry_size.x,
                                     origin.y + (size.y - geometry_size.y) * 0.5f));
    ImGui::TextDisabled("%s", geometry.c_str());
    note_item("picture-geometry");
}

void show_picture(const PreviewSlot& slot, Tab tab, RasterTextures& textures, float progress, ImVec2 size,
                  AppActions& actions) {
    // Reserves the region in the layout even when no picture fits, and gives the item whose
    // rectangle is read back below.
    ImGui::Dummy(size);
    note_item("picture-region");
    const ImVec2 region_min = ImGui::GetItemRectMin();
    const ImVec2 region_max = ImGui::GetItemRectMax();
    ImDrawList& list = *ImGui::GetWindowDrawList();
    list.AddRectFilled(region_min, region_max, AREA_BACKGROUND);
    // This check comes before the upload, so a region without area costs no texture.
    const auto fitted = fit_picture(slot.width, slot.height, size.x, size.y);
    if (!fitted) {
        return;
    }
    const ImVec2 min(region_min.x + fitted->left, region_min.y + fitted->top);
    const ImVec2 max(min.x + fitted->width, min.y + fitted->height);
    // Progress 0.25 of a picture 400 high puts the split 100 below its top. The clamp keeps the
    // split inside the picture.
    const float split = min.y + std::clamp(progress, 0.0f, 1.0f) * (max.y - min.y);
    const bool partial = progress < 1.0f;
    if (partial) {
        list.AddRectFilled(ImVec2(min.x, split), max, NOT_YET_SHOWN);
    }
    const std::optional<PreviewTexture> texture = upload_if_changed(slot, tab, textures, actions);
    if (!texture) {
        return;
    }
    // The raster's colours are already multiplied by their alpha, and straight blending would
    // multiply them again. Draw commands run in order, so the callback has to be queued before the
    // image.
    list.AddCallback(premultiplied_blend, nullptr);
    // The image keeps its full rectangle and is cut off at the split, so progress uncovers rows
    // and does not squeeze them.
    list.PushClipRect(min, ImVec2(max.x, split), true);
    list.AddImage(reinterpret_cast<ImTextureID>(*texture), min, max);
    list.PopClipRect();
    // Without this reset the premultiplied blend would stay on for whatever is drawn later, the
    // strip's texts included.
    list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    if (partial) {
        list.AddLine(ImVec2(min.x, split), ImVec2(max.x, split), PROGRESS_LINE, PROGRESS_LINE_WIDTH);
    }
}

}  // namespace

LocalizedText picture_banner(const App& app) {
    if (app.tab == Tab::Transmit) {
        return transmit_banner(transmit_banner_inputs(app));
    }
    return receive_banner(app.audio_state.hold, app.audio_state.snapshot.state);
}

float picture_progress(const App& app) {
    if (app.tab == Tab::Transmit) {
        return transmit_progress(transmit_banner_inputs(app));
    }
    return app.audio_state.snapshot.progress;
}

void show_picture_view(const App& app, RasterTextures& textures, float zoom, AppActions& actions) {
    const PreviewSlot& slot = shown_slot(app);
    const sstv::SstvMode mode = app.tab == Tab::Transmit ? app.settings.tx_mode : app.settings.rx_mode;
    const std::string banner = localized(app, picture_banner(app));
    const std::string geometry =
        localized(app, geometry_text(sstv::mode_spec(mode).name, slot.width, slot.height));

    const ImVec2 available = ImGui::GetContentRegionAvail();
    const float strip_height = std::max(INFO_STRIP_MIN_HEIGHT * zoom, ImGui::GetFrameHeight());
    // In a window lower than the strip the difference is negative; 0 makes fit_picture return
    // none.
    const float picture_height = std::max(available.y - strip_height - ImGui::GetStyle().ItemSpacing.y, 0.0f);
    // Read before show_picture moves the cursor, since the strip is placed from here against the
    // bottom of the available height.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    show_picture(slot, app.tab, textures, picture_progress(app), ImVec2(available.x, picture_height),
                 actions);
    show_info_strip(banner, geometry, ImVec2(origin.x, origin.y + available.y - strip_height),
                    ImVec2(available.x, strip_height));
}

}  // namespace tessaron::app
