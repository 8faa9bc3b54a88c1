/*
 * Checks the statement index from four sides: hand-written documents with their expected
 * statements, exact offsets and section numbers, inputs that must be refused, and randomly spliced
 * bytes that must not throw. A last test compares value offsets with those toml++ reports for the
 * same text. describe and describe_all turn an index into short strings, cutting values out by
 * their recorded spans, so a wrong offset shows up as wrong text.
 */
#include "toml_edit/statement_index.hpp"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"

namespace tessaron::toml_edit {
namespace {

// One statement as "[a.b]", "[[a]]" or "a.b=<value bytes>", paths joined by "/".
std::string describe(std::string_view text, const Statement& statement) {
    std::string path;
    for (const auto& segment : statement.path) {
        // The slash keeps segments apart from dots inside a quoted key: `op.nick` gives op/nick,
        // while `"op.name"` stays op.name.
        path += (path.empty() ? "" : "/") + segment;
    }
    switch (statement.kind) {
        case StatementKind::Table:
            return "[" + path + "]";
        case StatementKind::ArrayOfTables:
            return "[[" + path + "]]";
        case StatementKind::KeyValue:
            break;
    }
    return path + "=" +
           std::string(text.substr(statement.value.begin, statement.value.end - statement.value.begin));
}

std::vector<std::string> describe_all(std::string_view text) {
    const auto index = index_statements(text);
    // EXPECT rather than ASSERT, because the fatal form cannot be used in a function that returns
    // a value. After a refusal the loop below runs over an empty list.
    EXPECT_TRUE(index.has_value()) << text;
    std::vector<std::string> out;
    for (const auto& statement : index ? index->statements : std::vector<Statement>{}) {
        out.push_back(describe(text, statement));
    }
    return out;
}

TEST(StatementIndex, FindsHeadersKeysAndValueBytes) {
    struct Case {
        std::string_view text;
        std::vector<std::string> statements;
    };
    // The expected values are raw source bytes: quotes, inner comments and line breaks stay, while
    // keys are decoded. In `'''x''''` the first of the four closing quotes is part of the string,
    // so the value keeps all four.
    const std::vector<Case> cases = {
        {"", {}},
        {"# only a comment\n\n", {}},
        {"a = 1", {"a=1"}},
        {"a=1 # note\r\nb = 'x' \r\n", {"a=1", "b='x'"}},
        {"[t]\nk = 0x1F\n[[arr]]\nn = 3_500_000\n", {"[t]", "t/k=0x1F", "[[arr]]", "arr/n=3_500_000"}},
        {"[ a . \"b.c\" . 'd' ]\n\"k\\u00e9\\t\" = true\n", {"[a/b.c/d]", "a/b.c/d/ké\t=true"}},
        {"op.nick = \"x\"\n\"op.name\" = \"y\"\n", {"op/nick=\"x\"", "op.name=\"y\""}},
        {"d = 1979-05-27 07:32:00Z # a date with a blank\n", {"d=1979-05-27 07:32:00Z"}},
        {"s = \"\"\"\none \"\" two\\\"\"\"\"\"\nt = '''x''''\n",
         {"s=\"\"\"\none \"\" two\\\"\"\"\"\"", "t='''x''''"}},
        {"a = [\n  1, # one ]\n  \"]\",\n  [2],\n]\nb = 2\n",
         {"a=[\n  1, # one ]\n  \"]\",\n  [2],\n]", "b=2"}},
        {"i = { x = { y = \"}\" } }\n", {"i={ x = { y = \"}\" } }"}},
        {"\xEF\xBB\xBFk = 1\n", {"k=1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe_all(c.text), c.statements) << c.text;
    }
}

TEST(StatementIndex, MarksLinesSectionsShapesAndLineEnding) {
    // Yields four statements: a is 0, the header 1, b 2 and c 3. The blank line gets no entry, and
    // the missing newline at the end makes c stop at the text's size.
    const std::string text = "a = 1 # c\r\n\r\n[t]\r\n  b = [1,\r\n 2]\r\nc = {x = 1}";
    const auto index = index_statements(text);
    ASSERT_TRUE(index.has_value());
    ASSERT_EQ(index->statements.size(), 4U);
    EXPECT_EQ(index->line_ending, "\r\n");
    const auto& a = index->statements[0];
    EXPECT_EQ(text.substr(a.lines.begin, a.lines.end - a.lines.begin), "a = 1 # c\r\n");
    // The comment counts as content: `a = 1 # c` is nine bytes, so content_end is 9, where the
    // terminator starts.
    EXPECT_EQ(a.content_end, text.find("\r\n"));
    EXPECT_EQ(a.section, ROOT_SECTION);
    const auto& b = index->statements[2];
    EXPECT_EQ(text.substr(b.lines.begin, b.lines.end - b.lines.begin), "  b = [1,\r\n 2]\r\n");
    // The index of `[t]` in the statement list, not a count of headers.
    EXPECT_EQ(b.section, 1U);
    EXPECT_EQ(b.key_depth, 1U);
    EXPECT_EQ(b.shape, ValueShape::Array);
    const auto& c = index->statements[3];
    EXPECT_EQ(c.shape, ValueShape::InlineTable);
    EXPECT_EQ(c.lines.end, text.size());
}

TEST(StatementIndex, RefusesWhatItCannotPlace) {
    // The cases cover a missing equals sign or value, strings, arrays and headers left open, an
    // empty key after a good line, an unknown escape and a surrogate code point.
    for (const std::string_view text : {"a", "a = ", "a = \"open", "a = [1,", "[t", "[[t]\n", "a = 1\n= 2",
                                        "\"\\q\" = 1", "\"\\uD800\" = 1", "a = '''open"}) {
        EXPECT_FALSE(index_statements(text).has_value()) << text;
    }
}

// Whatever the bytes, the indexer answers; cut and spliced pieces of real documents reach the
// corners of strings, arrays and escapes that hand-written cases miss.
TEST(StatementIndex, AnswersForAnyBytes) {
    // Ends in an open string whose last byte is a backslash, so stepping over an escape reaches
    // past the end of the text.
    const std::string source =
        "a = \"x\\\"y\" # c\r\n[t . 'u']\n\"k\\u00e9\" = [1, [2, \"]\"], {x = '}'}]\ns = \"\"\"\nm\"\"\"\"\n"
        "l = '''q''''\n[[arr]]\nd = 1979-05-27 07:32:00Z\n\xEF\xBB\xBF\\U0001F600 = \"\\";
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(20261215);
    for (int round = 0; round < 20000; ++round) {
        std::string text = source;
        for (int cut = 0; cut < 3; ++cut) {
            const std::size_t at = random() % (text.size() + 1);
            const std::size_t from = random() % source.size();
            // Clamped to the size because substr throws when its start lies beyond the end; at
            // itself may equal the size, which appends.
            const std::size_t drop = std::min(text.size(), at + random() % 8);
            text = text.substr(0, at) + source.substr(from, random() % 8) + text.substr(drop);
        }
        // Both an index and nullopt are fine here; only an exception fails the round.
        EXPECT_NO_THROW(static_cast<void>(index_statements(text))) << text;
    }
}

// toml++ gives line and column with the column counted in code points; as a byte offset that must
// be where the indexer found the value.
std::size_t byte_offset(std::string_view text, const toml::source_position& position) {
    std::size_t offset = 0;
    for (toml::source_index line = 1; line < position.line; ++line) {
        offset = text.find('\n', offset) + 1;
    }
    for (toml::source_index column = 1; column < position.column; ++column) {
        // Moves by the bytes of one code point. In the line `"clé" = 0xff` the value is at column
        // 9, which is eight code points but nine bytes into the line, as é takes two.
        offset += base::decode_utf8(text.substr(offset))->length;
    }
    return offset;
}

TEST(StatementIndex, AgreesWithTheFullParserOnValuePositions) {
    const std::string text =
        "# généralités\nnom = \"Ünïcödé\" ; \n"
        "[rig]\n\"clé\" = 0xff # commentaire é\nports.rig.address = \"127.0.0.1:4532\"\n"
        "list = [\n  \"é\",\n  2,\n]\n[[bands]]\nname = \"80 m\"\nlow = 3_500_000\n";
    // Cuts the blank and semicolon after the first value, since TOML allows only a comment there.
    // The second blank stays, so the value is followed by a trailing blank.
    const std::string valid = text.substr(0, text.find(" ; ")) + text.substr(text.find(" ; ") + 2);
    const auto table = toml::parse(valid);
    const auto index = index_statements(valid);
    ASSERT_TRUE(index.has_value());
    std::size_t checked = 0;
    for (const auto& statement : index->statements) {
        // Headers have no value to compare, and a path through bands meets an array, on which the
        // as_table walk below would yield null.
        if (statement.kind != StatementKind::KeyValue || statement.path.front() == "bands") {
            continue;
        }
        const toml::node* node = &table;
        for (const auto& segment : statement.path) {
            node = node->as_table()->get(segment);
            ASSERT_NE(node, nullptr);
        }
        EXPECT_EQ(byte_offset(valid, node->source().begin), statement.value.begin) << statement.path.back();
        ++checked;
    }
    // Guards against a loop that compares nothing: the four are nom, clé, ports.rig.address and
    // list.
    EXPECT_EQ(checked, 4U);
}

}  // namespace
}  // namespace tessaron::toml_edit
