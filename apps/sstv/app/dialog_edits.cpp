/*
 * Keeps typing and tidying apart: edits store the text untouched, so blanks can be typed in
 * mid-word, and trimming happens when the fields are applied or the dialog closes. Both close
 * functions apply first and then clear their open flag.
 */
#include "app/dialog_edits.hpp"

#include "app/app.hpp"
#include "app/trim_in_place.hpp"
#include "base/white_space.hpp"
#include "sstv_template/renderer/variable_name.hpp"

namespace tessaron::app {

std::string tidy_station_callsign(std::string_view callsign) {
    std::string tidy(base::trim_white_space(callsign));
    for (char& letter : tidy) {
        // Works byte by byte, yet leaves other letters whole: in UTF-8 their bytes all lie outside
        // a to z.
        if (letter >= 'a' && letter <= 'z') {
            letter = static_cast<char>(letter - 'a' + 'A');
        }
    }
    return tidy;
}

void edit_station_field(App& app, StationField field, std::string text) {
    switch (field) {
        case StationField::Callsign:
            app.settings.callsign = std::move(text);
            return;
        case StationField::Qth:
            app.settings.qth = std::move(text);
            return;
        case StationField::Grid:
            app.settings.grid = std::move(text);
            return;
    }
}

void apply_station_fields(App& app) {
    std::string callsign = tidy_station_callsign(app.settings.callsign);
    if (callsign != app.settings.callsign) {
        app.settings.callsign = std::move(callsign);
    }
    trim_in_place(app.settings.qth);
    trim_in_place(app.settings.grid);
    request_compose(app);
}

void close_station_dialog(App& app) {
    apply_station_fields(app);
    app.station_dialog_open = false;
}

std::optional<VariableMap> changed_variables(const VariableRows& rows, const VariableMap& current) {
    VariableMap map;
    for (const auto& [name, value] : rows) {
        if (tmpl::is_valid_variable_name(name)) {
            map.insert_or_assign(name, value);
        }
    }
    // Compares the finished maps, so reordered rows or an added row with an invalid name count as
    // no change. Removing the last variable gives an empty map, which is a change and not the same
    // as nothing.
    if (map == current) {
        return std::nullopt;
    }
    return map;
}

void apply_variable_rows(App& app) {
    if (auto map = changed_variables(app.variable_rows, app.settings.variables)) {
        app.settings.variables = std::move(*map);
        request_compose(app);
    }
}

void close_variables_dialog(App& app) {
    apply_variable_rows(app);
    app.variables_dialog_open = false;
}

}  // namespace tessaron::app
