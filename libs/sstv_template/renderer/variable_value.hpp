// The values a template's text can show: call signs, reports, the frequency, timestamps, and the
// text form each takes when a reference gives no format.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

#include "base/time_format.hpp"

namespace tessaron::tmpl {

// String, Integer, Float, Bool or Timestamp (an instant in its own time zone), in that order.
using TemplateValue = std::variant<std::string, std::int64_t, double, bool, base::ZonedTime>;

// Dotted names to values, ordered by the names' bytes; lookups match exactly and take string views.
using TemplateVariables = std::map<std::string, TemplateValue, std::less<>>;

// How a Timestamp shows when the reference gives no format.
inline constexpr const char* DEFAULT_TIMESTAMP_FORMAT = "%Y-%m-%d %H:%M";

// The shortest decimal that reads back as `value`, in positional notation without an exponent:
// 7.0 gives "7", 14.074 gives "14.074", 1e-7 gives "0.0000001".
std::string float_text(double value);

// The text form: a string as it is, an integer in decimal, a float by float_text, "true" or
// "false", a timestamp as DEFAULT_TIMESTAMP_FORMAT in its own zone.
std::string to_string(const TemplateValue& value);

}  // namespace tessaron::tmpl
