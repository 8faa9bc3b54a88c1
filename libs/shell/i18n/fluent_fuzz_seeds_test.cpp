// Replays the Fluent fuzz target's seed corpus, and the two embedded catalogues, through its entry
// point: the target aborts on any property it finds broken.
#include "shell/i18n/catalogue.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace tessaron::shell {
namespace {

int replay(std::string_view input) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(FluentFuzzSeeds, EverySeedRunsThroughTheTarget) {
    const std::filesystem::path seeds = std::filesystem::path(TESSARON_SOURCE_DIR) / "fuzz" / "fluent-seeds";
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(replay(input), 0) << entry.path();
        ++count;
    }
    EXPECT_GT(count, 0u) << "no seeds in " << seeds;
    EXPECT_EQ(replay(EN_MESSAGES), 0);
    EXPECT_EQ(replay(JA_MESSAGES), 0);
    EXPECT_EQ(replay(""), 0);
}

}  // namespace
}  // namespace tessaron::shell
