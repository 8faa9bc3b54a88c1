// The Receive/Transmit tab row at the top of the side panel: two selectable buttons of half the
// width each, the current tab's one drawn selected.
#pragma once

#include "shell/i18n/localizer.hpp"
#include "values/tab.hpp"

namespace tessaron::app {

// Draws the row and switches `tab` on a primary click. A click on the first button already shows
// on the second in the same frame. Switching has no other effect.
void show_tab_bar(Tab& tab, const shell::Localizer& localizer);

}  // namespace tessaron::app
