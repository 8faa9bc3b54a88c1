// The window shell: one SDL2 window with an OpenGL ES 3 context over EGL, Dear ImGui on it, and
// the event loop that draws a frame only when input, a worker's wake-up or a frame's own repaint
// request calls for one, and puts it on the screen only when it differs from the last one shown.
// Main thread only.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/window/window_context.hpp"
#include "ui/window/window_error.hpp"
#include "ui/window/window_icon.hpp"

namespace tessaron::app {

// What the window is drawn for: called once per frame, between the GUI kit's frame start and end.
class WindowClient {
  public:
    virtual ~WindowClient() = default;
    virtual void update(WindowContext& context) = 0;
};

// Builds the client once the window exists. Dropped unused when the window cannot open.
using CreateWindowClient = std::move_only_function<std::unique_ptr<WindowClient>(WindowContext&)>;

struct WindowOptions {
    std::string application_id;  // the window class the desktop groups the window by
    PointSize inner_size{1024.0f, 768.0f};
    std::optional<WindowIcon> icon;
};

// Opens the window titled `window_name`, builds the client and runs the loop until the window is
// closed, the client sends close or the process is asked to end (SIGHUP, SIGINT, SIGQUIT,
// SIGTERM); the client is dropped before the window goes. The error says what could not be set up.
[[nodiscard]] std::expected<void, WindowError> run_window(std::string_view window_name,
                                                          const WindowOptions& options,
                                                          CreateWindowClient create_client);

}  // namespace tessaron::app
