/*
 * Checks both sides of a slot: concurrent updates through its lock are not lost, and marking it
 * unavailable blocks ordinary access while leaving the value readable.
 */
#include "base/slot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tessaron::base {
namespace {

TEST(Slot, GuardsValueAcrossThreads) {
    Slot<int> counter(0);
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            for (int n = 0; n < 10000; ++n) {
                // The increment is not atomic by itself; the slot's lock is what makes 4 threads
                // of 10000 rounds add up to 40000.
                ASSERT_TRUE(counter.lock([](int& value) { ++value; }));
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(counter.lock([](int& value) { return value; }).value(), 40000);
}

TEST(Slot, UnavailableSlotRefusesLockButKeepsValueForPoisonTolerantReaders) {
    Slot<std::string> slot("kept");
    slot.mark_unavailable();
    EXPECT_FALSE(slot.available());
    EXPECT_EQ(slot.lock([](std::string& value) { return value; }).error(), SlotUnavailable{});
    EXPECT_EQ(slot.lock_ignoring_poison([](std::string& value) { return value; }), "kept");
}

}  // namespace
}  // namespace tessaron::base
