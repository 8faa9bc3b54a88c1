// Feeds the parser mutated and random documents: it must never crash, and whatever it accepts must
// print and parse back to the same canonical form. Deterministic: a fixed seed and a fixed count.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sstv_template/kdl/parser.hpp"
#include "sstv_template/kdl/testing/canonical_printer.hpp"

namespace tessaron::tmpl::kdl {
namespace {

// Between them these hold type annotations, number bases, nested comments, slash-dashes, line
// continuations and the string forms, so a small edit lands inside or beside one of those
// constructs.
const std::vector<std::string> SEEDS = {
    "(layer)rect \"a\" x=(fw)10 y=-2.5e3 /- skipped=1 {\n    fill \"#ff0000\" {\n        stop 0.5\n    "
    "}\n}\n",
    "text \"\"\"\n    Hello ${station.callsign}\n    \\s de \\u{1F600}\n    \"\"\" size=(em)1.5\n",
    "group { line start=0x10 end=-0o7; image #\"a\\b\"# fit=contain }\n/* a /* nested */ note */ n #true "
    "#null\n",
    "n #inf #-inf #nan 0b1_0 1_000.5 \\\n  key=##\"raw \"# quote\"## // trailing\n",
    "/- a { b }\nc /-{ d } {\n    e ##\"\"\"\n    x\n    \"\"\"## \"\\u{41}\\   b\"\n}\n",
};

// Pieces that steer mutations into the grammar's corners.
constexpr std::array<std::string_view, 34> PIECES = {
    "{",
    "}",
    "(",
    ")",
    "\"",
    "\"\"\"",
    "#",
    "##\"",
    "\"#",
    "/-",
    "/*",
    "*/",
    "//",
    "\\",
    "\n",
    "\r\n",
    ";",
    "=",
    " ",
    "\t",
    "0x",
    "1e",
    "_",
    ".",
    "-",
    "+",
    "#true",
    "#nan",
    "\\u{",
    "\xEF\xBB\xBF",
    "\xE2\x80\xA8",
    "\xC2\x85",
    "\xE3\x80\x80",
    "\xF0\x9F\x98",
};

// Makes one or two edits at byte offsets, not character offsets, so an edit can split a multi-byte
// character and produce invalid UTF-8.
std::string mutated(std::string text, std::mt19937& random) {
    const int count = std::uniform_int_distribution<int>(1, 2)(random);
    for (int i = 0; i < count; ++i) {
        // The offset may equal the size: an insertion then appends, an erasure removes nothing,
        // and the overwrite below needs its own check. This also keeps empty text valid as input.
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
            case 0:
                text.insert(at,
                            PIECES[std::uniform_int_distribution<std::size_t>(0, PIECES.size() - 1)(random)]);
                break;
            case 1:
                text.erase(at, std::uniform_int_distribution<std::size_t>(1, 8)(random));
                break;
            case 2:
                if (at < text.size()) {
                    text[at] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
                }
                break;
            default:
                // Repeats up to 16 bytes of the text itself, taken from half the offset: at 20 it
                // copies from 10. substr makes a copy first, so inserting into its own source does
                // no harm.
                text.insert(at,
                            text.substr(at / 2, std::uniform_int_distribution<std::size_t>(1, 16)(random)));
                break;
        }
    }
    return text;
}

// A refusal is a good outcome. For accepted text the two printed forms are compared, not the
// documents, since printing drops repeated properties and the spelling of names, and NaN would
// never compare equal.
void expect_stable_round_trip(const std::string& text) {
    const auto document = parse_document(text);
    if (!document) {
        return;
    }
    const std::string printed = testing::canonical_form(*document);
    const auto reparsed = parse_document(printed);
    ASSERT_TRUE(reparsed.has_value()) << "accepted:\n"
                                      << text << "\nbut not its canonical form:\n"
                                      << printed;
    EXPECT_EQ(testing::canonical_form(*reparsed), printed) << "from:\n" << text;
}

// The engine's numbers are fixed by the C++ standard but those of the distributions are not, so a
// seed repeats the same texts only with the same standard library.
TEST(KdlRobustness, MutatedDocumentsNeverCrashAndRoundTrip) {
    std::mt19937 random(20240611);
    for (int i = 0; i < 40000; ++i) {
        // Five seeds and one to three rounds have no common factor, so fifteen iterations pair
        // each seed with each round count.
        std::string text = SEEDS[static_cast<std::size_t>(i) % SEEDS.size()];
        // Mutations pile up on the same text now and then, to wander further from the seeds.
        for (int round = 0; round <= i % 3; ++round) {
            text = mutated(std::move(text), random);
        }
        expect_stable_round_trip(text);
        // A failed ASSERT in the helper leaves only the helper; without this check the loop would
        // go on and report further texts.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST(KdlRobustness, RandomBytesNeverCrash) {
    std::mt19937 random(7);
    // Drawn as int and narrowed later, because the standard does not allow char as the type of
    // this distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 20000; ++i) {
        std::string text(std::uniform_int_distribution<std::size_t>(0, 64)(random), '\0');
        for (char& c : text) {
            c = static_cast<char>(byte(random));
        }
        expect_stable_round_trip(text);
    }
}

}  // namespace
}  // namespace tessaron::tmpl::kdl
