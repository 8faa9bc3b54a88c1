/*
 * Checks the formatter against one hand-built time, and the zone conversions against one instant,
 * 1735754645, which is 18:04:05 UTC on 1 January 2025 and 03:04:05 on the 2nd in Tokyo. The
 * formatter tests take their fields from tokyo_morning, so they depend on neither the clock nor
 * TZ. The two zone tests change TZ for the whole process, call tzset so that the C library reads
 * it again, and put the former state back before they end.
 */
#include "base/time_format.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessaron::base {
namespace {

// 2025-01-02 03:04:05 in a zone nine hours ahead of UTC (a Thursday).
ZonedTime tokyo_morning() {
    ZonedTime time;
    time.unix_seconds = 1735754645;
    time.local = std::tm{};
    // std::tm counts years from 1900 and months from 0, so 125 and 0 mean January 2025.
    time.local.tm_year = 125;
    time.local.tm_mon = 0;
    time.local.tm_mday = 2;
    time.local.tm_hour = 3;
    time.local.tm_min = 4;
    time.local.tm_sec = 5;
    time.local.tm_wday = 4;
    // Days of the year count from 0 here, while %j counts from 1 and prints 002.
    time.local.tm_yday = 1;
    time.utc_offset_seconds = 9 * 3600;
    time.zone_name = "JST";
    return time;
}

TEST(TimeFormat, Directives) {
    const ZonedTime time = tokyo_morning();
    const std::pair<const char*, const char*> cases[] = {
        {"%Y-%m-%dT%H:%M:%S%:z", "2025-01-02T03:04:05+09:00"},
        {"%Y-%m-%d %H:%M", "2025-01-02 03:04"},
        {"%y %C %e %j %I%p %u %w", "25 20  2 002 03AM 4 4"},
        {"%a %A %b %B %h", "Thu Thursday Jan January Jan"},
        {"%F %T %R %D", "2025-01-02 03:04:05 03:04 01/02/25"},
        {"%z %Z %s", "+0900 JST 1735754645"},
        {"100%% %n%t", "100% \n\t"},
        {"no directives", "no directives"},
    };
    for (const auto& [pattern, expected] : cases) {
        EXPECT_EQ(format_time(time, pattern).value(), expected) << pattern;
    }
}

TEST(TimeFormat, NegativeAndHalfHourOffsets) {
    ZonedTime time = tokyo_morning();
    // The sign belongs to hours and minutes together: -(10800 + 1800) is -12600 seconds and must
    // print as -0330.
    time.utc_offset_seconds = -(3 * 3600 + 30 * 60);
    EXPECT_EQ(format_time(time, "%z %:z").value(), "-0330 -03:30");
    time.utc_offset_seconds = 0;
    EXPECT_EQ(iso8601_timestamp(time), "2025-01-02T03:04:05+00:00");
}

TEST(TimeFormat, UnknownDirectivesAreErrors) {
    const ZonedTime time = tokyo_morning();
    EXPECT_EQ(format_time(time, "%Q").error().message, "unknown format directive %Q");
    EXPECT_EQ(format_time(time, "%:y").error().message, "unknown format directive %:");
    // Both bytes of the two-byte character must reach the message; stopping after the first would
    // leave it malformed UTF-8.
    EXPECT_EQ(format_time(time, "%\xC3\xA9").error().message, "unknown format directive %\xC3\xA9");
    EXPECT_EQ(format_time(time, "abc%").error().message, "the format ends inside a directive");
}

TEST(TimeFormat, SystemZoneFromTz) {
    const char* saved = std::getenv("TZ");
    // Copied before setenv, which may overwrite or free the string that getenv points to.
    const std::string saved_value = saved != nullptr ? saved : "";
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    const ZonedTime tokyo = to_system_zone(1735754645);
    EXPECT_EQ(iso8601_timestamp(tokyo), "2025-01-02T03:04:05+09:00");
    EXPECT_EQ(tokyo.zone_name, "JST");
    if (saved != nullptr) {
        setenv("TZ", saved_value.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(TimeFormat, UtcAndTheStandInForAMissingZone) {
    const ZonedTime utc = to_utc(1735754645);
    EXPECT_EQ(iso8601_timestamp(utc), "2025-01-01T18:04:05+00:00");
    EXPECT_EQ(utc.zone_name, "UTC");

    const char* saved = std::getenv("TZ");
    const std::string saved_value = saved != nullptr ? saved : "";
    unsetenv("TZ");
    tzset();
    const ZonedTime unknown = to_system_zone(1735754645, "/nonexistent/localtime");
    EXPECT_EQ(iso8601_timestamp(unknown), "2025-01-01T18:04:05+00:00");
    EXPECT_EQ(unknown.zone_name, UNKNOWN_ZONE_NAME);
    // If TZ was unset at the start, the unsetenv above has already left it that way.
    if (saved != nullptr) {
        setenv("TZ", saved_value.c_str(), 1);
    }
    tzset();
}

}  // namespace
}  // namespace tessaron::base
