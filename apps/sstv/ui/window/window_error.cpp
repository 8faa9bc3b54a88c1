/*
 * Turns a set-up failure into display text: a fixed phrase for its kind, followed by SDL's words
 * where the kind carries them, or the signal error's own text.
 */
#include "ui/window/window_error.hpp"

namespace tessaron::app {
namespace {

std::string with_sdl_text(const char* what, const WindowError& error) {
    return std::string(what) + ": " + error.sdl_text;
}

}  // namespace

std::string to_string(const WindowError& error) {
    switch (error.kind) {
        case WindowErrorKind::NoDisplay:
            // Leaves the switch for the return at the end, so a value outside the enumeration also
            // gets a text.
            break;
        case WindowErrorKind::VideoSystem:
            return with_sdl_text("could not start the video system", error);
        case WindowErrorKind::Window:
            return with_sdl_text("could not open the window", error);
        case WindowErrorKind::GlContext:
            return with_sdl_text("could not create the OpenGL ES 3 context", error);
        case WindowErrorKind::WakeUpEvent:
            return with_sdl_text("could not register the wake-up event", error);
        case WindowErrorKind::GuiKit:
            return "could not start the GUI kit on the OpenGL ES 3 context";
        case WindowErrorKind::QuitSignals:
            // Picks the overload for SignalError, so this does not recurse.
            return to_string(error.signals);
    }
    return "no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set";
}

}  // namespace tessaron::app
