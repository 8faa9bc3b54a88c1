// The variables every composition offers its template: call signs, reports, the radio's band and
// frequency, the program version, the user's own variables and the times of composition and reception.
#pragma once

#include <string>
#include <string_view>

#include "base/time_format.hpp"
#include "sstv_template/renderer/variable_value.hpp"
#include "worker/compose/compose_request.hpp"

namespace tessaron::app {

// Without a radio reading, templates show this band and frequency (MHz).
inline constexpr std::string_view DEFAULT_RADIO_BAND = "40m";
inline constexpr double DEFAULT_RADIO_FREQUENCY_MHZ = 7.178;

// Shown for a call sign left empty.
inline constexpr std::string_view CALLSIGN_PLACEHOLDER = "Callsign";

// The fifteen variables of one composition. Reads the clock and the system time zone once; never
// fails. Any thread.
tmpl::TemplateVariables build_compose_variables(const ComposeRequest& request);

// `text` without Unicode white space at either end, or "Callsign" when nothing is left.
std::string callsign_value(std::string_view text);

// Inserts "{base_name}.local" holding `time` and "{base_name}.utc" holding the same instant in UTC,
// replacing entries of those names.
void insert_timestamp_variable(tmpl::TemplateVariables& variables, std::string_view base_name,
                               const base::ZonedTime& time);

}  // namespace tessaron::app
