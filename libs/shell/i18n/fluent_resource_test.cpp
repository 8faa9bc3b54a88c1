/*
 * Pins down the accepted Fluent subset from both sides. One table maps resource texts to the exact
 * messages expected, the second maps refused texts to the line and wording of the error, and the
 * duplicate-id error has a test of its own. Messages and errors are compared whole through their
 * equality operators, so a changed reason text in the parser has to be changed here too.
 */
#include "shell/i18n/fluent_resource.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tessaron::shell {
namespace {

using Kind = PatternElement::Kind;

TEST(FluentResource, ReadsTheSubsetTheCataloguesUse) {
    struct Case {
        std::string_view resource;
        std::vector<FluentMessage> messages;
    };
    // The cases cover blanks around the equals sign, CR LF endings, a last line without a line
    // feed, and texts holding no message. In the second, the inner double blanks survive while the
    // leading and trailing ones go. In the escape case, both literals join into one element, so
    // the blank from the second follows the replacement character; a blank inside a literal is not
    // trimmed. The tab in the next case stays because blanks are spaces alone.
    const Case cases[] = {
        {"a = b", {{"a", {{Kind::Text, "b"}}}}},
        {"x-1_y=  text with  blanks   \n", {{"x-1_y", {{Kind::Text, "text with  blanks"}}}}},
        {"a = { $n }%\r\n\n   \nb = {$m}{ $n }",
         {{"a", {{Kind::Variable, "n"}, {Kind::Text, "%"}}},
          {"b", {{Kind::Variable, "m"}, {Kind::Variable, "n"}}}}},
        {R"(q = ${ "{" }x{ "}" }.)", {{"q", {{Kind::Text, "${x}."}}}}},
        {R"(e = { "\"\\\u00e9\u3042\uD800" }{ " " })", {{"e", {{Kind::Text, "\"\\é\u3042\uFFFD "}}}}},
        {"t = \xe3\x81\x82\t\n", {{"t", {{Kind::Text, "\xe3\x81\x82\t"}}}}},
        {"", {}},
        {"\n\n", {}},
    };
    for (const Case& c : cases) {
        const auto messages = parse_fluent_resource(c.resource);
        // The streamed error() is evaluated only when the assertion fails, which is when an error
        // exists to be read.
        ASSERT_TRUE(messages.has_value()) << c.resource << ": " << to_string(messages.error());
        EXPECT_EQ(*messages, c.messages) << c.resource;
    }
}

TEST(FluentResource, RefusesEverythingElse) {
    struct Case {
        std::string_view resource;
        // Counted from 1. The continuation and attribute cases expect 2, since their first line is
        // valid by itself and the second is read as a new message.
        std::size_t line;
        std::string_view reason;
    };
    const Case cases[] = {
        {"# comment", 1, "expected a message id at the start of the line"},
        {"-term = x", 1, "expected a message id at the start of the line"},
        {"a = x\n  continued", 2, "expected a message id at the start of the line"},
        {"a = x\n.attr = y", 2, "expected a message id at the start of the line"},
        {"1a = x", 1, "expected a message id at the start of the line"},
        {"a: x", 1, "expected \"=\" after the message id"},
        {"a", 1, "expected \"=\" after the message id"},
        {"a =   ", 1, "the message has no value"},
        {"a = x }", 1, "unbalanced \"}\" in the pattern"},
        {"a = { $n", 1, "expected \"}\" to close the placeable"},
        {"a = { $n $m }", 1, "expected \"}\" to close the placeable"},
        {"a = {", 1, "expected a variable or a string literal in the placeable"},
        {"a = { b }", 1, "expected a variable or a string literal in the placeable"},
        {"a = { 5 }", 1, "expected a variable or a string literal in the placeable"},
        {"a = { $n ->\n *[x] y\n }", 1, "expected \"}\" to close the placeable"},
        {"a = { $ }", 1, "expected a variable name after \"$\""},
        {"a = { -term }", 1, "expected a variable or a string literal in the placeable"},
        {R"(a = { "x })", 1, "unterminated string literal"},
        {R"(a = { "\n" })", 1, "unknown escape sequence in a string literal"},
        {R"(a = { "\U01F600" })", 1, "unknown escape sequence in a string literal"},
        {R"(a = { "\u12" })", 1, "expected four hexadecimal digits after \"\\u\""},
        {R"(a = { "\u12g4" })", 1, "expected four hexadecimal digits after \"\\u\""},
    };
    for (const Case& c : cases) {
        const auto messages = parse_fluent_resource(c.resource);
        ASSERT_FALSE(messages.has_value()) << c.resource;
        // The reason is a string_view and compares by content, so the table's own literals match
        // the parser's.
        EXPECT_EQ(messages.error(), (FluentParseError{FluentParseError::Kind::Syntax, c.line, c.reason}))
            << c.resource;
    }
}

TEST(FluentResource, ADuplicateIdIsItsOwnError) {
    const auto messages = parse_fluent_resource("a = x\nb = y\n\na = z\n");
    ASSERT_FALSE(messages.has_value());
    EXPECT_EQ(messages.error().kind, FluentParseError::Kind::DuplicateId);
    EXPECT_EQ(messages.error().line, 4u);
    EXPECT_EQ(to_string(messages.error()), "line 4: a message with this id is already defined");
}

}  // namespace
}  // namespace tessaron::shell
