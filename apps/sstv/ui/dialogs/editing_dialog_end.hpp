// The end of an editing dialog's frame, shared by the station and template-variable dialogs.
#pragma once

#include "view_model/app_action.hpp"

namespace tessaron::app {

// Hands back `close` on the close button or a close request, else `apply` after an edit; the
// close applies the edits as well. Whether the dialog stays open.
inline bool end_editing_dialog(bool close_pressed, bool edited, bool close_requested, AppAction apply,
                               AppAction close, AppActions& actions) {
    if (close_pressed || close_requested) {
        actions.push_back(std::move(close));
        return false;
    }
    if (edited) {
        actions.push_back(std::move(apply));
    }
    return true;
}

}  // namespace tessaron::app
