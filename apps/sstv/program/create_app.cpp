/*
 * Builds the App and wraps it in the WindowClient that the window drives. Each update passes the
 * App to update_frame, together with a callback that draws the main view with the client's
 * textures.
 */
#include "program/create_app.hpp"

#include <utility>

#include "program/frame_update.hpp"
#include "ui/picture/gl_raster_textures.hpp"
#include "ui/view/main_view.hpp"
#include "ui/window/ui_fonts.hpp"

namespace tessaron::app {
namespace {

class AppClient final : public WindowClient {
  public:
    AppClient(std::unique_ptr<App> app, WindowContext& window) : m_app(std::move(app)), m_textures(window) {}
    void update(WindowContext& context) override {
        update_frame(*m_app, context,
                     [this](const App& app, const std::vector<Menu>& menus, WindowContext& window) {
                         return show_main_view(app, menus, window, m_textures);
                     });
    }

  private:
    std::unique_ptr<App> m_app;
    GlRasterTextures m_textures;  // after the App, so the textures go first, while GL is current
};

}  // namespace

std::unique_ptr<WindowClient> create_app(WindowContext& context, AppPaths paths, AppServices services,
                                         InstanceLock lock) {
    context.install_fonts(load_ui_fonts());
    std::unique_ptr<App> app = App::create(context, std::move(paths), std::move(services));
    // The zoom factor comes from the App's settings, so it can be set only once the App exists.
    context.set_zoom_factor(app->settings.ui_scale);
    app->window_title = app->localizer.text("app-title");
    // From here the App owns the lock, which is held until the App goes.
    app->instance_lock = std::move(lock);
    return std::make_unique<AppClient>(std::move(app), context);
}

}  // namespace tessaron::app
