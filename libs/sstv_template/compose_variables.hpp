// The variables every composition offers its template: call signs, reports, the radio's band and
// frequency, the program version, the user's own variables and the times of composition and reception.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/time_format.hpp"
#include "sstv_template/renderer/variable_value.hpp"

namespace tessaron::tmpl {

// The radio's last reading as a composition sees it; its mode is not offered to templates.
struct ComposeRadio {
    std::optional<std::string> band;
    std::uint64_t frequency_hz = 0;
};

// The fields of a compose request that the variables are made of.
struct ComposeVariableFields {
    std::string station_callsign;
    std::string station_qth;
    std::string station_grid;
    std::string contact_callsign;
    std::string report_sent;
    std::string report_number;  // text such as "001"
    std::string report_received;
    std::optional<ComposeRadio> radio;                    // none until the rig has reported
    base::ZonedTime received_at;                          // in the system time zone
    std::map<std::string, std::string> custom_variables;  // names already checked by their readers
};

// Without a radio reading, templates show this band and frequency (MHz).
inline constexpr std::string_view DEFAULT_RADIO_BAND = "40m";
inline constexpr double DEFAULT_RADIO_FREQUENCY_MHZ = 7.178;

// Shown for a call sign left empty.
inline constexpr std::string_view CALLSIGN_PLACEHOLDER = "Callsign";

// The fifteen variables of one composition. Reads the clock and the system time zone once; never
// fails. Any thread.
TemplateVariables build_compose_variables(const ComposeVariableFields& fields);

// `text` without Unicode white space at either end, or "Callsign" when nothing is left.
std::string callsign_value(std::string_view text);

// Inserts "{base_name}.local" holding `time` and "{base_name}.utc" holding the same instant in UTC,
// replacing entries of those names.
void insert_timestamp_variable(TemplateVariables& variables, std::string_view base_name,
                               const base::ZonedTime& time);

}  // namespace tessaron::tmpl
