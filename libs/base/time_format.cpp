/*
 * Turns Unix seconds into broken-down local or UTC time and prints such a time by a strftime-like
 * pattern. A ZonedTime carries the calendar fields, offset, zone name and original seconds
 * together, so formatting never consults the system zone again. The formatter copies plain text,
 * passes single-character directives to a helper and handles %:z itself. Names come from the
 * English tables here, so the output does not follow the locale.
 */
#include "base/time_format.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>

namespace tessaron::base {
namespace {

constexpr std::array<std::string_view, 7> WEEKDAYS = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> MONTHS = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};

// A non-empty TZ counts as known without a look at the file; an empty one is treated like an unset
// one, and then the file must exist.
bool system_zone_known(const char* zone_file) {
    const char* tz = std::getenv("TZ");
    if (tz != nullptr && *tz != '\0') {
        return true;
    }
    struct stat info {};
    return stat(zone_file, &info) == 0;
}

std::string offset_text(std::int32_t offset_seconds, bool with_colon) {
    const char sign = offset_seconds < 0 ? '-' : '+';
    // The sign is taken off first so that division works on a positive number: -12600 seconds give
    // 210 minutes, printed as -0330 or -03:30. Seconds beyond a whole minute are dropped.
    const std::int32_t magnitude = offset_seconds < 0 ? -offset_seconds : offset_seconds;
    const std::int32_t minutes = magnitude / 60;
    return fmt::format("{}{:02}{}{:02}", sign, minutes / 60, with_colon ? ":" : "", minutes % 60);
}

// The table starts with Sunday because tm_wday counts from Sunday as 0.
std::string_view weekday(const std::tm& tm) {
    return WEEKDAYS[static_cast<std::size_t>(tm.tm_wday % 7)];
}
std::string_view month(const std::tm& tm) {
    return MONTHS[static_cast<std::size_t>(tm.tm_mon % 12)];
}

// Appends one directive (the character after '%'); false when it is not known.
bool append_directive(std::string& out, const ZonedTime& time, char directive) {
    const std::tm& tm = time.local;
    const int year = tm.tm_year + 1900;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    switch (directive) {
        case 'Y':
            out += fmt::format("{}", year);
            return true;
        case 'y':
            // The remainder of a negative year is negative in C++; adding 100 brings it back into
            // 0 to 99, so -5 gives 95.
            out += fmt::format("{:02}", ((year % 100) + 100) % 100);
            return true;
        case 'C':
            out += fmt::format("{:02}", year / 100);
            return true;
        case 'm':
            out += fmt::format("{:02}", tm.tm_mon + 1);
            return true;
        case 'd':
            out += fmt::format("{:02}", tm.tm_mday);
            return true;
        case 'e':
            // Padded with a space where %d pads with a zero.
            out += fmt::format("{:2}", tm.tm_mday);
            return true;
        case 'j':
            // tm_yday counts from 0, so 1 January prints as 001.
            out += fmt::format("{:03}", tm.tm_yday + 1);
            return true;
        case 'H':
            out += fmt::format("{:02}", tm.tm_hour);
            return true;
        case 'I':
            out += fmt::format("{:02}", hour12);
            return true;
        case 'M':
            out += fmt::format("{:02}", tm.tm_min);
            return true;
        case 'S':
            out += fmt::format("{:02}", tm.tm_sec);
            return true;
        case 'p':
            out += tm.tm_hour < 12 ? "AM" : "PM";
            return true;
        case 'a':
            out += weekday(tm).substr(0, 3);
            return true;
        case 'A':
            out += weekday(tm);
            return true;
        case 'b':
        case 'h':
            out += month(tm).substr(0, 3);
            return true;
        case 'B':
            out += month(tm);
            return true;
        case 'u':
            // Here Sunday is 7 and Monday 1, while %w keeps Sunday as 0.
            out += fmt::format("{}", tm.tm_wday == 0 ? 7 : tm.tm_wday);
            return true;
        case 'w':
            out += fmt::format("{}", tm.tm_wday);
            return true;
        case 'F':
            out += fmt::format("{}-{:02}-{:02}", year, tm.tm_mon + 1, tm.tm_mday);
            return true;
        case 'T':
            out += fmt::format("{:02}:{:02}:{:02}", tm.tm_hour, tm.tm_min, tm.tm_sec);
            return true;
        case 'R':
            out += fmt::format("{:02}:{:02}", tm.tm_hour, tm.tm_min);
            return true;
        case 'D':
            out += fmt::format("{:02}/{:02}/{:02}", tm.tm_mon + 1, tm.tm_mday, ((year % 100) + 100) % 100);
            return true;
        case 'z':
            out += offset_text(time.utc_offset_seconds, false);
            return true;
        case 'Z':
            out += time.zone_name;
            return true;
        case 's':
            // Taken from the stored seconds, so it is the same whichever zone the fields were made
            // for.
            out += fmt::format("{}", time.unix_seconds);
            return true;
        case 'n':
            out += '\n';
            return true;
        case 't':
            out += '\t';
            return true;
        case '%':
            out += '%';
            return true;
        default:
            // Nothing has been appended at this point; the caller builds the error.
            return false;
    }
}

ZonedTime utc_time(std::int64_t unix_seconds, std::string_view zone_name) {
    ZonedTime result;
    result.unix_seconds = unix_seconds;
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    gmtime_r(&t, &result.local);
    result.zone_name = std::string(zone_name);
    return result;
}

}  // namespace

// Without a known zone the fields are in UTC and carry UNKNOWN_ZONE_NAME, so the output does not
// pass for ordinary local time.
ZonedTime to_system_zone(std::int64_t unix_seconds, const char* zone_file) {
    if (!system_zone_known(zone_file)) {
        return utc_time(unix_seconds, UNKNOWN_ZONE_NAME);
    }
    ZonedTime result;
    result.unix_seconds = unix_seconds;
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    localtime_r(&t, &result.local);
    // The offset belongs to this moment, so it includes daylight saving time where that applies.
    result.utc_offset_seconds = static_cast<std::int32_t>(result.local.tm_gmtoff);
    // Building a string from a null pointer is undefined, so a missing name becomes empty text.
    result.zone_name = result.local.tm_zone != nullptr ? result.local.tm_zone : "";
    return result;
}

ZonedTime to_utc(std::int64_t unix_seconds) {
    return utc_time(unix_seconds, "UTC");
}

ZonedTime now_in_system_zone() {
    const auto now = std::chrono::system_clock::now();
    return to_system_zone(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

// Scans the pattern once, left to right. The first bad directive ends the call with an error, and
// the text built so far is discarded.
std::expected<std::string, TimeFormatError> format_time(const ZonedTime& time, std::string_view pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        // A lone % at the end has no directive to read; %% is the way to print one.
        if (i + 1 >= pattern.size()) {
            return std::unexpected(TimeFormatError{"the format ends inside a directive"});
        }
        // The index moves onto the directive here, and the loop's own increment then steps past
        // it.
        const char directive = pattern[++i];
        if (directive == ':') {
            // This directive has two characters after the percent sign, more than the helper
            // takes. An offset of 3600 seconds gives +01:00 here and +0100 for %z.
            if (i + 1 < pattern.size() && pattern[i + 1] == 'z') {
                ++i;
                out += offset_text(time.utc_offset_seconds, true);
                continue;
            }
            return std::unexpected(TimeFormatError{"unknown format directive %:"});
        }
        if (!append_directive(out, time, directive)) {
            // Name the directive by its whole UTF-8 character so the message stays valid text.
            std::size_t end = i + 1;
            // Starting after the first byte, this takes in continuation bytes: for a two-byte é
            // the message holds both bytes.
            while (end < pattern.size() && (static_cast<unsigned char>(pattern[end]) & 0xC0) == 0x80) {
                ++end;
            }
            return std::unexpected(
                TimeFormatError{fmt::format("unknown format directive %{}", pattern.substr(i, end - i))});
        }
    }
    return out;
}

std::string iso8601_timestamp(const ZonedTime& time) {
    // The result is dereferenced unchecked because the pattern is fixed and all its directives are
    // handled above; a change to it must keep that true.
    return *format_time(time, "%Y-%m-%dT%H:%M:%S%:z");
}

}  // namespace tessaron::base
