/*
 * Checks that a closed PortGate runs nothing and that closing waits for a transaction under way,
 * but no longer than its deadline. A second thread plays the script and holds the gate inside
 * pass, with promises fixing the order of events between the threads.
 */
#include "worker/rig/port_gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;

TEST(PortGate, AClosedGatePassesNothing) {
    PortGate gate;
    // The deadline has already come, but with nothing under way there is nothing to wait for.
    gate.close(std::chrono::steady_clock::now());
    bool ran = false;
    EXPECT_FALSE(gate.pass([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

// Closing waits for a transaction under way to end, or for the deadline when it does not.
TEST(PortGate, ClosingWaitsForATransactionUnderWayUntilItsDeadline) {
    for (const bool ends : {true, false}) {
        SCOPED_TRACE(ends ? "the transaction ends" : "the transaction is stuck");
        PortGate gate;
        std::promise<void> started;
        std::promise<void> release;
        std::atomic<bool> done{false};
        std::thread script([&] {
            EXPECT_TRUE(gate.pass([&] {
                started.set_value();
                release.get_future().wait();
                done.store(true);
            }));
        });
        // Makes sure the transaction is inside the gate before close is called; otherwise close
        // could win and pass would return false.
        started.get_future().wait();
        std::optional<std::thread> releaser;
        if (ends) {
            releaser.emplace([&] {
                std::this_thread::sleep_for(50ms);
                release.set_value();
            });
        }
        // The 60 s are never meant to run out: the transaction ends after about 50 ms. The stuck
        // one outlasts its 100 ms.
        gate.close(std::chrono::steady_clock::now() + (ends ? 60s : 100ms));
        EXPECT_EQ(done.load(), ends);
        if (releaser) {
            releaser->join();
        } else {
            // Lets the stuck transaction end only after close has given up, so that the thread can
            // be joined.
            release.set_value();
        }
        script.join();
        EXPECT_FALSE(gate.pass([] {}));
    }
}

}  // namespace
}  // namespace tessaron::app
