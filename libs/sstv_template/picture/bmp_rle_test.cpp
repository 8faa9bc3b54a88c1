/*
 * Runs decode_run_lengths over a table of short code sequences and compares the whole index plane,
 * covering both bit depths, codes that leave the picture and data that stops early.
 */
#include "sstv_template/picture/bmp_rle.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron::tmpl::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Codes of a 4 × 2 picture whose indices start at 9; rows in stored order.
TEST(BmpRunLengths, DecodesRunsLiteralsJumpsAndCutData) {
    struct Case {
        const char* label;
        unsigned bits;
        Bytes codes;
        Bytes indices;
    };
    // In the jump case, 1 right and 1 up leads to index 1 * 4 + 1 = 5, where the next run writes
    // its 5.
    const Case cases[] = {
        {"runs and line ends", 8, {2, 1, 0, 0, 3, 2, 0, 1}, {1, 1, 9, 9, 2, 2, 2, 9}},
        {"a run past the row's end is cut", 8, {9, 3, 0, 1}, {3, 3, 3, 3, 9, 9, 9, 9}},
        {"literal padded to whole pairs", 8, {0, 3, 4, 5, 6, 0, 1, 7, 0, 1}, {4, 5, 6, 7, 9, 9, 9, 9}},
        {"jump right and up", 8, {0, 2, 1, 1, 1, 5, 0, 1}, {9, 9, 9, 9, 9, 5, 9, 9}},
        {"jump past the last row", 8, {0, 2, 0, 9, 1, 5}, {9, 9, 9, 9, 9, 9, 9, 9}},
        {"literal cut short", 8, {1, 4, 0, 5, 1, 2}, {4, 9, 9, 9, 9, 9, 9, 9}},
        {"jump cut short", 8, {1, 4, 0, 2, 1}, {4, 9, 9, 9, 9, 9, 9, 9}},
        {"no end code", 8, {4, 8}, {8, 8, 8, 8, 9, 9, 9, 9}},
        {"nibble runs alternate", 4, {3, 0x12, 0, 0, 4, 0x30}, {1, 2, 1, 9, 3, 0, 3, 0}},
        {"nibble literal", 4, {0, 3, 0x45, 0x60, 0, 1}, {4, 5, 6, 9, 9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        // No case writes a 9, so a 9 in the result marks a pixel that was left alone.
        Bytes indices(8, 9);
        decode_run_lengths(c.codes, c.bits, {4, 2}, indices);
        EXPECT_EQ(indices, c.indices) << c.label;
    }
}

}  // namespace
}  // namespace tessaron::tmpl::codec
