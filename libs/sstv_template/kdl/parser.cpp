/*
 * Parses KDL text into a Document by recursive descent over one shared Cursor. The text is
 * validated in full before the grammar reads from it, since the cursor decodes without checking.
 * parse_nodes reads nodes up to the end or a closing brace, parse_node reads a name with its
 * entries and child blocks, and a child block leads back to parse_nodes one level deeper. A failed
 * rule throws Refusal from wherever it happens, and parse_document turns that into the error it
 * returns. Parts commented out with `/-` are parsed like the rest and then dropped, so a mistake
 * inside them still refuses the document.
 */
#include "sstv_template/kdl/parser.hpp"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "sstv_template/kdl/characters.hpp"
#include "sstv_template/kdl/cursor.hpp"
#include "sstv_template/kdl/numbers.hpp"
#include "sstv_template/kdl/strings.hpp"

namespace tessaron::tmpl::kdl {
namespace {

// Checks the whole text once, so that the grammar below can decode without checking again. Returns
// where the document starts: past a leading byte order mark.
std::size_t validate_text(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Printable ASCII needs no decoding. 0x7F is left out of the shortcut because it is a
        // disallowed code point, and control bytes go the long way for the same check.
        if (byte >= 0x20 && byte < 0x7F) {
            ++at;
            continue;
        }
        const auto decoded = base::decode_utf8(text.substr(at));
        require(decoded.has_value());
        // Only a mark at offset 0 is accepted and skipped; a later one is refused as a disallowed
        // literal.
        if (at == 0 && decoded->code_point == BYTE_ORDER_MARK) {
            start = decoded->length;
        } else {
            require(!is_disallowed_literal(decoded->code_point));
        }
        at += decoded->length;
    }
    return start;
}

// A string, number or keyword as read, with where it stands in the text.
struct Scalar {
    // `begin` is a byte offset, from which parse_node cuts out the name as it was written.
    Value value;
    std::size_t begin;
    bool is_string() const { return std::holds_alternative<std::string>(value); }
};

class Parser {
  public:
    // Validation runs while the cursor is being built, so a Refusal can already come from this
    // constructor.
    explicit Parser(std::string_view text) : m_cursor(text, validate_text(text)) {}

    Document parse() { return Document{parse_nodes(0)}; }

  private:
    // The nodes of the document (depth 0) or of a child block, up to the end or the block's `}`.
    std::vector<Node> parse_nodes(int depth) {
        std::vector<Node> nodes;
        for (;;) {
            skip_line_space();
            // Running out of text inside a block means its `}` is missing. A stray `}` at depth 0
            // is not caught here: it goes on to parse_node, where read_scalar refuses it.
            if (m_cursor.at_end()) {
                require(depth == 0);
                return nodes;
            }
            if (depth > 0 && m_cursor.peek() == '}') {
                return nodes;
            }
            if (auto node = parse_node(depth)) {
                nodes.push_back(std::move(*node));
            }
        }
    }

    // One node, or nothing when a slashdash comments it out.
    std::optional<Node> parse_node(int depth) {
        const bool commented_out = skip_slashdash();
        Node node;
        if (m_cursor.peek() == '(') {
            node.type = parse_type_annotation();
        }
        skip_node_space();
        Scalar name = read_scalar();
        // Numbers and keywords cannot be names: `5` is refused, `"5"` is accepted.
        require(name.is_string());
        node.name = std::get<std::string>(std::move(name.value));
        // The slice ends at the cursor, so it has to be taken before anything after the name is
        // skipped.
        node.name_spelling = m_cursor.slice(name.begin);
        parse_entries_and_children(node, depth);
        parse_terminator(depth);
        if (commented_out) {
            return std::nullopt;
        }
        return node;
    }

    // Entries need space before them; child blocks need none but come after every entry, and only one
    // of them may stay uncommented.
    void parse_entries_and_children(Node& node, int depth) {
        // Set by commented-out blocks too, so `node /-{} 1` is refused just like `node {} 1`.
        bool block_seen = false;
        for (;;) {
            const bool spaced = skip_node_space();
            if (at_node_end(depth)) {
                return;
            }
            const bool commented_out = skip_slashdash();
            if (m_cursor.peek() == '{') {
                auto children = parse_child_block(depth);
                if (!commented_out) {
                    // A second block that is not commented out is refused; `node {} /-{}` passes.
                    require(!node.children.has_value());
                    node.children = std::move(children);
                }
                block_seen = true;
                continue;
            }
            // Two entries may not touch: `"a""b"` is refused. A `/-` separates as well as a space
            // does, so `node/-1 2` keeps only the argument 2.
            require(!block_seen && (spaced || commented_out));
            Entry entry = parse_entry();
            if (!commented_out) {
                node.entries.push_back(std::move(entry));
            }
        }
    }

    std::vector<Node> parse_child_block(int depth) {
        // Blocks are read by recursion, so this limit also bounds the stack that nested input can
        // use. A block of a top-level node is opened at depth 0 and its nodes have depth 1.
        require(depth < MAX_BLOCK_DEPTH);
        m_cursor.advance();  // {
        std::vector<Node> children = parse_nodes(depth + 1);
        m_cursor.advance();  // }: parse_nodes returns inside a block only on it
        return children;
    }

    // A `}` ends a node only inside a block. At depth 0 it is taken for the start of an entry and
    // refused there.
    bool at_node_end(int depth) const {
        const char32_t c = m_cursor.peek();
        return c == END_OF_TEXT || c == ';' || is_newline(c) || m_cursor.starts_with("//") ||
               (depth > 0 && c == '}');
    }

    // The end of the document and a block's `}` end a node too; neither is taken here.
    void parse_terminator(int depth) {
        // parse_nodes has to see the `}` or the end itself to know that its list is finished.
        if (m_cursor.at_end() || (depth > 0 && m_cursor.peek() == '}')) {
            return;
        }
        if (m_cursor.peek() == ';') {
            m_cursor.advance();
            return;
        }
        if (m_cursor.starts_with("//")) {
            skip_line_comment();
            return;
        }
        // Entries stop only at a node end, and the other kinds are handled above, so a newline is
        // what remains.
        require(m_cursor.skip_newline());
    }

    // An argument `(type)value` or a property `name=(type)value`.
    Entry parse_entry() {
        Entry entry;
        // A leading type always makes an argument. In `(t)a=1` the value is `a`, and the `=` left
        // behind is refused as an entry without space before it.
        if (m_cursor.peek() == '(') {
            entry.type = parse_type_annotation();
            entry.value = parse_value_after_type();
            return entry;
        }
        Scalar first = read_scalar();
        if (first.is_string()) {
            // Whether a string is a property name shows only after the space behind it. If no `=`
            // follows, the cursor goes back, since the next entry needs that space: in `node a b`,
            // `b` would otherwise seem to touch `a`.
            const std::size_t after_first = m_cursor.position();
            skip_node_space();
            if (m_cursor.peek() == '=') {
                m_cursor.advance();
                skip_node_space();
                entry.name = std::get<std::string>(std::move(first.value));
                if (m_cursor.peek() == '(') {
                    entry.type = parse_type_annotation();
                }
                entry.value = parse_value_after_type();
                return entry;
            }
            m_cursor.rewind(after_first);
        }
        entry.value = std::move(first.value);
        return entry;
    }

    Value parse_value_after_type() {
        skip_node_space();
        return read_scalar().value;
    }

    std::string parse_type_annotation() {
        m_cursor.advance();  // (
        skip_node_space();
        Scalar type = read_scalar();
        // `(1)x` is refused because a type has to be a string.
        require(type.is_string());
        skip_node_space();
        require(m_cursor.peek() == ')');
        m_cursor.advance();
        return std::get<std::string>(std::move(type.value));
    }

    Scalar read_scalar() {
        const std::size_t begin = m_cursor.position();
        const char32_t c = m_cursor.peek();
        if (c == '"') {
            return Scalar{read_quoted_string(m_cursor), begin};
        }
        if (c == '#') {
            return Scalar{read_hash_form(), begin};
        }
        // Guarantees a run of at least one character, which classify_bare_word needs because it
        // looks at the first one.
        require(is_identifier_char(c));
        const std::string_view word = read_bare_word();
        switch (classify_bare_word(word)) {
            case BareWord::Identifier:
                return Scalar{std::string(word), begin};
            case BareWord::Number:
                return Scalar{read_number(word), begin};
            case BareWord::Reserved:
                break;
        }
        throw Refusal{};
    }

    // A raw string or one of the keywords `#true`, `#false`, `#null`, `#inf`, `#-inf` and `#nan`.
    Value read_hash_form() {
        // Counting looks ahead without moving, so read_raw_string starts with the cursor still on
        // the first `#`.
        std::size_t hashes = 0;
        while (m_cursor.byte_at(hashes) == '#') {
            ++hashes;
        }
        if (m_cursor.byte_at(hashes) == '"') {
            return read_raw_string(m_cursor);
        }
        require(hashes == 1);
        m_cursor.advance();
        // The whole word is taken before comparing, so `#trueish` is refused rather than read as
        // `#true` with a rest. A lone `#` gives an empty word and fails the last check.
        const std::string_view word = read_bare_word();
        if (word == "true") {
            return true;
        }
        if (word == "false") {
            return false;
        }
        if (word == "null") {
            return Null{};
        }
        if (word == "inf") {
            return std::numeric_limits<double>::infinity();
        }
        if (word == "-inf") {
            return -std::numeric_limits<double>::infinity();
        }
        require(word == "nan");
        return std::numeric_limits<double>::quiet_NaN();
    }

    std::string_view read_bare_word() {
        const std::size_t begin = m_cursor.position();
        while (is_identifier_char(m_cursor.peek())) {
            m_cursor.advance();
        }
        return m_cursor.slice(begin);
    }

    // `/-` and the line space after it; says whether there was one.
    bool skip_slashdash() {
        if (!m_cursor.starts_with("/-")) {
            return false;
        }
        m_cursor.advance_bytes(2);
        // Newlines may follow too, so a `/-` can stand on the line above what it comments out.
        skip_line_space();
        return true;
    }

    // Spaces, block comments and line continuations; says whether any was there.
    bool skip_node_space() {
        bool skipped = false;
        for (;;) {
            if (is_unicode_space(m_cursor.peek())) {
                m_cursor.advance();
            } else if (m_cursor.starts_with("/*")) {
                skip_block_comment();
            } else if (m_cursor.peek() == '\\') {
                skip_line_continuation();
            } else {
                return skipped;
            }
            skipped = true;
        }
    }

    // Node space, newlines and line comments between nodes.
    void skip_line_space() {
        // Each round moves the cursor forward or returns, so the loop ends even on empty text.
        for (;;) {
            if (skip_node_space() || m_cursor.skip_newline()) {
                continue;
            }
            if (m_cursor.starts_with("//")) {
                skip_line_comment();
                continue;
            }
            return;
        }
    }

    // After the backslash only spaces and block comments may come before the line ends, by a
    // newline, a line comment or the end of the text. skip_node_space would not do here, as it
    // would accept a second backslash on the same line.
    void skip_line_continuation() {
        m_cursor.advance();  // backslash
        while (is_unicode_space(m_cursor.peek()) || m_cursor.starts_with("/*")) {
            if (m_cursor.starts_with("/*")) {
                skip_block_comment();
            } else {
                m_cursor.advance();
            }
        }
        if (m_cursor.starts_with("//")) {
            skip_line_comment();
            return;
        }
        require(m_cursor.at_end() || m_cursor.skip_newline());
    }

    // Through the end of the line, its newline included.
    void skip_line_comment() {
        while (!m_cursor.at_end() && !is_newline(m_cursor.peek())) {
            m_cursor.advance();
        }
        // Does nothing when the comment ran to the end of the text.
        m_cursor.skip_newline();
    }

    // Block comments nest; a counter rather than recursion keeps deep nesting off the stack.
    void skip_block_comment() {
        m_cursor.advance_bytes(2);
        for (std::size_t open = 1; open > 0;) {
            require(!m_cursor.at_end());
            if (m_cursor.starts_with("/*")) {
                m_cursor.advance_bytes(2);
                ++open;
            } else if (m_cursor.starts_with("*/")) {
                m_cursor.advance_bytes(2);
                --open;
            } else {
                m_cursor.advance();
            }
        }
    }

    Cursor m_cursor;
};

}  // namespace

std::string to_string(ParseError error) {
    switch (error) {
        case ParseError::InvalidDocument:
            break;
    }
    return "Failed to parse KDL document";
}

// The parser is built inside the try block because validation may throw as well. Only Refusal is
// caught; other exceptions, such as a failed allocation, pass through to the caller.
std::expected<Document, ParseError> parse_document(std::string_view text) {
    try {
        return Parser(text).parse();
    } catch (const Refusal&) {
        return std::unexpected(ParseError::InvalidDocument);
    }
}

}  // namespace tessaron::tmpl::kdl
