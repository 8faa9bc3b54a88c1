#include "sstv_template/renderer/variable_value.hpp"

#include <array>
#include <charconv>

namespace tessaron::tmpl {
namespace {

struct TextForm {
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(std::int64_t integer) const { return std::to_string(integer); }
    std::string operator()(double number) const { return float_text(number); }
    std::string operator()(bool flag) const { return flag ? "true" : "false"; }
    std::string operator()(const base::ZonedTime& time) const {
        // The default pattern holds only known directives, so it always formats.
        return base::format_time(time, DEFAULT_TIMESTAMP_FORMAT).value_or(std::string());
    }
};

}  // namespace

std::string float_text(double value) {
    // Fixed notation of the largest double has 309 digits and of the smallest 326 characters.
    std::array<char, 400> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

std::string to_string(const TemplateValue& value) {
    return std::visit(TextForm{}, value);
}

}  // namespace tessaron::tmpl
