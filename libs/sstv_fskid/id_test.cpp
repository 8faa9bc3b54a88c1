/*
 * Pins down which texts the factories accept and what each refusal reports. Call signs go through
 * parse, with trimming, and through from_received, without it; extensions are checked for length
 * and ASCII only. Refusal cases check the error value and its display text together.
 */
#include "sstv_fskid/id.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessaron::fskid {
namespace {

TEST(FskIdValue, ParseTrimsAndKeepsTheCallSign) {
    auto value = FskIdValue::parse("  K1ABC  ");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->text(), "K1ABC");
    // U+3000, the ideographic space, is three bytes in UTF-8, so trimming has to work on code
    // points and not on single bytes.
    EXPECT_EQ(FskIdValue::parse("\u3000JA1ABC\t")->text(), "JA1ABC");
    EXPECT_EQ(FskIdValue::parse(" A B ")->text(), "A B");
    EXPECT_EQ(FskIdValue::parse("W1AW/P \"_@[]^")->text(), "W1AW/P \"_@[]^");
    // Sixteen bytes is the longest call sign accepted.
    const std::string sixteen(16, 'Q');
    EXPECT_EQ(FskIdValue::parse(sixteen)->text(), sixteen);
}

struct ParseErrorCase {
    std::string text;
    FskIdError error;
    std::string message;
};

TEST(FskIdValue, ParseRefusalsAndTheirTexts) {
    // Offsets count bytes. É is 0xC3 0x89 in UTF-8, so its first byte is named. The embedded null
    // needs the explicit length 3, since a plain literal would end at it.
    const ParseErrorCase cases[] = {
        {"", FskIdError::empty(), "FSKID must not be empty"},
        {"   \t ", FskIdError::empty(), "FSKID must not be empty"},
        {std::string(17, 'A'), FskIdError::too_long(), "FSKID must not exceed 16 bytes"},
        {" " + std::string(17, 'A') + " ", FskIdError::too_long(), "FSKID must not exceed 16 bytes"},
        {"JA1abc", FskIdError::invalid_byte(0x61, 3), "invalid FSKID byte 0x61 at offset 3"},
        {"HI!", FskIdError::invalid_byte(0x21, 2), "invalid FSKID byte 0x21 at offset 2"},
        {"A\tB", FskIdError::invalid_byte(0x09, 1), "invalid FSKID byte 0x09 at offset 1"},
        {"AB`", FskIdError::invalid_byte(0x60, 2), "invalid FSKID byte 0x60 at offset 2"},
        {"\u00C9A", FskIdError::invalid_byte(0xC3, 0), "invalid FSKID byte 0xc3 at offset 0"},
        {std::string("A\0B", 3), FskIdError::invalid_byte(0x00, 1), "invalid FSKID byte 0x00 at offset 1"},
        {"ABC\x7F", FskIdError::invalid_byte(0x7F, 3), "invalid FSKID byte 0x7f at offset 3"},
    };
    for (const ParseErrorCase& c : cases) {
        auto value = FskIdValue::parse(c.text);
        ASSERT_FALSE(value.has_value()) << c.text;
        EXPECT_EQ(value.error(), c.error) << c.text;
        EXPECT_EQ(to_string(value.error()), c.message) << c.text;
    }
}

// Blanks at the ends and 0x21 survive here, while 0x6A, the lower-case j, and 0x1F fall outside
// 0x20 to 0x5F.
TEST(FskIdValue, FromReceivedKeepsEveryOnAirByte) {
    EXPECT_EQ(FskIdValue::from_received("!JA1ABC")->text(), "!JA1ABC");
    EXPECT_EQ(FskIdValue::from_received(" A_ ")->text(), " A_ ");
    EXPECT_EQ(FskIdValue::from_received(std::string(16, '!'))->text(), std::string(16, '!'));
    EXPECT_EQ(FskIdValue::from_received(""), std::nullopt);
    EXPECT_EQ(FskIdValue::from_received(std::string(17, 'Q')), std::nullopt);
    EXPECT_EQ(FskIdValue::from_received("ja1abc"), std::nullopt);
    EXPECT_EQ(FskIdValue::from_received("A\x1F"), std::nullopt);
}

TEST(FskIdExtension, TakesUpToNineAsciiBytes) {
    EXPECT_EQ(FskIdExtension::from_text("")->text(), "");
    EXPECT_EQ(FskIdExtension::from_text("123456789")->text(), "123456789");
    EXPECT_FALSE(FskIdExtension::from_text("1234567890").has_value());
    // é takes two bytes in UTF-8, both above 0x7F.
    EXPECT_FALSE(FskIdExtension::from_text("\u00E9").has_value());
}

}  // namespace
}  // namespace tessaron::fskid
