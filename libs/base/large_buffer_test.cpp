#include "base/large_buffer.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace tessaron::base {
namespace {

// Large enough for huge pages: values written survive growing and copying as in any vector, and
// values given to resize or the constructor are still written.
TEST(LargeBuffer, KeepsWhatWasWrittenThroughGrowthAndCopies) {
    constexpr std::size_t COUNT = 3'000'000;
    LargeBuffer<std::uint16_t> buffer;
    buffer.resize(COUNT);
    for (std::size_t k = 0; k < COUNT; ++k) {
        buffer[k] = static_cast<std::uint16_t>(k * 7);
    }
    buffer.resize(2 * COUNT, 9);
    const LargeBuffer<std::uint16_t> copy = buffer;
    for (std::size_t k = 0; k < COUNT; ++k) {
        ASSERT_EQ(copy[k], static_cast<std::uint16_t>(k * 7)) << k;
        ASSERT_EQ(copy[COUNT + k], 9) << k;
    }
    EXPECT_EQ(LargeBuffer<float>(5, 0.5f), LargeBuffer<float>({0.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST(LargeBuffer, HugePageAdviceOnSmallOrOddRangesIsHarmless) {
    std::uint8_t bytes[64] = {};
    advise_huge_pages(bytes + 1, 63);
    advise_huge_pages(bytes, 0);
    advise_huge_pages(nullptr, 0);
    EXPECT_EQ(bytes[1], 0);
}

}  // namespace
}  // namespace tessaron::base
