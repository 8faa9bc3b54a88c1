// The window's dialogs as the GUI kit's modal windows, stacked: each later open dialog is drawn
// inside the body of the one before it, so the kit dims everything beneath the top one and only
// the top one takes input. Escape and a click on the backdrop close the top dialog only.
#pragma once

#include <functional>
#include <span>

namespace tessaron::app {

struct ModalDialog {
    const char* id;              // fixed, and different for every dialog
    std::function<void()> body;  // draws the dialog's contents
    // Acts on what the body did and on a close request (backdrop click, or Escape while this is
    // the top modal and no popup is open); returns whether the dialog stays open.
    std::function<bool(bool close_requested)> finish;
};

// Draws `dialogs`, the open ones in their order, the first at the bottom. A dialog whose finish
// says so is closed in the kit too; one no longer listed is simply not drawn, and the kit then
// lets input pass to the window again. UI thread, inside a frame.
void show_modal_stack(std::span<const ModalDialog> dialogs);

}  // namespace tessaron::app
