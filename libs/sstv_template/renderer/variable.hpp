// Expansion of `$$`, `${name}` and `${name:format}` in a text layer's text, and the two questions that
// decide when a composition goes stale: does a layer show radio data, does it show a time.
#pragma once

#include <cstddef>
#include <expected>
#include <iterator>
#include <string>
#include <string_view>

#include "sstv_template/error.hpp"
#include "sstv_template/parser/layer.hpp"
#include "sstv_template/renderer/variable_scan.hpp"
#include "sstv_template/renderer/variable_value.hpp"

namespace tessaron::tmpl {

// `text` with every reference replaced by its value's text form, or by the timestamp formatted with
// the reference's format. Fails with InvalidTemplate (unterminated reference, invalid name),
// VariableFormat (empty format, a format on a non-timestamp, a format the formatter refuses) or
// MissingVariable; nothing partial is returned. Any thread.
[[nodiscard]] std::expected<std::string, TemplateError> expand_variables(std::string_view text,
                                                                         const TemplateVariables& variables);

// The names `text` refers to, in order and unchecked, read lazily the way expand_variables reads
// them; an unterminated `${` ends the sequence. Never fails. The text must outlive the range.
class VariableReferences {
  public:
    class iterator {
      public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        explicit iterator(std::string_view text) : m_scanner(text) { ++*this; }

        std::string_view operator*() const { return m_name; }
        iterator& operator++();
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return m_done; }

      private:
        VariableScanner m_scanner{{}};
        std::string_view m_name;
        bool m_done = true;
    };

    explicit VariableReferences(std::string_view text) : m_text(text) {}
    iterator begin() const { return iterator(m_text); }
    std::default_sentinel_t end() const { return {}; }

  private:
    std::string_view m_text;
};

inline VariableReferences variable_references(std::string_view text) {
    return VariableReferences(text);
}

// True for a text layer that refers to a name beginning "radio.", or a group holding one at any depth.
bool uses_radio_variables(const Layer& layer);

// True for a text layer that refers to a name whose value in `variables` is a Timestamp, or a group
// holding one at any depth. A missing name does not count.
bool uses_timestamp_variables(const Layer& layer, const TemplateVariables& variables);

}  // namespace tessaron::tmpl
