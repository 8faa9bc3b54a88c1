/*
 * Tests find_key_bounds_violation from both sides of its limits. One table holds texts that must
 * be refused, with the exact message, line and column, and another holds texts that must pass,
 * many of them right at a limit or full of dots and brackets that are not keys. Two small helpers
 * build the long inputs, and the last test runs the check on the kept files.
 */
#include "toml_edit/key_bounds.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tessaron::toml_edit {
namespace {

// With one-letter segments, n of them take 2n - 1 bytes. Even dotted(40'000) is thus refused for
// depth, at its 65th segment and 129 bytes, long before the byte limit.
std::string dotted(std::size_t segments, std::string_view segment = "k") {
    std::string key;
    for (std::size_t i = 0; i < segments; ++i) {
        key += (i == 0 ? "" : ".") + std::string(segment);
    }
    return key;
}

std::string repeated(std::string_view text, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// The limits are written out as numbers, so a change to either constant or to the wording has to
// be made here too.
constexpr std::string_view TOO_DEEP = "keys and tables nest deeper than 64 levels";
constexpr std::string_view TOO_LONG = "a key or table header is longer than 4096 bytes";

TEST(KeyBounds, RefusesKeysHeadersAndNestingBeyondTheBounds) {
    struct Case {
        std::string name;
        std::string text;
        std::string_view description;
        std::size_t line;
        std::size_t column;
    };
    // Columns point at the key or bracket that breaks the bound. In the nested inline tables "a"
    // is level 1 and the 64th "b" level 65; "a = " takes 4 columns and each "{b = " 5, so that "b"
    // stands at 4 + 5 * 63 + 2 = 321. The quoted key has 4095 letters and two quotes, 4097 bytes.
    const std::vector<Case> cases = {
        {"a dotted key of 40000 parts", dotted(40'000) + " = 1\n", TOO_DEEP, 1, 1},
        {"a header of 40000 parts", "[" + dotted(40'000, "t") + "]\n", TOO_DEEP, 1, 2},
        {"an array-of-tables header", "[[" + dotted(65, "t") + "]]\n", TOO_DEEP, 1, 3},
        {"a key one level too deep", dotted(65) + " = 1\n", TOO_DEEP, 1, 1},
        {"header and key together", "[" + dotted(32, "t") + "]\n" + dotted(33) + " = 1\n", TOO_DEEP, 2, 1},
        {"a dotted key in an inline table", "a = {" + dotted(40'000) + " = 1}\n", TOO_DEEP, 1, 6},
        {"an inline table in an array", "a = [\n  {b = 1},\n  {" + dotted(64) + " = 1},\n]\n", TOO_DEEP, 3,
         4},
        {"nested inline tables", "a = " + repeated("{b = ", 64) + "1" + repeated("}", 64) + "\n", TOO_DEEP, 1,
         4 + 5 * 63 + 2},
        {"nested arrays", "a = " + repeated("[", 64) + repeated("]", 64) + "\n", TOO_DEEP, 1, 5 + 63},
        {"a long bare key", std::string(4097, 'k') + " = 1\n", TOO_LONG, 1, 1},
        {"a long quoted key", "x = 1\n[\"" + std::string(4095, 'k') + "\"]\n", TOO_LONG, 2, 2},
        {"after text in other scripts", "# 日本語\nname = \"局\" # 局\n" + dotted(70) + " = 1\n", TOO_DEEP, 3,
         1},
        {"the column counts code points", "a = {\"é\" = 1, " + dotted(70) + " = 2}\n", TOO_DEEP, 1, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto violation = find_key_bounds_violation(c.text);
        ASSERT_TRUE(violation.has_value());
        EXPECT_EQ(violation->description, c.description);
        EXPECT_EQ(violation->line, c.line);
        EXPECT_EQ(violation->column, c.column);
    }
}

TEST(KeyBounds, AcceptsWhatStaysWithinThemAndWhatOnlyLooksLikeKeys) {
    struct Case {
        std::string name;
        std::string text;
    };
    // A new header starts the depth afresh: after [a] a key of 60 parts reaches 61 levels, where
    // adding to the earlier section would give 120. The quoted key with 999 dots is a single
    // segment of 2001 bytes.
    const std::vector<Case> cases = {
        {"64 levels of key", dotted(64) + " = 1\n"},
        {"64 levels of header and key", "[" + dotted(32, "t") + "]\n" + dotted(32) + " = 1\n"},
        {"a later shallower section", "[" + dotted(60, "t") + "]\n[a]\n" + dotted(60) + " = 1\n"},
        {"4096 bytes of key", std::string(4096, 'k') + " = 1\n"},
        {"dots inside a quoted key", "\"" + dotted(1000) + "\" = 1\n"},
        {"dots in numbers and dates",
         "a = 1.5\nb = 1979-05-27 07:32:00.999\nc = [1.5, 1979-05-27 07:32:00]\n"},
        {"a comment", "# " + dotted(1000) + " = 1\na = 1 # " + dotted(1000) + "\n"},
        {"brackets in strings", "a = [\"" + repeated("[{", 100) + "\", '" + repeated("]}", 100) + "']\n"},
        {"a multi-line string", "a = \"\"\"\n" + dotted(1000) + " = 1\n[" + dotted(1000) + "]\n\"\"\"\n"},
        {"a multi-line array with comments", "a = [ # " + repeated("[", 100) + "\n  1,\n  2, # ]\n]\n"},
        {"a byte order mark and CRLF", "\xEF\xBB\xBF[a]\r\nb = {c.d = [1, {e = 2}]}\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(find_key_bounds_violation(c.text).has_value());
    }
}

TEST(KeyBounds, TheKeptTestFilesPass) {
    for (const char* name : {"hand_kept.toml", "odd_layout.toml"}) {
        std::ifstream file(std::string(TESSARON_SOURCE_DIR "/libs/toml_edit/testdata/") + name,
                           std::ios::binary);
        // A file that failed to open would read as empty text, which has no violation, and the
        // test would pass without checking a thing.
        ASSERT_TRUE(file.good()) << name;
        std::ostringstream text;
        text << file.rdbuf();
        EXPECT_FALSE(find_key_bounds_violation(text.str()).has_value()) << name;
    }
}

}  // namespace
}  // namespace tessaron::toml_edit
