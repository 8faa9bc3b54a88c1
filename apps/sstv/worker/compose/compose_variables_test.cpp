/*
 * Builds the variables from a sample request and checks them mostly through template expansion, so
 * that both the stored value and the text it turns into are covered. Tables of cases pair a
 * template text or a radio reading with the expected output. Tests that depend on the local zone
 * set TZ through a scoped guard; the others compare zone-independent output, so they give the same
 * answer on a machine in another zone.
 */
#include "worker/compose/compose_variables.hpp"

#include "base/version.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "sstv_template/renderer/variable.hpp"

namespace tessaron::app {
namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            // Copied into a string because the pointer from getenv may no longer be valid once
            // setenv has changed the variable.
            m_saved = old;
        }
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ value; the destructor repeats the call after
        // restoring the old one.
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_saved.has_value()) {
            setenv("TZ", m_saved->c_str(), 1);
        } else {
            // A variable that was absent is removed again, since an empty TZ does not mean the
            // same as an unset one.
            unsetenv("TZ");
        }
        tzset();
    }
    // A copy would restore TZ a second time, possibly in the middle of another test.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<std::string> m_saved;
};

ComposeRequest sample_request() {
    ComposeRequest fields;
    // White space surrounds this call sign and the QTH below, but only the call sign is expected
    // to lose it.
    fields.station_callsign = " JA1ABC\t";
    fields.station_qth = "  Tokyo ";
    fields.station_grid = "PM95";
    fields.contact_callsign = "\u3000\n";  // ideographic space and a line break: nothing left
    fields.report_sent = "595 ";
    fields.report_number = "001";
    fields.report_received = "";
    fields.received_at = base::to_system_zone(1735754645);
    fields.custom_variables = {{"op", "Tom"}};
    return fields;
}

std::string expanded(std::string_view text, const tmpl::TemplateVariables& variables) {
    const auto result = tmpl::expand_variables(text, variables);
    // Failures become text too, so one table can list successful and failing expansions side by
    // side.
    return result.has_value() ? *result : "error: " + tmpl::to_string(result.error());
}

TEST(ComposeVariables, OffersExactlyTheFifteenNames) {
    const tmpl::TemplateVariables variables = build_compose_variables(sample_request());
    std::vector<std::string> names;
    for (const auto& [name, value] : variables) {
        names.push_back(name);
    }
    // The names are compared in iteration order and therefore listed sorted. Fourteen are fixed
    // and the fifteenth comes from the sample's single custom variable.
    const std::vector<std::string> expected = {
        "application.version", "contact.callsign", "custom.op",   "radio.band",         "radio.frequency",
        "report.number",       "report.received",  "report.sent", "rx.timestamp.local", "rx.timestamp.utc",
        "station.callsign",    "station.grid",     "station.qth", "tx.timestamp.local", "tx.timestamp.utc",
    };
    EXPECT_EQ(names, expected);
    // Frequency and time are stored as typed values, not as finished text, which leaves their
    // formatting to the expansion.
    EXPECT_TRUE(std::holds_alternative<double>(variables.at("radio.frequency")));
    EXPECT_TRUE(std::holds_alternative<base::ZonedTime>(variables.at("rx.timestamp.utc")));
}

TEST(ComposeVariables, ShowTheRequestsTexts) {
    const tmpl::TemplateVariables variables = build_compose_variables(sample_request());
    struct Case {
        std::string_view text;
        std::string_view result;
    };
    // The bare names `op`, `tx.timestamp` and `rx.timestamp` must fail, because entries exist only
    // under the "custom." prefix or with a ".local" or ".utc" ending. The reception time is
    // checked in UTC, where the result does not depend on the machine's zone.
    const Case cases[] = {
        {"[${station.callsign}] [${contact.callsign}]", "[JA1ABC] [Callsign]"},
        {"[${station.qth}] [${station.grid}]", "[  Tokyo ] [PM95]"},
        {"[${report.sent}] [${report.number}] [${report.received}]", "[595 ] [001] []"},
        {"${radio.band} ${radio.frequency}", "40m 7.178"},
        {"${application.version}", base::VERSION_TEXT},
        {"${custom.op}", "Tom"},
        {"${op}", "error: template variable `op` was not provided"},
        {"${tx.timestamp}", "error: template variable `tx.timestamp` was not provided"},
        {"${rx.timestamp}", "error: template variable `rx.timestamp` was not provided"},
        {"${rx.timestamp.utc:%Y-%m-%dT%H:%M:%S%:z}", "2025-01-01T18:04:05+00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expanded(c.text, variables), c.result) << c.text;
    }
}

TEST(ComposeVariables, ShowTheRadioReading) {
    struct Case {
        RigReading radio;
        std::string_view result;
    };
    // The first case has a reading without a band and must show empty brackets, not the default
    // band. Dividing 7'000'000 by a million gives a whole number, which is shown as "7" without
    // decimals.
    const Case cases[] = {
        {{"USB", std::nullopt, 14'074'000}, "[] 14.074"},
        {{"USB", "20m", 14'074'000}, "[20m] 14.074"},
        {{"LSB", "40m", 7'000'000}, "[40m] 7"},
        {{"FM", "2m", 144'500'000}, "[2m] 144.5"},
    };
    for (const Case& c : cases) {
        ComposeRequest fields = sample_request();
        fields.radio = c.radio;
        EXPECT_EQ(expanded("[${radio.band}] ${radio.frequency}", build_compose_variables(fields)), c.result);
    }
}

TEST(ComposeVariables, CallsignsAreTrimmedOfUnicodeWhiteSpace) {
    struct Case {
        std::string_view text;
        std::string_view value;
    };
    // Several of these spaces take more than one byte in UTF-8, so trimming has to recognise whole
    // characters. The space inside "JA1 ABC" stays, as only the two ends are trimmed.
    const Case cases[] = {
        {"JA1ABC", "JA1ABC"},
        {"  JA1ABC/P \t", "JA1ABC/P"},
        {"\u3000\u00a0JA1ABC\u2029", "JA1ABC"},
        {"JA1 ABC", "JA1 ABC"},
        {"", "Callsign"},
        {" \t\r\n\u2003", "Callsign"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(callsign_value(c.text), c.value) << c.text;
    }
}

TEST(ComposeVariables, TimestampsOfOneInstantInTwoZones) {
    struct Case {
        const char* zone;
        std::string_view offset;
        std::int64_t offset_seconds;
    };
    const Case cases[] = {
        {"Asia/Tokyo", "+09:00", 9 * 3600},
        {"UTC", "+00:00", 0},
    };
    for (const Case& c : cases) {
        // The guard must exist before the variables are built, because the zone is read at that
        // moment, and it lasts until the end of the loop body.
        const ScopedTimeZone zone(c.zone);
        const tmpl::TemplateVariables variables = build_compose_variables(sample_request());
        const auto& local = std::get<base::ZonedTime>(variables.at("tx.timestamp.local"));
        const auto& utc = std::get<base::ZonedTime>(variables.at("tx.timestamp.utc"));
        // Both entries name the same instant; only the offset and the displayed clock differ.
        EXPECT_EQ(local.unix_seconds, utc.unix_seconds) << c.zone;
        EXPECT_EQ(expanded("${tx.timestamp.local:%:z} ${tx.timestamp.utc:%:z}", variables),
                  std::string(c.offset) + " +00:00");
        // The local wall clock is the UTC one moved by the zone's offset.
        EXPECT_EQ(expanded("${tx.timestamp.local}", variables),
                  tmpl::to_string(tmpl::TemplateValue(base::to_utc(utc.unix_seconds + c.offset_seconds))))
            << c.zone;
        // The expected text is derived from the stored instant, not from a new clock reading, so a
        // minute change during the test cannot break it.
        EXPECT_EQ(expanded("${tx.timestamp.utc:%H:%M}", variables),
                  base::format_time(base::to_utc(utc.unix_seconds), "%H:%M").value());
    }
}

TEST(ComposeVariables, InsertTimestampReplacesBothEntries) {
    // The old entries hold a string and a bool, so the test also shows that an entry can change
    // its type when replaced.
    tmpl::TemplateVariables variables = {{"rx.timestamp.local", std::string("old")},
                                         {"rx.timestamp.utc", true}};
    const ScopedTimeZone zone("Asia/Tokyo");
    insert_timestamp_variable(variables, "rx.timestamp", base::to_system_zone(1735754645));
    EXPECT_EQ(variables.size(), 2u);
    // Nine hours added to 18:04:05 pass midnight, so the local date is one day ahead of the UTC
    // date.
    EXPECT_EQ(expanded("${rx.timestamp.local:%F %T%:z} ${rx.timestamp.utc:%F %T%:z %Z}", variables),
              "2025-01-02 03:04:05+09:00 2025-01-01 18:04:05+00:00 UTC");
}

}  // namespace
}  // namespace tessaron::app
