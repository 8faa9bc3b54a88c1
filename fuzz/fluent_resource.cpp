// libFuzzer target: any byte string given to the Fluent reader either parses or fails cleanly.
// A resource that parses formats every message, with and without arguments taken from the input,
// and every number argument is written so that it reads back as the same double.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "shell/i18n/fluent_bundle.hpp"

namespace {

using tessaron::shell::FluentBundle;
using tessaron::shell::PatternElement;
using tessaron::shell::TextArgument;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Eight bytes of the input as a double: NaN, infinities and subnormals included.
double number_from(std::string_view input, std::size_t at) {
    unsigned char bytes[sizeof(double)] = {};
    for (std::size_t i = 0; i < sizeof bytes && !input.empty(); ++i) {
        bytes[i] = static_cast<unsigned char>(input[(at + i) % input.size()]);
    }
    double value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void check_number_round_trip(double value) {
    const std::string text = tessaron::shell::format_number(value);
    check(text.find_first_of("eE,") == std::string::npos || std::isnan(value) || std::isinf(value));
    if (!std::isfinite(value)) {
        return;
    }
    double read_back = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), read_back);
    check(result.ec == std::errc() && result.ptr == text.data() + text.size() && read_back == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_number_round_trip(number_from(input, 0));

    const auto bundle = FluentBundle::create(input);
    check(bundle.has_value() == tessaron::shell::parse_fluent_resource(input).has_value());
    if (!bundle) {
        return 0;
    }
    std::size_t at = 0;
    for (const auto& message : bundle->messages()) {
        std::vector<TextArgument> arguments;
        for (const PatternElement& element : message.pattern) {
            if (element.kind != PatternElement::Kind::Variable) {
                continue;
            }
            ++at;
            if (at % 2 == 0) {
                arguments.push_back({element.value, number_from(input, at)});
            } else {
                arguments.push_back({element.value, std::string(input.substr(at % size, at % 7))});
            }
        }
        check(bundle->format(message.id, {}).has_value());
        check(bundle->format(message.id, arguments).has_value());
    }
    // No message id can start with a digit, so this one is never found.
    check(!bundle->format("0", {}).has_value());
    return 0;
}
