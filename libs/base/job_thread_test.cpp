/*
 * Tests the thread's whole contract from the owner's side: jobs run in turn under the thread's own
 * name, a throwing job does not end the thread, and a job given up on makes it refuse work and be
 * left behind. Results travel through shared pointers captured by value, because a job may outlive
 * the stack frame that handed it over.
 */
#include "base/job_thread.hpp"

#include "base/testing/eventually.hpp"
#include "base/thread_name.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace tessaron::base {
namespace {

using namespace std::chrono_literals;

bool never() {
    return false;
}

TEST(JobThread, DoesEachJobOnItsOwnThreadInTurn) {
    auto jobs = JobThread::start("tessaron-rig-script");
    ASSERT_TRUE(jobs.has_value());
    auto seen = std::make_shared<std::vector<std::string>>();
    for (int round = 0; round < 3; ++round) {
        // A true result means the job has finished, so the vector can be read afterwards without a
        // lock.
        EXPECT_TRUE(jobs->run(
            [seen, round] { seen->push_back(current_thread_name() + std::to_string(round)); }, never));
    }
    EXPECT_EQ(*seen, (std::vector<std::string>{"tessaron-rig-script0", "tessaron-rig-script1",
                                               "tessaron-rig-script2"}));
    EXPECT_FALSE(jobs->stuck());
}

TEST(JobThread, AJobThatThrowsCountsAsDone) {
    auto jobs = JobThread::start("tessaron-rig-script");
    ASSERT_TRUE(jobs.has_value());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(jobs->run([] { throw std::runtime_error("no memory"); }, never));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tessaron-rig-script: no memory\n");
    auto ran = std::make_shared<bool>(false);
    // A second job shows that the exception ended the first job and not the thread.
    EXPECT_TRUE(jobs->run([ran] { *ran = true; }, never));
    EXPECT_TRUE(*ran);
}

// A job that blocks until released, sharing all it uses.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened_signal;
    bool opened = false;
    // Atomic because the test polls it without taking the mutex.
    std::atomic<bool> passed{false};

    void open() {
        {
            std::lock_guard guard(mutex);
            // Set under the mutex so that a waiter between its check and its sleep cannot miss the
            // notification.
            opened = true;
        }
        opened_signal.notify_all();
    }
};

TEST(JobThread, GivingUpLeavesTheThreadStuckAndBehindWithWhatItShares) {
    auto gate = std::make_shared<Gate>();
    // A baseline, so the later check measures the difference and not an absolute count.
    const std::size_t left_before = threads_left_behind();
    {
        auto jobs = JobThread::start("tessaron-rig-script");
        ASSERT_TRUE(jobs.has_value());
        int asked = 0;
        EXPECT_FALSE(jobs->run(
            [gate] {
                std::unique_lock lock(gate->mutex);
                gate->opened_signal.wait(lock, [&] { return gate->opened; });
                // The answers are false, false, true, so the owner gives up at the third question
                // while the job still waits on the gate.
                gate->passed.store(true);
            },
            [&asked] { return ++asked == 3; }));
        EXPECT_EQ(asked, 3) << "asked after each interval of the wait";
        EXPECT_TRUE(jobs->stuck());
        auto ran = std::make_shared<bool>(false);
        EXPECT_FALSE(jobs->run([ran] { *ran = true; }, never)) << "a stuck thread takes no job";
        EXPECT_FALSE(*ran);
    }
    EXPECT_EQ(threads_left_behind(), left_before + 1) << "dropped at once, without a wait";
    // Opened after the owner is gone: had the destructor joined the blocked thread, the test would
    // never get here.
    gate->open();
    EXPECT_TRUE(testing::eventually([&] { return gate->passed.load(); }));
}

}  // namespace
}  // namespace tessaron::base
