/*
 * Replaces variable references in text and answers which kinds of variable a layer tree uses. Both
 * sides run on VariableScanner: expand_variables appends each step's literal and then its value,
 * while the iterator skips everything but the names. The layer questions share one recursive walk
 * and differ only in the test they apply to a name.
 */
#include "sstv_template/renderer/variable.hpp"

#include <algorithm>
#include <variant>

#include "sstv_template/parser/refusal.hpp"
#include "sstv_template/renderer/variable_name.hpp"

namespace tessaron::tmpl {
namespace {

// Checks run in a fixed order, and the first failure decides the error: name, empty format,
// look-up, then the value's type.
[[nodiscard]] std::expected<std::string, TemplateError> reference_text(const ScanStep& step,
                                                                       const TemplateVariables& variables) {
    const std::string name(step.name);
    if (!is_valid_variable_name(name)) {
        return std::unexpected(
            TemplateError::invalid_template("invalid variable name " + parser::ticked(name)));
    }
    // Before the look-up, so that an empty format is named as such even for an unknown name.
    if (step.format.has_value() && step.format->empty()) {
        return std::unexpected(TemplateError::variable_format(name, "the format is empty"));
    }
    const auto found = variables.find(name);
    if (found == variables.end()) {
        return std::unexpected(TemplateError::missing_variable(name));
    }
    if (const auto* time = std::get_if<base::ZonedTime>(&found->second)) {
        auto text = base::format_time(*time, step.format.value_or(DEFAULT_TIMESTAMP_FORMAT));
        if (!text.has_value()) {
            return std::unexpected(TemplateError::variable_format(name, std::move(text.error().message)));
        }
        return std::move(*text);
    }
    // A format on another kind of value is refused rather than ignored, so the template's mistake
    // shows.
    if (step.format.has_value()) {
        return std::unexpected(TemplateError::variable_format(name, "only a timestamp takes a format"));
    }
    return to_string(found->second);
}

// Whether a text layer refers to a name that `matches`, or a group holds such a layer.
template <typename Predicate>
bool refers_to(const Layer& layer, const Predicate& matches) {
    // Only text layers are scanned and only groups are descended into; other kinds answer false.
    // The search stops at the first match.
    if (const auto* text = std::get_if<TextLayer>(&layer.kind)) {
        return std::ranges::any_of(variable_references(text->text), matches);
    }
    if (const auto* group = std::get_if<GroupLayer>(&layer.kind)) {
        return std::ranges::any_of(group->layers,
                                   [&](const Layer& child) { return refers_to(child, matches); });
    }
    return false;
}

}  // namespace

std::expected<std::string, TemplateError> expand_variables(std::string_view text,
                                                           const TemplateVariables& variables) {
    std::string out;
    out.reserve(text.size());
    VariableScanner scanner(text);
    for (;;) {
        const ScanStep step = scanner.next();
        // Every step carries the plain text before it, so this comes ahead of the switch, End
        // included. "Hi ${op}!" yields a Reference with "Hi " and then End with "!".
        out += step.literal;
        switch (step.kind) {
            case ScanStep::Kind::End:
                return out;
            case ScanStep::Kind::Dollar:
                out += '$';
                break;
            case ScanStep::Kind::Unterminated:
                return std::unexpected(
                    TemplateError::invalid_template("unterminated variable interpolation"));
            case ScanStep::Kind::Reference: {
                auto value = reference_text(step, variables);
                if (!value.has_value()) {
                    return std::unexpected(std::move(value.error()));
                }
                out += *value;
                break;
            }
        }
    }
}

// Moves to the next reference, passing over `$$`. The constructor calls this once, so a fresh
// iterator already stands on the first name or is done.
VariableReferences::iterator& VariableReferences::iterator::operator++() {
    for (;;) {
        const ScanStep step = m_scanner.next();
        if (step.kind == ScanStep::Kind::Reference) {
            m_name = step.name;
            m_done = false;
            return *this;
        }
        // Only End and Unterminated get here, and both finish the sequence. An unterminated
        // reference is thus no error here, although expand_variables refuses it.
        if (step.kind != ScanStep::Kind::Dollar) {
            m_done = true;
            return *this;
        }
    }
}

bool uses_radio_variables(const Layer& layer) {
    return refers_to(layer, [](std::string_view name) { return name.starts_with("radio."); });
}

// The answer depends on the value and not on the name, so it can change when the same name is
// given another type of value.
bool uses_timestamp_variables(const Layer& layer, const TemplateVariables& variables) {
    return refers_to(layer, [&](std::string_view name) {
        const auto found = variables.find(name);
        return found != variables.end() && std::holds_alternative<base::ZonedTime>(found->second);
    });
}

}  // namespace tessaron::tmpl
