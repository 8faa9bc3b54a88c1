// What the QSO block's fields and buttons change in the App. Every change asks for a new
// transmit frame, since the template shows these texts. UI thread.
#pragma once

#include <string>

#include "view_model/app_action.hpp"

namespace tessaron::app {

class App;

// Replaces the field's text with `text` as typed.
void edit_qso_text(App& app, QsoField field, std::string text);

// Trims the four texts; a new frame only when one changed.
void tidy_qso_texts(App& app);

// The contest number's increment, when it reads as a number (see incremented_qso_number).
void increment_qso_number(App& app);

// The contest number back at "001".
void reset_qso_number(App& app);

}  // namespace tessaron::app
