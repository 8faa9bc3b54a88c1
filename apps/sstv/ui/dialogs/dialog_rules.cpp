/*
 * Turns what was typed in the station and variable dialogs into the values kept in the App, then
 * asks for a new composition. The station path asks on each call, while the variable path first
 * builds a map and stops if nothing differs.
 */
#include "ui/dialogs/dialog_rules.hpp"

#include "app/app.hpp"
#include "base/white_space.hpp"
#include "sstv_template/renderer/variable_name.hpp"
#include "ui/widgets/trim_in_place.hpp"

namespace tessaron::app {

std::string tidy_station_callsign(std::string_view callsign) {
    std::string tidy(base::trim_white_space(callsign));
    for (char& letter : tidy) {
        // Compares bytes rather than asking the locale, so UTF-8 letters beyond ASCII pass through
        // whole; " ja1abc " becomes "JA1ABC".
        if (letter >= 'a' && letter <= 'z') {
            letter = static_cast<char>(letter - 'a' + 'A');
        }
    }
    return tidy;
}

void apply_station_fields(App& app) {
    std::string callsign = tidy_station_callsign(app.station_callsign);
    if (callsign != app.station_callsign) {
        app.station_callsign = std::move(callsign);
    }
    trim_in_place(app.station_qth);
    trim_in_place(app.station_grid);
    request_compose(app);
}

std::optional<VariableMap> changed_variables(const VariableRows& rows, const VariableMap& current) {
    VariableMap map;
    for (const auto& [name, value] : rows) {
        if (tmpl::is_valid_variable_name(name)) {
            map.insert_or_assign(name, value);
        }
    }
    // A map is ordered by name, so swapping two rows with different names counts as no change.
    if (map == current) {
        return std::nullopt;
    }
    return map;
}

void apply_variable_rows(App& app) {
    if (auto map = changed_variables(app.variable_rows, app.custom_variables)) {
        app.custom_variables = std::move(*map);
        request_compose(app);
    }
}

}  // namespace tessaron::app
