/*
 * Checks that requests fold into one pending flag shared by the copies of a wake-up, and that a
 * failed push clears it, with no window or loop.
 */
#include "ui/window/wake_up.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tessaron::app {
namespace {

TEST(WakeUp, RequestsFromManyThreadsFoldUntilTaken) {
    const WakeUp wake_up;
    EXPECT_FALSE(wake_up.pending());
    {
        // The jthreads join when this vector is destroyed, so all 400 requests are done before
        // pending is read below.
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

TEST(WakeUp, ARequestThatCouldNotBePushedDoesNotSwallowTheNextOnes) {
    // Without a running event system every push fails, as one into a full queue does.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_EVENTS), 0u);
    // A nonzero event type takes request() past its early return to the push itself.
    const WakeUp wake_up(SDL_USEREVENT);
    wake_up.request();
    EXPECT_FALSE(wake_up.pending());
}

}  // namespace
}  // namespace tessaron::app
