/*
 * Gathers the values a template can name into one map, from a compose request plus the current
 * time. Request texts go in as given, except the two call signs, which are trimmed and replaced by
 * a placeholder when blank. Each write replaces an entry of the same name, and the "custom."
 * prefix keeps the user's names apart from the built-in ones.
 */
#include "sstv_template/compose_variables.hpp"

#include "base/version.hpp"
#include "base/white_space.hpp"

namespace tessaron::tmpl {

std::string callsign_value(std::string_view text) {
    const std::string_view trimmed = base::trim_white_space(text);
    return std::string(trimmed.empty() ? CALLSIGN_PLACEHOLDER : trimmed);
}

void insert_timestamp_variable(TemplateVariables& variables, std::string_view base_name,
                               const base::ZonedTime& time) {
    const std::string name(base_name);
    variables.insert_or_assign(name + ".local", time);
    // Only the instant is carried over; the zone of `time` plays no part in the UTC entry.
    variables.insert_or_assign(name + ".utc", base::to_utc(time.unix_seconds));
}

TemplateVariables build_compose_variables(const ComposeVariableFields& fields) {
    TemplateVariables variables;
    const auto insert = [&](std::string name, TemplateValue value) {
        variables.insert_or_assign(std::move(name), std::move(value));
    };
    insert("station.qth", fields.station_qth);
    insert("station.grid", fields.station_grid);
    insert("report.sent", fields.report_sent);
    insert("report.number", fields.report_number);
    insert("report.received", fields.report_received);
    insert("station.callsign", callsign_value(fields.station_callsign));
    insert("contact.callsign", callsign_value(fields.contact_callsign));

    std::string band(DEFAULT_RADIO_BAND);
    double frequency_mhz = DEFAULT_RADIO_FREQUENCY_MHZ;
    if (fields.radio.has_value()) {
        // A reading without a band shows empty text, since the default band could contradict the
        // reported frequency. 7178000 Hz becomes 7.178.
        band = fields.radio->band.value_or(std::string());
        frequency_mhz = static_cast<double>(fields.radio->frequency_hz) / 1'000'000.0;
    }
    insert("radio.band", std::move(band));
    insert("application.version", std::string(base::VERSION_TEXT));
    insert("radio.frequency", frequency_mhz);

    for (const auto& [name, value] : fields.custom_variables) {
        insert("custom." + name, value);
    }
    insert_timestamp_variable(variables, "tx.timestamp", base::now_in_system_zone());
    insert_timestamp_variable(variables, "rx.timestamp", fields.received_at);
    return variables;
}

}  // namespace tessaron::tmpl
