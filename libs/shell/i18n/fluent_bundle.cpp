/*
 * Turns a parsed Fluent resource into a lookup table and builds message strings from it. create
 * parses the text and passes the messages to the constructor, which indexes them by id; format
 * then finds a message through that index and joins its pattern elements, replacing variables with
 * the caller's arguments. A bundle is not changed by formatting.
 */
#include "shell/i18n/fluent_bundle.hpp"

#include <array>
#include <charconv>
#include <utility>

namespace tessaron::shell {
namespace {

// Searching from the back makes the last of several equal names win. The result points into the
// caller's span, or is null when no argument has the name.
const TextArgument* find_argument(std::span<const TextArgument> arguments, std::string_view name) {
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
        if (it->name == name) {
            return &*it;
        }
    }
    return nullptr;
}

void append_argument(std::string& out, const TextArgument& argument) {
    if (const auto* text = std::get_if<std::string>(&argument.value)) {
        out += *text;
    } else {
        out += format_number(std::get<double>(argument.value));
    }
}

}  // namespace

std::string format_number(double value) {
    // Fixed notation of the smallest double needs 2 + 323 + 1 digits; the largest 309 and a sign.
    std::array<char, 400> buffer{};
    // Fixed format without a precision yields the shortest digits that read back as the same
    // double.
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buffer.data(), result.ptr);
}

std::expected<FluentBundle, FluentParseError> FluentBundle::create(std::string_view resource) {
    auto messages = parse_fluent_resource(resource);
    if (!messages) {
        return std::unexpected(messages.error());
    }
    return FluentBundle(std::move(*messages));
}

FluentBundle::FluentBundle(std::vector<FluentMessage> messages) : m_messages(std::move(messages)) {
    m_index.reserve(m_messages.size());
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        // The index holds positions, not pointers, so a copied bundle's index refers to its own
        // messages. The parser has already refused duplicate ids, so each emplace adds an entry.
        m_index.emplace(m_messages[i].id, i);
    }
}

std::optional<std::string> FluentBundle::format(std::string_view id,
                                                std::span<const TextArgument> arguments) const {
    const auto found = m_index.find(id);
    if (found == m_index.end()) {
        return std::nullopt;
    }
    const std::vector<PatternElement>& pattern = m_messages[found->second].pattern;
    // Most labels are plain text: a copy, no formatting.
    if (pattern.size() == 1 && pattern.front().kind == PatternElement::Kind::Text) {
        return pattern.front().value;
    }
    std::string out;
    for (const PatternElement& element : pattern) {
        if (element.kind == PatternElement::Kind::Text) {
            out += element.value;
        } else if (const TextArgument* argument = find_argument(arguments, element.value)) {
            append_argument(out, *argument);
        } else {
            out += "{$";
            out += element.value;
            out += '}';
        }
    }
    return out;
}

}  // namespace tessaron::shell
