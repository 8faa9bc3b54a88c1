#include "sstv_template/regular_file.hpp"

#include <gtest/gtest.h>

#include "sstv_template/testing/picture_files.hpp"

namespace tessaron::tmpl {
namespace {

using testing::Bytes;

TEST(RegularFile, ReadsUpToTheLimitAndRefusesAnyMore) {
    const testing::TemporaryFolder folder;
    const Bytes bytes(100'000, 'k');
    testing::write_file(folder / "file", bytes);
    EXPECT_EQ(read_regular_file(folder / "file"), bytes);
    EXPECT_EQ(read_regular_file(folder / "file", 100'000), bytes);
    const auto refused = read_regular_file(folder / "file", 99'999);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().too_large);
    EXPECT_FALSE(refused.error().not_found);
    EXPECT_EQ(refused.error().message, "larger than 99999 bytes");
    EXPECT_EQ(read_regular_file(folder / "file", 0).error().message, "larger than 0 bytes");
}

TEST(RegularFile, StopsReadingAFileThatHoldsMoreThanItsSizeSays) {
    // The kernel's own files are regular, report a size of 0 and hold far more than 16 bytes.
    const auto refused = read_regular_file("/proc/self/maps", 16);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().too_large);
    const auto whole = read_regular_file("/proc/self/maps");
    ASSERT_TRUE(whole.has_value());
    EXPECT_GT(whole->size(), 16u);
}

}  // namespace
}  // namespace tessaron::tmpl
