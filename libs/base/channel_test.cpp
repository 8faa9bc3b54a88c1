/*
 * Checks Channel's promises on one thread, and on two where one thread waits for the other's
 * close. Values are received in sending order, a close refuses new ones but keeps those queued,
 * and waits end by close or timeout.
 */
#include "base/channel.hpp"

#include "base/testing/eventually.hpp"
#include "base/testing/thread_state.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tessaron::base {
namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderThenDrainsAfterClose) {
    Channel<int> channel;
    EXPECT_TRUE(channel.send(1));
    EXPECT_TRUE(channel.send(2));
    channel.close();
    EXPECT_FALSE(channel.send(3));
    // Closed, but 1 and 2 are still queued, so the channel is not finished yet.
    EXPECT_FALSE(channel.finished());
    EXPECT_EQ(channel.receive(), 1);
    EXPECT_EQ(channel.try_receive(), 2);
    EXPECT_TRUE(channel.finished());
    EXPECT_EQ(channel.receive(), std::nullopt);
}

TEST(Channel, CloseWakesBlockedReceiver) {
    Channel<int> channel;
    // Starts at 7 so that the final nullopt can only have come from receive.
    std::optional<int> got = 7;
    std::atomic<pid_t> receiver_id{0};
    std::thread receiver([&] {
        receiver_id.store(testing::current_thread_id());
        got = channel.receive();
    });
    // The receiver is asleep in receive once its id is known and the kernel has it sleeping.
    ASSERT_TRUE(testing::eventually([&] {
        const pid_t id = receiver_id.load();
        return id != 0 && testing::thread_sleeping(id);
    }));
    channel.close();
    // `got` is not atomic; the join must come before the test reads it.
    receiver.join();
    EXPECT_EQ(got, std::nullopt);
}

TEST(Channel, ReceiveForTimesOutEmpty) {
    Channel<int> channel;
    EXPECT_EQ(channel.receive_for(5ms), std::nullopt);
    EXPECT_FALSE(channel.closed());
}

TEST(Channel, WaitsForItsCloseAndTellsWhatWaits) {
    Channel<int> channel;
    const auto four = [](int value) { return value == 4; };
    EXPECT_FALSE(channel.any_waiting(four));
    EXPECT_FALSE(channel.wait_closed_for(1ms));
    channel.send(3);
    EXPECT_FALSE(channel.any_waiting(four));
    channel.send(4);
    EXPECT_TRUE(channel.any_waiting(four));
    // A send wakes the same condition variable, but this wait's predicate looks only at m_closed.
    EXPECT_FALSE(channel.wait_closed_for(1ms)) << "a value sent is no close";
    std::thread closer([&] { channel.close(); });
    // Passes whether the close comes before or during the wait; 60 s is only the upper bound.
    EXPECT_TRUE(channel.wait_closed_for(60s));
    closer.join();
    EXPECT_EQ(channel.receive(), 3) << "what was queued stays";
    EXPECT_EQ(channel.receive(), 4);
    EXPECT_FALSE(channel.any_waiting(four));
}

}  // namespace
}  // namespace tessaron::base
