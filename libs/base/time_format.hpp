// Wall-clock time in the system time zone and our own strftime-style formatting. glibc's
// strftime copies unknown directives through silently; this formatter refuses them instead.
#pragma once

#include <cstdint>
#include <ctime>
#include <expected>
#include <string>
#include <string_view>

namespace tessaron::base {

// A moment as seen in one time zone.
struct ZonedTime {
    std::int64_t unix_seconds = 0;
    std::tm local{};  // broken-down time in the zone
    std::int32_t utc_offset_seconds = 0;
    std::string zone_name;  // "JST", "UTC", or "Etc/Unknown"
};

// Name of the stand-in zone used when the system time zone cannot be determined.
inline constexpr std::string_view UNKNOWN_ZONE_NAME = "Etc/Unknown";

// The file that gives the system time zone when TZ is not set.
inline constexpr const char* SYSTEM_ZONE_FILE = "/etc/localtime";

// `unix_seconds` in the system time zone (TZ, else the zone file). With neither, the time is given
// in UTC under the zone "Etc/Unknown". Only the presence of `zone_file` is looked at, so a test can
// name a missing one to stand in for a system without a zone. Any thread.
ZonedTime to_system_zone(std::int64_t unix_seconds, const char* zone_file = SYSTEM_ZONE_FILE);

// `unix_seconds` in UTC, under the zone "UTC". Any thread.
ZonedTime to_utc(std::int64_t unix_seconds);

// The current wall-clock time in the system time zone. Any thread.
ZonedTime now_in_system_zone();

struct TimeFormatError {
    std::string message;
    friend bool operator==(const TimeFormatError&, const TimeFormatError&) = default;
};

// Formats `time` with a strftime-style pattern. Directives: %Y %y %C %m %d %e %j %H %I %M %S %p
// %a %A %b %B %h %u %w %F %T %R %D %z %:z %Z %s %n %t %%. An unknown or unfinished directive is
// an error naming it. Names are English whatever the locale.
[[nodiscard]] std::expected<std::string, TimeFormatError> format_time(const ZonedTime& time,
                                                                      std::string_view pattern);

// "%Y-%m-%dT%H:%M:%S%:z", e.g. 2025-01-02T03:04:05+09:00.
std::string iso8601_timestamp(const ZonedTime& time);

}  // namespace tessaron::base
