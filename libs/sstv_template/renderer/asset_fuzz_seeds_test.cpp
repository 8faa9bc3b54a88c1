// Replays the committed seeds of fuzz/template_asset.cpp through the target's own entry point,
// which aborts on any inconsistency; the long runs are made by hand with fuzz/run-template-asset.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "sstv_template/picture/test_pictures.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace tessaron::tmpl {
namespace {

TEST(TemplateAssetFuzzSeeds, EverySeedRunsThroughTheTarget) {
    const std::filesystem::path seeds =
        std::filesystem::path(TESSARON_SOURCE_DIR) / "fuzz/template_asset_seeds";
    std::size_t count = 0;
    for (const auto& seed : std::filesystem::directory_iterator(seeds)) {
        const testing::Bytes bytes = testing::read_file(seed.path());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << seed.path();
        ++count;
    }
    EXPECT_GE(count, 5u) << "the seed folder is missing";
}

}  // namespace
}  // namespace tessaron::tmpl
