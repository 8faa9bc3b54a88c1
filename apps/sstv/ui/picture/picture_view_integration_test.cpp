#include "ui/picture/gl_raster_textures.hpp"
#include "ui/picture/picture_view.hpp"

#include "app/apply_action.hpp"
#include "app/testing/app_harness.hpp"
#include "base/testing/eventually.hpp"
#include "testing/scratch_folder.hpp"
#include "ui/testing/in_process_window.hpp"
#include "ui/testing/xvfb_server.hpp"
#include "ui/window/window_shell.hpp"
#include "values/window_name.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tessaron::app {
namespace {

// Draws the picture view over the whole window with the window's own textures.
class PictureClient final : public WindowClient {
  public:
    PictureClient(App& app, WindowContext& window) : m_app(app), m_textures(window) {}

    void update(WindowContext& context) override {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##picture", nullptr, ImGuiWindowFlags_NoDecoration);
        AppActions actions;
        show_picture_view(m_app, m_textures, context.zoom_factor(), actions);
        ImGui::End();
        apply_actions(m_app, actions);
        frames.fetch_add(1);
        if (close_wanted.load()) {
            context.send_close();
        }
    }

    std::atomic<int> frames{0};
    std::atomic<bool> close_wanted{false};

  private:
    App& m_app;
    GlRasterTextures m_textures;
};

// The 8-bit red, green and blue of ImageMagick's "txt:" form, whose header names the largest
// value of its "(r,g,b)" entries; -1s when it cannot be read.
std::array<int, 3> read_rgb(const std::string& pixel) {
    std::array<int, 3> rgb{-1, -1, -1};
    int width = 0;
    int height = 0;
    int largest = 0;
    const std::size_t open = pixel.find(": (");
    if (std::sscanf(pixel.c_str(), "# ImageMagick pixel enumeration: %d,%d,%d", &width, &height, &largest) !=
            3 ||
        largest <= 0 || open == std::string::npos) {
        return rgb;
    }
    std::array<int, 3> raw{};
    if (std::sscanf(pixel.c_str() + open, ": (%d,%d,%d", &raw[0], &raw[1], &raw[2]) == 3) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            rgb[channel] = (raw[channel] * 255 + largest / 2) / largest;
        }
    }
    return rgb;
}

TEST(PictureViewIntegration, ThePremultipliedRasterIsBlendedAsPremultiplied) {
    testing::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.running());
    testing::InProcessWindowEnvironment environment{xvfb};

    testing::AppHarness harness;
    std::unique_ptr<App> app;
    // Two pixels side by side: opaque green, and red at half coverage.
    const std::array<std::uint8_t, 8> rgba{0, 255, 0, 255, 255, 0, 0, 128};
    const std::uint32_t half_red = premultiplied_color({255, 0, 0, 128});

    std::array<int, 3> green{};
    std::array<int, 3> red{};
    std::jthread prober;
    PictureClient* client = nullptr;
    const WindowOptions options{"tessaron-sstv", {1024.0f, 768.0f}, std::nullopt};
#if defined(__SANITIZE_ADDRESS__)
    // The software GL driver keeps what it made for the textures behind globals of a module it
    // unloads before exit, which LeakSanitizer then reports as unreachable.
    __lsan::ScopedDisabler driver_allocations_are_not_ours;
#endif
    const auto result = run_window(window_name(), options, [&](WindowContext& context) {
        // As in the program, the App and its workers start once the window has named itself in the
        // environment, which no thread may read while it changes.
        app = harness.start();
        app->tab = Tab::Receive;
        app->audio_state.snapshot.progress = 1.0f;
        fill_raster_from_rgba(app->rx_preview, 2, 1, rgba);
        auto made = std::make_unique<PictureClient>(*app, context);
        client = made.get();
        prober = std::jthread([&, wake_up = context.wake_up()] {
            const std::string window = testing::find_window("^Tessaron");
            base::testing::eventually([&] { return client->frames.load() >= 3; });
            // The picture fills the width: the left half of the area is the green pixel, the right
            // half the red one, both around the area's middle row.
            base::testing::eventually([&] {
                green = read_rgb(testing::window_pixel(window, 256, 372));
                return green[1] > 200;
            });
            red = read_rgb(testing::window_pixel(window, 768, 372));
            client->close_wanted.store(true);
            wake_up.request();
        });
        return made;
    });
    prober = {};
    ASSERT_TRUE(result.has_value()) << to_string(result.error());
    EXPECT_EQ(green, (std::array<int, 3>{0, 255, 0}));
    // One times the premultiplied colour plus the backdrop (10, 10, 13) times one minus alpha;
    // straight blending would halve the red a second time.
    const float uncovered = 1.0f - 128.0f / 255.0f;
    EXPECT_NEAR(red[0], static_cast<float>(half_red & 0xFFu) + 10.0f * uncovered, 2.0f);
    EXPECT_NEAR(red[1], 10.0f * uncovered, 2.0f);
    EXPECT_NEAR(red[2], 13.0f * uncovered, 2.0f);
}

}  // namespace
}  // namespace tessaron::app
