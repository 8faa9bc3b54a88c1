/*
 * Checks is_inside_template_dir against a table of references, each paired with the verdict
 * expected for it.
 */
#include "sstv_template/parser/template_path.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tessaron::tmpl {
namespace {

using namespace std::string_view_literals;

TEST(TemplatePath, ConfinesReferencesByTheirComponents) {
    struct Case {
        std::string_view reference;
        bool inside;
    };
    // The two cases with a NUL need the sv suffix: it takes the literal's full length, while a
    // plain literal converted to std::string_view would end at the NUL, leaving "logo.png" and an
    // empty reference, both inside.
    const Case cases[] = {
        {"logo.png", true},
        {"./img/logo.png", true},
        {"img//logo.png", true},
        {"img/", true},
        {"", true},
        {".", true},
        {"..logo.png", true},  // a name that only starts with dots
        {"img/...", true},
        {"/etc/x.png", false},
        {"//x.png", false},
        {"../x.png", false},
        {"..", false},
        {"img/../../x.png", false},
        {"img/../logo.png", false},  // any ".." counts, even one that stays inside
        {"img/..", false},
        {"img//..//x.png", false},
        {"logo.png\0../../etc/passwd"sv, false},
        {"\0"sv, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_inside_template_dir(c.reference), c.inside) << c.reference;
    }
}

}  // namespace
}  // namespace tessaron::tmpl
