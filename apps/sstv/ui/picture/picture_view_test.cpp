/*
 * Runs show_picture_view in headless ImGui frames and checks when textures are created or replaced
 * and what ends up in the draw data. The fixture's draw collects the actions of a frame and
 * applies them once the window has ended, which marks the slot as uploaded for the next frame.
 * CountingTextures takes the place of the GPU textures and counts the calls, and drawn_picture
 * searches the finished frame for the slot's texture.
 */
#include "ui/picture/picture_view.hpp"

#include "app/apply_action.hpp"
#include "app/testing/app_harness.hpp"
#include "ui/picture/gl_raster_textures.hpp"
#include "ui/testing/counting_textures.hpp"
#include "ui/testing/headless_ui.hpp"
#include "view_model/test_pattern.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace tessaron::app {
namespace {

// What the last frame drew with `texture`, and whether the premultiplied blend came first.
struct DrawnPicture {
    bool drawn = false;
    bool blended = false;
    float clip_height = 0.0f;  // how much of the picture shows
};

DrawnPicture drawn_picture(PreviewTexture texture) {
    DrawnPicture found;
    // Set by the callback and kept from there on, so an image met before the callback counts as
    // not blended.
    bool blend_pending = false;
    const ImDrawData& data = *ImGui::GetDrawData();
    for (int list = 0; list < data.CmdListsCount; ++list) {
        for (const ImDrawCmd& command : data.CmdLists[list]->CmdBuffer) {
            if (command.UserCallback == premultiplied_blend) {
                blend_pending = true;
            } else if (command.UserCallback == nullptr && command.ElemCount > 0 &&
                       command.TextureId == reinterpret_cast<ImTextureID>(texture)) {
                found.drawn = true;
                found.blended = blend_pending;
                // ClipRect holds left, top, right and bottom in x, y, z and w, so this is its
                // height.
                found.clip_height = command.ClipRect.w - command.ClipRect.y;
            }
        }
    }
    return found;
}

struct PictureViewTest : ::testing::Test {
    void SetUp() override { app = harness.start(); }

    void draw(ImVec2 size = ImVec2(800.0f, 500.0f)) {
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(size);
            ImGui::Begin("picture", nullptr, ImGuiWindowFlags_NoDecoration);
            AppActions actions;
            show_picture_view(*app, textures, 1.0f, actions);
            ImGui::End();
            apply_actions(*app, actions);
        });
    }

    // Members are destroyed in reverse order, so the App goes before the harness that started it.
    testing::AppHarness harness;
    std::unique_ptr<App> app;
    testing::HeadlessUi ui;
    testing::CountingTextures textures;
};

TEST_F(PictureViewTest, TheTextureIsUploadedOncePerRasterChangeAndOnlyForTheShownTab) {
    app->tab = Tab::Receive;
    app->audio_state.snapshot.progress = 1.0f;
    // The first frame creates the texture; the next two find the slot uploaded and reuse it.
    draw();
    draw();
    draw();
    EXPECT_EQ(textures.created, 1);
    EXPECT_EQ(textures.last_tab, Tab::Receive);
    EXPECT_EQ(textures.replaced, 0);
    EXPECT_TRUE(app->rx_preview.uploaded);
    EXPECT_FALSE(app->tx_preview.uploaded);
    const DrawnPicture picture = drawn_picture(*app->rx_preview.texture);
    EXPECT_TRUE(picture.drawn);
    EXPECT_TRUE(picture.blended);
    EXPECT_GT(picture.clip_height, 0.0f);

    // The new pixels need an upload, but the slot keeps its texture: the next frame replaces the
    // image and the one after does nothing.
    fill_raster_from_rgb(app->rx_preview, test_pattern(sstv::SstvMode::Robot36));
    draw();
    draw();
    EXPECT_EQ(textures.created, 1);
    EXPECT_EQ(textures.replaced, 1);

    // The transmit slot has not been shown before, so it needs a texture of its own, the second
    // one created.
    app->tab = Tab::Transmit;
    draw();
    draw();
    EXPECT_EQ(textures.created, 2);
    EXPECT_EQ(textures.last_tab, Tab::Transmit);
    EXPECT_TRUE(app->tx_preview.uploaded);
}

TEST_F(PictureViewTest, AnUploadOfASlotReplacedInTheSameFrameLeavesTheNewSlotWaiting) {
    app->tab = Tab::Transmit;
    // Kept from before the mode change, so the upload reported below names pixels the slot no
    // longer holds.
    const auto drawn_pixels = app->tx_preview.image;
    // Picked to differ from the current mode, so that SetTxMode is a real change.
    const sstv::SstvMode other =
        app->settings.tx_mode == sstv::SstvMode::Robot36 ? sstv::SstvMode::Martin1 : sstv::SstvMode::Robot36;
    // As the side panel's mode choice and the picture view hand them back in one frame.
    apply_actions(*app, {SetTxMode{other}, PreviewUploaded{Tab::Transmit, PreviewTexture{7}, drawn_pixels}});
    // If the late report were accepted, the view would go on drawing texture 7 and the new pixels
    // would not be uploaded.
    EXPECT_FALSE(app->tx_preview.uploaded);
    EXPECT_FALSE(app->tx_preview.texture);
    draw();
    EXPECT_EQ(textures.created, 1);
    EXPECT_TRUE(app->tx_preview.uploaded);
}

TEST_F(PictureViewTest, AnAreaWithoutRoomUploadsNothing) {
    // The strip takes at least 20 points, more than this window has, so the picture height is 0
    // and show_picture returns before uploading.
    draw(ImVec2(4.0f, 4.0f));
    draw(ImVec2(4.0f, 4.0f));
    EXPECT_EQ(textures.created, 0);
    EXPECT_FALSE(app->rx_preview.uploaded);
}

TEST_F(PictureViewTest, NoProgressHidesThePictureBehindTheLine) {
    app->tab = Tab::Receive;
    app->audio_state.snapshot.state = rx::ReceiveState::receiving(0, 256);
    app->audio_state.snapshot.progress = 0.0f;
    // Applying this frame's actions gives the slot the texture that is dereferenced below.
    draw();
    draw();
    EXPECT_EQ(picture_banner(*app).id, "state-receiving");
    EXPECT_LE(drawn_picture(*app->rx_preview.texture).clip_height, 0.0f);  // clipped away entirely
}

TEST_F(PictureViewTest, ATextureThatCouldNotBeMadeSkipsThePictureForTheFrame) {
    textures.fail = true;
    EXPECT_DEBUG_DEATH(draw(), "the raster was just uploaded to a texture");
    // Release builds go on: nothing drawn, and the upload is tried again next frame.
    EXPECT_FALSE(app->rx_preview.uploaded);
    draw();
    EXPECT_EQ(textures.created, 2);
}

}  // namespace
}  // namespace tessaron::app
