// The label cell of a labelled row: at least 72 points wide and as high as the row, its text
// centred in that height; the field that follows takes the rest of the row.
#pragma once

#include <string_view>

namespace tessaron::app {

inline constexpr float ROW_LABEL_WIDTH = 72.0f;

// Draws `text` (unformatted) as the label of a row `row_height` high at `zoom`, and leaves the
// cursor after the cell, one item spacing on, with the next item sized to the rest of the row.
void show_row_label(float row_height, std::string_view text, float zoom);

}  // namespace tessaron::app
