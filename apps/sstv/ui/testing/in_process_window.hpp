// Test helper: the environment a window opened inside the test process needs, restored when it
// goes: the private X server's display, no Wayland, SDL's X11 driver and a session bus that is not
// there.
#pragma once

#include <optional>

#include "testing/scratch_folder.hpp"
#include "ui/testing/xvfb_server.hpp"

namespace tessaron::app::testing {

struct InProcessWindowEnvironment {
    explicit InProcessWindowEnvironment(const XvfbServer& xvfb) : display{"DISPLAY", xvfb.display()} {}

    ScopedVariable display;
    ScopedVariable wayland{"WAYLAND_DISPLAY", std::nullopt};
    ScopedVariable driver{"SDL_VIDEODRIVER", "x11"};
    // Without a session bus the bus library forks to start one for the X display, and under the
    // address sanitizer the child of a threaded test process can wait forever on a lock another
    // thread held at the fork.
    ScopedVariable session_bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessaron-test-bus"};
};

}  // namespace tessaron::app::testing
