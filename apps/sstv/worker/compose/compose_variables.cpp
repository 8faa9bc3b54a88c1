/*
 * Collects the values a template can refer to by name, taking them from the request, from fixed
 * defaults and from the clock. Call signs are trimmed and given a placeholder, while the other
 * station and report texts go in unchanged. Each timestamp is entered twice, as local time and as
 * UTC.
 */
#include "worker/compose/compose_variables.hpp"

#include "base/white_space.hpp"
#include "values/app_identity.hpp"

namespace tessaron::app {

std::string callsign_value(std::string_view text) {
    const std::string_view trimmed = base::trim_white_space(text);
    return std::string(trimmed.empty() ? CALLSIGN_PLACEHOLDER : trimmed);
}

void insert_timestamp_variable(tmpl::TemplateVariables& variables, std::string_view base_name,
                               const base::ZonedTime& time) {
    const std::string name(base_name);
    variables.insert_or_assign(name + ".local", time);
    variables.insert_or_assign(name + ".utc", base::to_utc(time.unix_seconds));
}

tmpl::TemplateVariables build_compose_variables(const ComposeRequest& request) {
    tmpl::TemplateVariables variables;
    const auto insert = [&](std::string name, tmpl::TemplateValue value) {
        variables.insert_or_assign(std::move(name), std::move(value));
    };
    insert("station.qth", request.station_qth);
    insert("station.grid", request.station_grid);
    insert("report.sent", request.report_sent);
    insert("report.number", request.report_number);
    insert("report.received", request.report_received);
    insert("station.callsign", callsign_value(request.station_callsign));
    insert("contact.callsign", callsign_value(request.contact_callsign));

    std::string band(DEFAULT_RADIO_BAND);
    double frequency_mhz = DEFAULT_RADIO_FREQUENCY_MHZ;
    if (request.radio.has_value()) {
        // The default band applies only without a reading; a reading that lacks a band gives empty
        // text, not "40m".
        band = request.radio->band.value_or(std::string());
        // The reading is in hertz and templates show megahertz: 14'074'000 becomes 14.074.
        frequency_mhz = static_cast<double>(request.radio->frequency) / 1'000'000.0;
    }
    insert("radio.band", std::move(band));
    insert("application.version", std::string(VERSION_TEXT));
    insert("radio.frequency", frequency_mhz);

    for (const auto& [name, value] : request.custom_variables) {
        // The prefix keeps a user's variable from replacing a built-in one: "op" is stored as
        // "custom.op".
        insert("custom." + name, value);
    }
    // One clock reading supplies both entries, so local and UTC cannot fall on different seconds.
    insert_timestamp_variable(variables, "tx.timestamp", base::now_in_system_zone());
    insert_timestamp_variable(variables, "rx.timestamp", request.received_at);
    return variables;
}

}  // namespace tessaron::app
