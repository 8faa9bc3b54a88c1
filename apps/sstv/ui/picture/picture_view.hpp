// The central area of the window: the current tab's picture, fitted and uncovered down to the
// progress line, over an info strip with the state banner and the picture's geometry. The
// picture's texture is uploaded only when its pixels changed and only for the shown tab.
#pragma once

#include "ui/picture/picture_banner.hpp"
#include "ui/picture/raster_textures.hpp"
#include "view_model/app_action.hpp"

namespace tessaron::app {

class App;

// The banner of the current tab.
LocalizedText picture_banner(const App& app);

// The progress fraction of the current tab, 0 to 1.
float picture_progress(const App& app);

// Draws the view into the rest of the current window at `zoom`; may upload the shown slot's
// texture through `textures` and hand back PreviewUploaded. UI thread, inside a frame.
void show_picture_view(const App& app, RasterTextures& textures, float zoom, AppActions& actions);

}  // namespace tessaron::app
