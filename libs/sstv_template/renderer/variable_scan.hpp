// One scan over a text layer's text for `$$` and `${…}`, shared by the expansion and by the
// questions of which names a text refers to, so that both read a text the same way.
#pragma once

#include <optional>
#include <string_view>

namespace tessaron::tmpl {

struct ScanStep {
    enum class Kind {
        End,           // nothing follows `literal`
        Dollar,        // `$$`: one literal "$"
        Reference,     // `${body}`
        Unterminated,  // a `${` without a later "}"
    };
    std::string_view literal;  // plain text before the step, a lone "$" included
    Kind kind = Kind::End;
    std::string_view name;                   // Reference: the body up to its first ":"
    std::optional<std::string_view> format;  // Reference: what follows that ":", if any
};

// Walks `text` step by step; "$", "{", "}" and ":" are ASCII, so no UTF-8 character is split.
class VariableScanner {
  public:
    explicit VariableScanner(std::string_view text) : m_text(text) {}

    // The next step; after End or Unterminated, End again.
    ScanStep next();

  private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

}  // namespace tessaron::tmpl
