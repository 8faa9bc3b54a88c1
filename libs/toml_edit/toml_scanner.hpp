// A cursor over TOML text that steps over keys, values, comments and line ends, for the statement
// indexer. It decodes keys but only measures values: their meaning is the full parser's business.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "toml_edit/statement_index.hpp"

namespace tessaron::toml_edit {

class TomlScanner {
  public:
    explicit TomlScanner(std::string_view text, std::size_t position = 0)
        : m_text(text), m_position(position) {}

    std::size_t position() const { return m_position; }
    bool at_end() const { return m_position >= m_text.size(); }
    char peek(std::size_t ahead = 0) const;
    bool take(char expected);

    // Spaces and tabs.
    void skip_blanks();
    // A "#" comment up to, not including, the line's terminator; nothing when not at a "#".
    void skip_comment();
    // At "\n", "\r\n" or the end of the text.
    bool at_line_end() const;
    // Steps over the terminator; false when not at one.
    bool skip_line_end();

    // A dotted key such as `a . "b\tc" . 'd'`, decoded; blanks around the dots are skipped.
    std::optional<KeyPath> key_path();
    // One segment of a dotted key: bare, "basic" or 'literal', decoded.
    std::optional<std::string> key_segment();
    // One value of a key-value line; blanks after it are not taken.
    bool skip_value();
    // A basic, literal or multi-line string at a quote.
    bool skip_string();

  private:
    std::optional<std::string> basic_key();
    bool append_escape(std::string& out);
    bool skip_single_line_string(char quote);
    bool skip_multi_line_string(char quote);
    bool skip_compound();
    bool skip_scalar();
    bool starts_with(std::string_view prefix) const {
        return m_position <= m_text.size() && m_text.substr(m_position).starts_with(prefix);
    }

    std::string_view m_text;
    std::size_t m_position;
};

}  // namespace tessaron::toml_edit
