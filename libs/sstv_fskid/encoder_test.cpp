/*
 * Checks encoded frames symbol by symbol, then tone by tone. Helpers build a frame from plain text
 * and cut its array to the symbols in use, so that cases read as literal byte lists. In those
 * lists a character is its code less 0x20, kept to six bits, and a check is the exclusive or of
 * the symbols it covers.
 */
#include "sstv_fskid/encoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaron::fskid {
namespace {

constexpr std::uint64_t MS = 1'000'000'000;

std::vector<std::uint8_t> symbols_of(const FskIdFrame& frame) {
    return {frame.symbols.begin(), frame.symbols.begin() + frame.count};
}

// GoogleTest's fatal assertions need a void function, hence ADD_FAILURE. A refused call sign
// yields an empty frame, a refused extension a frame without one.
FskIdFrame frame_for(std::string_view call, std::optional<std::string_view> extension = std::nullopt) {
    auto value = FskIdValue::parse(call);
    if (!value) {
        ADD_FAILURE() << call;
        return {};
    }
    std::optional<FskIdExtension> ext;
    if (extension) {
        ext = FskIdExtension::from_text(*extension);
        if (!ext) {
            ADD_FAILURE() << *extension;
        }
    }
    return encode_fskid_frame(*value, ext);
}

TEST(EncodeFskIdFrame, CallSignFrame) {
    // The check 0x3A is the exclusive or of the six call sign symbols; the start symbol and the
    // closing 0x01 stay out of it.
    const FskIdFrame frame = frame_for("JA1ABC");
    EXPECT_EQ(symbols_of(frame),
              (std::vector<std::uint8_t>{0x2A, 0x2A, 0x21, 0x11, 0x21, 0x22, 0x23, 0x01, 0x3A}));
    EXPECT_EQ(frame.position, 0);
    // Nine symbols: 100 + 22 + 9 × 132 + 100 = 1,410 ms.
    EXPECT_EQ(frame.duration_ps(), 1410 * MS);
}

TEST(EncodeFskIdFrame, BlankIsSymbolZero) {
    // A lone blank never survives parse's trimming; inside a call sign it is symbol 0.
    EXPECT_EQ(symbols_of(frame_for("A B")), (std::vector<std::uint8_t>{0x2A, 0x21, 0x00, 0x22, 0x01, 0x03}));
}

struct ExtensionCase {
    std::string extension;
    std::vector<std::uint8_t> tail;  // the symbols after the call sign's check
};

TEST(EncodeFskIdFrame, NumericAndTextExtensions) {
    // The numeric check takes in the leading 0x02: 1234 is 19 × 64 + 18, giving 0x13, 0x12 and
    // 0x13 ^ 0x12 ^ 0x02 = 0x03. A text check covers the text alone, so empty text has check 0.
    const ExtensionCase cases[] = {
        {"007", {0x02, 0x00, 0x07, 0x05}},
        {"000", {0x02, 0x00, 0x00, 0x02}},
        {"999", {0x02, 0x0F, 0x27, 0x0F ^ 0x27 ^ 0x02}},
        {"1234", {0x02, 0x13, 0x12, 0x03}},
        {"4095", {0x02, 0x3F, 0x3F, 0x02}},
        {"001234", {0x02, 0x13, 0x12, 0x03}},
        {"4096", {0x14, 0x10, 0x19, 0x16, 0x01, 0x14 ^ 0x10 ^ 0x19 ^ 0x16}},
        {"0999", {0x10, 0x19, 0x19, 0x19, 0x01, 0x10 ^ 0x19}},
        {"5000", {0x15, 0x10, 0x10, 0x10, 0x01, 0x15 ^ 0x10}},
        {"000999", {0x10, 0x10, 0x10, 0x19, 0x19, 0x19, 0x01, 0x10 ^ 0x19}},
        {"12", {0x11, 0x12, 0x01, 0x03}},
        {"", {0x01, 0x00}},
        {"5NN", {0x15, 0x2E, 0x2E, 0x01, 0x15}},
        // Lower-case bytes keep six bits: 'a' - 0x20 = 0x41 is sent as 0x01.
        {"a", {0x01, 0x01, 0x41 & 0x3F}},
    };
    const std::vector<std::uint8_t> head = symbols_of(frame_for("K1ABC"));
    for (const ExtensionCase& c : cases) {
        std::vector<std::uint8_t> expected = head;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(symbols_of(frame_for("K1ABC", c.extension)), expected) << "extension " << c.extension;
    }
}

TEST(EncodeFskIdFrame, LongestFrameFillsEverySymbol) {
    const FskIdFrame frame = frame_for("ABCDEFGHIJKLMNOP", "QRSTUVWXY");
    // 1 + 16 + 2 symbols for the call sign and 9 + 2 for the extension make 30, which puts the
    // second 0x01 at index 28.
    EXPECT_EQ(frame.count, FSKID_MAX_SYMBOLS);
    EXPECT_EQ(frame.symbols[28], 0x01);
    for (std::uint8_t symbol : frame.symbols) {
        EXPECT_LE(symbol, 0x3F);
    }
}

TEST(FskIdFrame, OnAirTonesAreLeadStartBitsAndTrail) {
    FskIdFrame frame = frame_for("JA1ABC");
    ASSERT_EQ(frame.tone_count(), 6 * 9 + 3);
    std::vector<FskTone> tones;
    while (const auto tone = frame.next_tone()) {
        tones.push_back(*tone);
    }
    EXPECT_FALSE(frame.next_tone().has_value());
    ASSERT_EQ(tones.size(), frame.tone_count());
    EXPECT_EQ(tones.front(), (FskTone{2100, 100 * MS}));
    EXPECT_EQ(tones[1], (FskTone{1900, 22 * MS}));
    EXPECT_EQ(tones.back(), (FskTone{2100, 100 * MS}));

    // The first bit, the lowest of 0x2A (a 0), starts 122 ms in at 2,100 Hz.
    std::uint64_t start = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        start += tones[i].duration_ps;
    }
    EXPECT_EQ(start, 122 * MS);
    EXPECT_EQ(tones[2].frequency_hz, 2100u);

    std::uint64_t total = 0;
    for (std::size_t step = 0; step < tones.size(); ++step) {
        total += tones[step].duration_ps;
        if (step >= 2 && step + 1 < tones.size()) {
            // Lead and start element take steps 0 and 1: step 9 is bit 7, which is bit 1 of symbol
            // 1.
            const unsigned bit_index = static_cast<unsigned>(step - 2);
            const bool bit = ((frame.symbols[bit_index / 6] >> (bit_index % 6)) & 1) != 0;
            EXPECT_EQ(tones[step], (FskTone{bit ? 1900u : 2100u, 22 * MS})) << "step " << step;
        }
    }
    EXPECT_EQ(total, frame.duration_ps());
}

}  // namespace
}  // namespace tessaron::fskid
