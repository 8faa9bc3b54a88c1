// The template-variables dialog: the user's own variables as editable name and value rows, stored
// as soon as a name is left, a value changes or a row is removed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "shell/i18n/localizer.hpp"
#include "ui/window/window_context.hpp"
#include "view_model/app_action.hpp"

namespace tessaron::app {

struct VariablesDialogTexts {
    std::string title;
    std::string invalid;
    std::string add;
    std::string note;
    std::string close;

    static VariablesDialogTexts from(const shell::Localizer& localizer);
};

struct VariablesDialogFlags {
    bool close_pressed = false;
    bool edited = false;  // a name field lost focus, a value changed or a row was removed
    std::optional<std::size_t> delete_request;
};

// Draws the body: every row, then "Add", which appends an empty row. Inside the modal window.
void show_variables_dialog(const VariablesDialogTexts& texts, VariableRows& rows, VariablesDialogFlags& flags,
                           const WindowContext& window);

// Row `index`: the name, red with the hover text `invalid` when it is not a valid variable name,
// the value, and the delete button. Widths in pixels.
void show_variable_row(const VariablesDialogTexts& texts, std::size_t index,
                       std::pair<std::string, std::string>& row, float name_width, float value_width,
                       VariablesDialogFlags& flags);

// Removes a requested row from `rows`, the drawn copy of `shown`, and hands back the rows when
// they differ, then their applying after an edit or the close on the close button or a close
// request; whether the dialog stays open.
bool finish_variables_dialog(const VariableRows& shown, VariableRows rows, VariablesDialogFlags& flags,
                             bool close_requested, AppActions& actions);

}  // namespace tessaron::app
