/*
 * Pins the exact display texts of window and signal errors. The first test builds one error of
 * each window kind and compares whole strings; the second joins each signal phrase with the
 * system's message for one error code. A changed phrase, separator or message therefore fails
 * here.
 */
#include "ui/window/window_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace tessaron::app {
namespace {

TEST(WindowError, EachKindHasItsDisplayText) {
    // This code's system message is "Resource temporarily unavailable", which the QuitSignals case
    // below expects after the signal error's own phrase.
    const SignalError no_thread{SignalErrorKind::WatcherThread,
                                std::make_error_code(std::errc::resource_unavailable_try_again)};
    const std::pair<WindowError, std::string> cases[] = {
        {{WindowErrorKind::NoDisplay, {}, {}},
         "no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{WindowErrorKind::VideoSystem, "No available video device", {}},
         "could not start the video system: No available video device"},
        {{WindowErrorKind::Window, "x", {}}, "could not open the window: x"},
        {{WindowErrorKind::GlContext, "x", {}}, "could not create the OpenGL ES 3 context: x"},
        {{WindowErrorKind::WakeUpEvent, "x", {}}, "could not register the wake-up event: x"},
        {{WindowErrorKind::GuiKit, {}, {}}, "could not start the GUI kit on the OpenGL ES 3 context"},
        {{WindowErrorKind::QuitSignals, {}, no_thread},
         "could not start tessaron-sstv-signals: Resource temporarily unavailable"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(to_string(error), text);
    }
}

TEST(SignalError, EachRefusalNamesWhatWasRefusedAndWhy) {
    // EMFILE reads "Too many open files" in the generic category, the ending shared by the cases
    // below. WatcherThread is not among them: the QuitSignals case above checks its text.
    const std::error_code why(EMFILE, std::generic_category());
    const std::pair<SignalErrorKind, std::string> cases[] = {
        {SignalErrorKind::Pipe, "could not make the signal pipe"},
        {SignalErrorKind::QuitHandlers, "could not handle the quit signals"},
        {SignalErrorKind::UserSignals, "could not ignore the user signals"},
        {SignalErrorKind::BrokenPipe, "could not handle SIGPIPE"},
        {SignalErrorKind::WatcherWakeUp, "could not make the signal watcher's wake-up"},
    };
    for (const auto& [kind, text] : cases) {
        EXPECT_EQ(to_string(SignalError{kind, why}), text + ": Too many open files");
    }
}

}  // namespace
}  // namespace tessaron::app
