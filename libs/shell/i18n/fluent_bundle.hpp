// The messages of one Fluent resource, found by id and formatted with named arguments. Arguments
// stand in the result exactly as given: no Unicode isolation marks are put around them.
#pragma once

#include "shell/i18n/fluent_resource.hpp"
#include "shell/i18n/text_argument.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaron::shell {

// `value` in the shortest decimal form that reads back as the same double: no digit grouping, no
// exponent, no decimal point for a whole number (48000, 7.5, 0.001).
std::string format_number(double value);

class FluentBundle {
  public:
    // Parses `resource`; a syntax error or a duplicate id is refused.
    [[nodiscard]] static std::expected<FluentBundle, FluentParseError> create(std::string_view resource);

    // Message `id` formatted with `arguments`, or none when there is no such message. When several
    // arguments share a name the last one counts. A variable without an argument is written
    // "{$name}" and the rest of the message is kept.
    std::optional<std::string> format(std::string_view id, std::span<const TextArgument> arguments) const;

    // Every message in resource order.
    const std::vector<FluentMessage>& messages() const { return m_messages; }

  private:
    struct IdHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
    };

    explicit FluentBundle(std::vector<FluentMessage> messages);

    std::vector<FluentMessage> m_messages;
    std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>> m_index;
};

}  // namespace tessaron::shell
