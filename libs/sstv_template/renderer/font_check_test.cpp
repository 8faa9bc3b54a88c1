#include "sstv_template/renderer/font_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaron::tmpl {
namespace {

// fonts-dejavu-core comes with scripts/install-deps.
TEST(FontCheck, FindsInstalledFamiliesInAnyAsciiCase) {
    const FontDatabase system = FontDatabase::load_system();
    ASSERT_TRUE(system.has_family("DejaVu Sans")) << "fonts-dejavu-core is not installed";
    const std::vector<std::string> families{"dejavu sans", "DEJAVU SANS MONO", "DejaVu Serif"};
    EXPECT_TRUE(check_font_families(families, system).has_value());
    const std::vector<std::string> with_unknown{"DejaVu Sans", "No Such Family 12345", "Another Missing One"};
    EXPECT_EQ(to_string(check_font_families(with_unknown, system).error()),
              "template font family `No Such Family 12345` is not available");
    EXPECT_FALSE(system.has_family("DejaVu  Sans"));
    EXPECT_FALSE(system.has_family("DejaVu"));
}

TEST(FontCheck, FoldsOnlyAsciiLettersAndKnowsNoGenericNames) {
    const std::vector<std::string> faces{"Ärger Sans", "Plain"};
    const FontDatabase database = FontDatabase::from_families(faces);
    EXPECT_TRUE(database.has_family("Ärger SANS"));
    EXPECT_FALSE(database.has_family("ärger sans"));
    EXPECT_FALSE(database.has_family("sans-serif"));
    EXPECT_TRUE(database.has_family("pLAIN"));
    EXPECT_TRUE(check_font_families({}, database).has_value());
}

}  // namespace
}  // namespace tessaron::tmpl
