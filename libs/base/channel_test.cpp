#include "base/channel.hpp"

#include <gtest/gtest.h>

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
    EXPECT_FALSE(channel.finished());
    EXPECT_EQ(channel.receive(), 1);
    EXPECT_EQ(channel.try_receive(), 2);
    EXPECT_TRUE(channel.finished());
    EXPECT_EQ(channel.receive(), std::nullopt);
}

TEST(Channel, CloseWakesBlockedReceiver) {
    Channel<int> channel;
    std::optional<int> got = 7;
    std::thread receiver([&] { got = channel.receive(); });
    std::this_thread::sleep_for(20ms);
    channel.close();
    receiver.join();
    EXPECT_EQ(got, std::nullopt);
}

TEST(Channel, ReceiveForTimesOutEmpty) {
    Channel<int> channel;
    EXPECT_EQ(channel.receive_for(5ms), std::nullopt);
    EXPECT_FALSE(channel.closed());
}

}  // namespace
}  // namespace tessaron::base
