/*
 * Compares the keys of equal and of differing spellings, and two rebuilt paths with their expected
 * form.
 */
#include "sstv_template/path_key.hpp"

#include <gtest/gtest.h>

namespace tessaron::tmpl {
namespace {

TEST(PathKey, MeetsEverySpellingOfOnePath) {
    for (const char* spelling : {"a/b", "a//b", "a/./b", "a/b/", "a/b/."}) {
        EXPECT_EQ(path_key(spelling), path_key("a/b")) << spelling;
    }
    EXPECT_EQ(path_key("/x/./y"), std::filesystem::path("/x/y"));
    EXPECT_EQ(path_key("./x"), std::filesystem::path("./x"));
    // a/../b names b only if a is no symbolic link, so the keys stay apart.
    EXPECT_NE(path_key("a/../b"), path_key("b"));
    EXPECT_NE(path_key("a/b"), path_key("a/B"));
}

}  // namespace
}  // namespace tessaron::tmpl
