/*
 * Feeds each file of the committed seed folder to the fuzz target's entry point as an ordinary
 * test, so the seeds are checked without a fuzzing run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The entry point has C linkage under libFuzzer's fixed name, so it is declared here by hand.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace tessaron::app {
namespace {

// The fuzz target's committed seeds, run through its entry point: each must pass its checks.
TEST(RigReplyFuzzSeeds, EverySeedPasses) {
    const std::filesystem::path folder =
        std::filesystem::path(TESSARON_SOURCE_DIR) / "fuzz" / "rig_reply_seeds";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Binary mode keeps the seed's bytes unchanged.
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  0)
            << entry.path();
        ++seeds;
    }
    // An empty folder would otherwise pass without checking anything.
    EXPECT_GT(seeds, 0) << "no seeds in " << folder;
}

}  // namespace
}  // namespace tessaron::app
