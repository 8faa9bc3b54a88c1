#include "audio/host/pulse/record_fragments.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace tessaron::audio::host {
namespace {

// A record stream's queue as pa_stream_peek and pa_stream_drop would show it.
struct Fragment {
    const void* data;
    std::size_t bytes;
};

TEST(DrainRecordFragments, HandsOnDataAndHolesInOrderAndDropsEach) {
    const std::array<char, 8> first{};
    const std::array<char, 4> second{};
    const std::vector<Fragment> queue{{first.data(), 8}, {nullptr, 16}, {second.data(), 4}, {nullptr, 0}};
    std::size_t next = 0;
    std::string seen;
    drain_record_fragments(
        [&](const void** data, std::size_t* bytes) {
            *data = queue[next].data;
            *bytes = queue[next].bytes;
            return 0;
        },
        [&] { ++next; },
        [&](const void*, std::size_t bytes) { seen += "data " + std::to_string(bytes) + ";"; },
        [&](std::size_t bytes) { seen += "hole " + std::to_string(bytes) + ";"; });
    EXPECT_EQ(seen, "data 8;hole 16;data 4;");
    EXPECT_EQ(next, 3u);  // the empty queue at the end is not dropped
}

}  // namespace
}  // namespace tessaron::audio::host
