// WindowError: what kept the window shell from setting up the window, with the video system's own
// words where it gave some; one display text per kind.
#pragma once

#include <cstdint>
#include <string>

#include "process/process_signals.hpp"

namespace tessaron::app {

enum class WindowErrorKind : std::uint8_t {
    NoDisplay = 0,    // neither DISPLAY nor WAYLAND_DISPLAY is set
    VideoSystem = 1,  // SDL's video system did not start
    Window = 2,       // the window did not open
    GlContext = 3,    // no OpenGL ES 3 context
    WakeUpEvent = 4,  // no event type left for the wake-up
    GuiKit = 5,       // Dear ImGui's back ends did not start
    QuitSignals = 6,  // the quit signals' watcher did not start
};

struct WindowError {
    WindowErrorKind kind = WindowErrorKind::NoDisplay;
    std::string sdl_text;   // SDL_GetError() at the failure, for the SDL kinds
    SignalError signals{};  // for QuitSignals

    friend bool operator==(const WindowError&, const WindowError&) = default;
};

// The display text, e.g. "could not open the window: {SDL's text}" or "no display to open the
// window on: neither DISPLAY nor WAYLAND_DISPLAY is set".
std::string to_string(const WindowError& error);

}  // namespace tessaron::app
