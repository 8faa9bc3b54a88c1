/*
 * Checks the escaping both ways on fixed pairs, on every byte value at once and on malformed text.
 */
#include "storage/file_name_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaron::app {
namespace {

TEST(FileNameBytes, EscapesWhatIsNotPrintableAsciiAndReadsItBack) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The NUL case gives its length, as a plain literal would end at the zero byte.
    const std::vector<Case> cases = {
        {"bad\xFF\xFE.kdl", "bad\\xFF\\xFE.kdl"},
        {"plain name.png", "plain name.png"},
        {"back\\slash", "back\\\\slash"},
        {"\xC3\xA4 \x7F\n", "\\xC3\\xA4 \\x7F\\x0A"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escape_file_name(c.bytes), c.text);
        EXPECT_EQ(unescape_file_name(c.text), c.bytes) << c.text;
    }
    std::string every_byte;
    for (int byte = 0; byte < 256; ++byte) {
        every_byte.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(unescape_file_name(escape_file_name(every_byte)), every_byte);
}

TEST(FileNameBytes, RefusesTextThatNoEscapingMakes) {
    // The entries fail at different checks: a lone final backslash, an unknown escape, too few
    // digits, a non-digit, a sign, and raw bytes that needed escaping.
    for (const std::string text : {"end\\", "\\q", "\\x4", "\\xG0", "\\x+1", "tab\tinside", "\xC3\xA4"}) {
        EXPECT_EQ(unescape_file_name(text), std::nullopt) << text;
    }
    // Lower-case digits are read although the writer makes upper-case ones, so escaping the result
    // again gives "\xFF".
    EXPECT_EQ(unescape_file_name("\\xff"), std::string("\xFF"));
}

}  // namespace
}  // namespace tessaron::app
