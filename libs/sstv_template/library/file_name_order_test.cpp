#include "sstv_template/library/file_name_order.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tessaron::tmpl {
namespace {

struct OrderCase {
    std::string_view before;
    std::string_view after;
};

TEST(CompareFileNames, OrdersWithoutCaseThenByBytes) {
    const OrderCase cases[] = {
        {"apple", "Banana"},                 // case ignored first
        {"Apple", "apple"},                  // a tie broken by the bytes themselves
        {"ab", "abc"},                       // a prefix first
        {"\xC3\x84x.kdl", "\xC3\xA4y.kdl"},  // Äx before äy: Ä and ä sort together
        {"\xC3\x84"
         "a",
         "\xC3\xA4"
         "a"},                              // Äa and äa tie lower-cased; Ä's bytes come first
        {"\xCE\xA3z", "\xCF\x83\xCE\xB6"},  // Σz and σζ: Greek lower-cased, z before ζ
        {"z", "\xC3\xA4"},                  // ä after every ASCII letter, by its bytes
        {"a\xFF", "b"},                     // a name that is not UTF-8 still orders
    };
    for (const auto& [before, after] : cases) {
        EXPECT_TRUE(compare_file_names(before, after)) << before << " < " << after;
        EXPECT_FALSE(compare_file_names(after, before)) << after << " !< " << before;
    }
    EXPECT_FALSE(compare_file_names("same", "same"));
}

}  // namespace
}  // namespace tessaron::tmpl
