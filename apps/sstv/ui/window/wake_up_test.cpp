#include "ui/window/wake_up.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tessaron::app {
namespace {

TEST(WakeUp, RequestsFromManyThreadsFoldUntilTaken) {
    const WakeUp wake_up;
    EXPECT_FALSE(wake_up.pending());
    {
        std::vector<std::jthread> workers;
        for (int worker = 0; worker < 4; ++worker) {
            workers.emplace_back([copy = wake_up] {
                for (int request = 0; request < 100; ++request) {
                    copy.request();
                }
            });
        }
    }
    EXPECT_TRUE(wake_up.pending());
    wake_up.taken();
    EXPECT_FALSE(wake_up.pending());
    wake_up.request();
    EXPECT_TRUE(wake_up.pending());
}

}  // namespace
}  // namespace tessaron::app
