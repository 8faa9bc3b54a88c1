/*
 * Holds the parser to its public contract: a text goes through parse_document, and the test looks
 * either at the resulting document or just at the fact of refusal. Texts that should parse mostly
 * go through parsed, which records a failure and yields an empty document, or through
 * first_argument, which builds on it to fetch one value. Texts that should fail call
 * parse_document directly and check has_value, as there is only one error to tell apart. The tests
 * share no state and can run in any order.
 */
#include "sstv_template/kdl/parser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tessaron::tmpl::kdl {
namespace {

// GoogleTest's ASSERT macros return void and cannot be used in a function with a result, so a
// failed parse is recorded with EXPECT and the caller carries on with an empty document.
Document parsed(const std::string& text) {
    auto document = parse_document(text);
    EXPECT_TRUE(document.has_value()) << text;
    return document.value_or(Document{});
}

// Takes the first entry whatever its kind, so the text must put an argument ahead of any property.
// The Null returned for a missing entry is only a filler: ADD_FAILURE has already failed the test,
// even where Null is the expected value.
Value first_argument(const std::string& text) {
    const Document document = parsed(text);
    if (document.nodes.empty() || document.nodes[0].entries.empty()) {
        ADD_FAILURE() << "no argument in " << text;
        return Null{};
    }
    return document.nodes[0].entries[0].value;
}

// Depth 2 gives "a {a {}}": the openers come first, then as many closing braces, with no
// separators.
std::string nested_blocks(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "a {";
    }
    return text + std::string(static_cast<std::size_t>(depth), '}');
}

TEST(KdlParser, KeepsWhatTheTemplateLanguageReads) {
    const Document document = parsed(
        "(layer)rect \"a\" x=(fw)10 y=-2.5 /- skipped=1 x=3 {\n"
        "    fill \"#ff0000\"\n"
        "}\n"
        "\"rect\" #\"rect\"# r\n");
    // ASSERT rather than EXPECT, because the lines below index the nodes and must not run on a
    // shorter list.
    ASSERT_EQ(document.nodes.size(), 2u);

    const Node& rect = document.nodes[0];
    EXPECT_EQ(rect.type, "layer");
    EXPECT_EQ(rect.name, "rect");
    EXPECT_EQ(rect.name_spelling, "rect");
    // The fields are name, type and value, so the second entry is property x with annotation fw.
    // The entry behind `/-` leaves no trace. The int64_t and double spellings matter, as they pick
    // the alternative of Value that the comparison expects.
    const std::vector<Entry> entries = {
        Entry{std::nullopt, std::nullopt, std::string("a")}, Entry{"x", "fw", std::int64_t{10}},
        Entry{"y", std::nullopt, -2.5},
        Entry{"x", std::nullopt, std::int64_t{3}},  // the repeated property stays, in its place
    };
    EXPECT_EQ(rect.entries, entries);
    ASSERT_TRUE(rect.children.has_value());
    ASSERT_EQ(rect.children->size(), 1u);
    EXPECT_EQ((*rect.children)[0].name, "fill");
    EXPECT_EQ((*rect.children)[0].entries[0].value, Value(std::string("#ff0000")));

    // Quoted, raw and bare strings all arrive as the same plain string value. Only a node's name
    // keeps its written form, in name_spelling, which is how "rect" in quotes is told from the
    // bare word.
    const Node& quoted = document.nodes[1];
    EXPECT_EQ(quoted.name, "rect");
    EXPECT_EQ(quoted.name_spelling, "\"rect\"");
    EXPECT_FALSE(quoted.type.has_value());
    EXPECT_EQ(quoted.entries[0].value, Value(std::string("rect")));
    EXPECT_EQ(quoted.entries[1].value, Value(std::string("r")));
    EXPECT_FALSE(quoted.children.has_value());
}

TEST(KdlParser, SpellingKeepsQuotesEscapesAndHashes) {
    const Document document = parsed("#\"a\\b\"# x\n\"r\\u{65}ct\"\n");
    EXPECT_EQ(document.nodes[0].name, "a\\b");
    EXPECT_EQ(document.nodes[0].name_spelling, "#\"a\\b\"#");
    EXPECT_EQ(document.nodes[1].name, "rect");
    EXPECT_EQ(document.nodes[1].name_spelling, "\"r\\u{65}ct\"");
}

TEST(KdlParser, TellsAnEmptyBlockFromNone) {
    const Document document = parsed("a {}\nb\nc /- {}\nd {} /- { x }\ne {\n}\n");
    ASSERT_EQ(document.nodes.size(), 5u);
    // Comparing an optional with a vector is false when the optional is empty, so this one check
    // proves both that the block exists and that it has no nodes.
    EXPECT_EQ(document.nodes[0].children, std::vector<Node>{});
    EXPECT_FALSE(document.nodes[1].children.has_value());
    EXPECT_FALSE(document.nodes[2].children.has_value());
    EXPECT_EQ(document.nodes[3].children, std::vector<Node>{});
    EXPECT_EQ(document.nodes[4].children, std::vector<Node>{});
}

TEST(KdlParser, ReadsEveryKindOfValue) {
    struct Case {
        std::string text;
        Value value;
    };
    // Worked values: 0x1F is 16 + 15 = 31, and -0o17 is -(8 + 7) = -15. The string with a NUL
    // passes its length of 4, since construction from a pointer alone would stop at the NUL. In
    // the multi-line case the closing line has four spaces, so "      two" keeps two of its six.
    const std::vector<Case> cases = {
        {"n 1", std::int64_t{1}},
        {"n +1_000", std::int64_t{1000}},
        {"n 0x1F", std::int64_t{31}},
        {"n -0o17", std::int64_t{-15}},
        {"n 0b1010", std::int64_t{10}},
        {"n 1.5", 1.5},
        {"n 1e3", 1000.0},  // an exponent makes a float
        {"n -0.0", -0.0},
        {"n #true", true},
        {"n #false", false},
        {"n #null", Null{}},
        {"n #inf", std::numeric_limits<double>::infinity()},
        {"n #-inf", -std::numeric_limits<double>::infinity()},
        {"n bare", std::string("bare")},
        {"n \"tab\\there\\u{1F600}\"", std::string("tab\there\xF0\x9F\x98\x80")},
        {"n \"nul\\u{0}\"", std::string("nul\0", 4)},
        {"n #\"raw \\n\"#", std::string("raw \\n")},
        {"n \"\"\"\n    one\n      two\n    \"\"\"", std::string("one\n  two")},
        {"n #\"\"\"\n  \\s\n  \"\"\"#", std::string("\\s")},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(first_argument(text), value) << text;
    }
    // NaN never equals itself, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(std::get<double>(first_argument("n #nan"))));
}

// The negative range reaches one further than the positive: 2^63 is refused as 0x8000000000000000
// but accepted with a minus sign. The limit therefore has to be applied with the sign known.
TEST(KdlParser, IntegersMustFitSixtyFourBits) {
    EXPECT_EQ(first_argument("n 9223372036854775807"), Value(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(first_argument("n -9223372036854775808"), Value(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(first_argument("n -0x8000000000000000"), Value(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(first_argument("n 0x7fff_ffff_ffff_ffff"), Value(std::numeric_limits<std::int64_t>::max()));
    // 18446744073709551616 is 2^64, whose low 64 bits are zero: an accumulator that wrapped round
    // would take it for 0.
    for (const char* text :
         {"n 9223372036854775808", "n -9223372036854775809", "n 0x8000000000000000", "n 18446744073709551616",
          "n 0b1"
          "0000000000000000000000000000000000000000000000000000000000000000",
          "n 0o2000000000000000000000", "n 99999999999999999999999999"}) {
        EXPECT_FALSE(parse_document(text).has_value()) << text;
    }
}

TEST(KdlParser, FloatsMustStayWithinDoubleRange) {
    EXPECT_EQ(first_argument("n 1.7976931348623157e308"), Value(std::numeric_limits<double>::max()));
    EXPECT_EQ(first_argument("n 4.9406564584124654e-324"), Value(std::numeric_limits<double>::denorm_min()));
    // Overflow is not turned into infinity, nor underflow into zero; -1.8e308 lies just past the
    // largest magnitude, about 1.797e308.
    for (const char* text : {"n 1e309", "n -1.8e308", "n 1e-400"}) {
        EXPECT_FALSE(parse_document(text).has_value()) << text;
    }
}

TEST(KdlParser, NestsBlocksUpToTheLimit) {
    EXPECT_TRUE(parse_document(nested_blocks(MAX_BLOCK_DEPTH)).has_value());
    EXPECT_FALSE(parse_document(nested_blocks(MAX_BLOCK_DEPTH + 1)).has_value());
    // Commented-out blocks count as well: they are parsed all the same.
    EXPECT_FALSE(parse_document("x /- " + nested_blocks(MAX_BLOCK_DEPTH + 1).substr(2)).has_value());
}

TEST(KdlParser, HugeRepetitionsNeitherRecurseNorCrash) {
    constexpr std::size_t COUNT = 200000;
    const auto repeated = [](const std::string& piece) {
        std::string text;
        for (std::size_t i = 0; i < COUNT; ++i) {
            text += piece;
        }
        return text;
    };
    // Repeated 200000 times, these pieces leave constructs open or incomplete, far beyond any
    // depth the stack could take if one call were spent on each.
    for (const char* piece : {"a {", "{", "(", "/-", "/- ", "/*", "(t)", "\"", "#", "a ("}) {
        EXPECT_FALSE(parse_document(repeated(piece)).has_value()) << piece;
    }
    // Balanced comments nest without regard to MAX_BLOCK_DEPTH, which limits child blocks only.
    EXPECT_TRUE(parse_document(repeated("/*") + repeated("*/")).has_value());
    EXPECT_TRUE(parse_document(repeated("\\\n")).has_value());
    EXPECT_EQ(parsed(repeated("a;")).nodes.size(), COUNT);
}

TEST(KdlParser, AcceptsAByteOrderMarkOnlyFirst) {
    EXPECT_EQ(parsed("\xEF\xBB\xBFnode").nodes.size(), 1u);
    EXPECT_TRUE(parsed("\xEF\xBB\xBF").nodes.empty());
    for (const char* text : {"node \xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBFnode", "node \"\xEF\xBB\xBF\""}) {
        EXPECT_FALSE(parse_document(text).has_value()) << text;
    }
    // A quoted string cannot hold the mark literally, but its escape is allowed and yields the
    // same three bytes.
    EXPECT_EQ(first_argument("node \"\\u{FEFF}\""), Value(std::string("\xEF\xBB\xBF")));
}

TEST(KdlParser, RefusesKdlOneForms) {
    // Bare keywords need a leading `#`, raw strings have no `r`, a single-line string cannot span
    // lines and `\/` is no escape. The last text shows that a valid argument before the bad one
    // does not help.
    for (const char* text :
         {"node true", "node false", "node null", "node prop=true", "node r\"raw\"", "node r#\"raw\"#",
          "node \"line\nbreak\"", "node \"\\/\"", "node inf", "node -inf", "node nan", "node 1.0 true"}) {
        EXPECT_FALSE(parse_document(text).has_value()) << text;
    }
}

TEST(KdlParser, RefusesBrokenUtf8) {
    // In order: a byte UTF-8 never uses, an overlong NUL, the surrogate U+D800, U+110000 just past
    // the last code point, a truncated sequence and a lone continuation byte.
    for (const char* text : {"node \xFF", "node \xC0\x80", "node \xED\xA0\x80", "node \xF4\x90\x80\x80",
                             "node \xE3\x81", "node \x80"}) {
        EXPECT_FALSE(parse_document(text).has_value()) << text;
    }
}

TEST(KdlParser, KnowsTheUnicodeNewlinesAndSpaces) {
    // Next line and line separator end nodes; an ideographic space and a no-break space separate entries.
    const Document document = parsed(
        "a\xC2\x85"
        "b\xE2\x80\xA8"
        "c\xE3\x80\x80"
        "1\xC2\xA0"
        "2");
    ASSERT_EQ(document.nodes.size(), 3u);
    EXPECT_EQ(document.nodes[2].entries.size(), 2u);
}

TEST(KdlParser, FailsWithTheOneFixedText) {
    const auto result = parse_document("node {");
    // Reading error() from a result that holds a value is undefined, so the test must stop here if
    // the parse succeeds.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ParseError::InvalidDocument);
    EXPECT_EQ(to_string(result.error()), "Failed to parse KDL document");
}

}  // namespace
}  // namespace tessaron::tmpl::kdl
