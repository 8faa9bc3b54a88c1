// The window's client: the App, built once the window exists with the system UI fonts, the saved
// zoom factor and the title text recorded, then updated every frame with the main view.
#pragma once

#include <memory>

#include "app/app.hpp"
#include "process/instance_lock.hpp"
#include "ui/window/window_shell.hpp"

namespace tessaron::app {

// Installs the UI fonts in `context`, builds the App over it and completes it with the lock,
// which the App then holds until it is dropped. Never fails. UI thread.
std::unique_ptr<WindowClient> create_app(WindowContext& context, AppPaths paths, AppServices services,
                                         InstanceLock lock);

}  // namespace tessaron::app
