/*
 * Applies edits of the QSO texts to the App and asks for a new composition through
 * request_compose. Three of the texts live directly in the App and the contest number in its
 * settings, so qso_text hands out a reference to whichever string a field edits.
 */
#include "app/qso_edits.hpp"

#include <utility>

#include "app/app.hpp"
#include "app/qso_rules.hpp"
#include "app/trim_in_place.hpp"

namespace tessaron::app {
namespace {

std::string& qso_text(App& app, QsoField field) {
    switch (field) {
        case QsoField::ContactCallsign:
            return app.contact_callsign;
        case QsoField::ReportReceived:
            return app.report_received;
        case QsoField::ReportSent:
            return app.report_sent;
        case QsoField::Number:
            break;
    }
    return app.settings.qso_number;
}

}  // namespace

void edit_qso_text(App& app, QsoField field, std::string text) {
    qso_text(app, field) = std::move(text);
    request_compose(app);
}

void tidy_qso_texts(App& app) {
    bool trimmed = false;
    for (std::string* text :
         {&app.contact_callsign, &app.report_sent, &app.report_received, &app.settings.qso_number}) {
        // The |= does not short-circuit, so the later texts are trimmed even after an earlier one
        // has changed.
        trimmed |= trim_in_place(*text);
    }
    if (trimmed) {
        request_compose(app);
    }
}

void increment_qso_number(App& app) {
    // A text that does not parse, such as "12a", stays as typed.
    if (auto next = incremented_qso_number(app.settings.qso_number)) {
        app.settings.qso_number = std::move(*next);
        request_compose(app);
    }
}

void reset_qso_number(App& app) {
    app.settings.qso_number = Settings{}.qso_number;
    request_compose(app);
}

}  // namespace tessaron::app
