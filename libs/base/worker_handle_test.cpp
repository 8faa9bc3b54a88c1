/*
 * Checks the handle with real threads, from start to join, failure and detachment. Sleeper is the
 * state a test shares with its worker: start_sleeper runs a body that waits until it is woken with
 * the stop flag set and then records its end. A Sleeper on the test's stack is declared before the
 * handle that uses it, so the thread is joined before the Sleeper is destroyed. The test that
 * leaves a thread behind uses shared ownership instead.
 */
#include "base/worker_handle.hpp"

#include "base/testing/eventually.hpp"
#include "base/thread_name.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tessaron::base {
namespace {

// A body that sleeps on a condition variable until it is woken and finds the stop flag set.
struct Sleeper {
    std::mutex mutex;
    std::condition_variable woken;
    bool ended = false;

    // The flag is set before this runs; taking the lock orders the wake-up after the body's last
    // look at the flag, so that it cannot fall asleep between looking and waiting.
    void wake() {
        { std::lock_guard guard(mutex); }
        woken.notify_all();
    }
};

// The body and the wake call hold `sleeper` by reference, so it must outlive the thread.
[[nodiscard]] std::expected<WorkerHandle, std::error_code> start_sleeper(Sleeper& sleeper, std::string name) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    return WorkerHandle::start(
        WorkerSpec{
            .name = std::move(name), .stop = stop, .wake = [&sleeper] { sleeper.wake(); }, .on_failure = {}},
        [&sleeper, stop] {
            std::unique_lock lock(sleeper.mutex);
            // The flag is tested before the first sleep, so a stop requested before the body gets
            // here ends it without any notification.
            sleeper.woken.wait(lock, [&] { return stop->load(); });
            sleeper.ended = true;
        });
}

std::shared_ptr<std::atomic<bool>> new_stop_flag() {
    return std::make_shared<std::atomic<bool>>(false);
}

TEST(WorkerHandle, DroppingTheHandleWakesAWaitingWorkerAndJoinsIt) {
    Sleeper sleeper;
    {
        // The handle is dropped at the end of this block. `ended` can be relied on afterwards only
        // because the destructor joined the thread.
        auto handle = start_sleeper(sleeper, "tessaron-sstv-test");
        ASSERT_TRUE(handle.has_value());
        EXPECT_TRUE(handle->has_thread());
    }
    std::lock_guard guard(sleeper.mutex);
    EXPECT_TRUE(sleeper.ended);
}

TEST(WorkerHandle, AHandleMovedToAnotherThreadIsJoinedThere) {
    Sleeper sleeper;
    auto handle = start_sleeper(sleeper, "tessaron-rig");
    ASSERT_TRUE(handle.has_value());
    std::string stopper_name;
    // The handle moves into the closure, which must be mutable because join changes it.
    std::thread stopper([owned = std::move(*handle), &stopper_name]() mutable {
        set_current_thread_name("tessaron-rig-stop");
        owned.join();
        stopper_name = current_thread_name();
    });
    // The std::expected still holds a value after its content has been moved out, so the empty
    // handle can be reached through it.
    EXPECT_FALSE(handle->has_thread());
    handle->join();  // the moved-from handle has nothing to stop
    // Joining before the read below makes the write to stopper_name visible here without a lock.
    stopper.join();
    EXPECT_EQ(stopper_name, "tessaron-rig-stop");
    std::lock_guard guard(sleeper.mutex);
    EXPECT_TRUE(sleeper.ended);
}

TEST(WorkerHandle, AssigningOverAHandleStopsAndJoinsTheOldWorker) {
    Sleeper first;
    Sleeper second;
    auto handle = start_sleeper(first, "tessaron-first");
    ASSERT_TRUE(handle.has_value());
    auto other = start_sleeper(second, "tessaron-second");
    ASSERT_TRUE(other.has_value());
    *handle = std::move(*other);
    {
        // No waiting is needed: the assignment returns only after the first thread has been
        // joined.
        std::lock_guard guard(first.mutex);
        EXPECT_TRUE(first.ended);
    }
    {
        // The move hands over the second worker without setting its stop flag, so it must still be
        // asleep.
        std::lock_guard guard(second.mutex);
        EXPECT_FALSE(second.ended);
    }
    handle->join();
    EXPECT_FALSE(handle->has_thread());
    std::lock_guard guard(second.mutex);
    EXPECT_TRUE(second.ended);
}

TEST(WorkerHandle, ABodyThatThrowsIsReportedUnderItsFullNameAndMarkedFailed) {
    struct Case {
        const char* label;
        std::function<void()> body;
        std::string expected_line;
    };
    const Case cases[] = {
        {"a standard exception", [] { throw std::runtime_error("the ring is gone"); },
         "tessaron-sstv-history: the ring is gone\n"},
        {"anything else", [] { throw 7; }, "tessaron-sstv-history: unknown failure\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::atomic<int> failures{0};
        // A plain string is enough, as the worker writes it and the test reads it after the block
        // below has joined the thread.
        std::string name_seen;
        ::testing::internal::CaptureStderr();
        {
            auto handle = WorkerHandle::start(WorkerSpec{.name = "tessaron-sstv-history",
                                                         .stop = new_stop_flag(),
                                                         .wake = {},
                                                         .on_failure = [&] { failures.fetch_add(1); }},
                                              [&] {
                                                  name_seen = current_thread_name();
                                                  c.body();
                                              });
            ASSERT_TRUE(handle.has_value());
        }
        // Read after the join, so the worker's line is complete.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected_line);
        EXPECT_EQ(name_seen, "tessaron-sstv-history");
        EXPECT_EQ(failures.load(), 1);
    }
}

TEST(WorkerHandle, AFailureCallbackThatThrowsStillEndsOnlyTheThread) {
    ::testing::internal::CaptureStderr();
    {
        auto handle = WorkerHandle::start(WorkerSpec{.name = "tessaron-sstv-compose",
                                                     .stop = new_stop_flag(),
                                                     .wake = {},
                                                     .on_failure = [] { throw std::bad_alloc(); }},
                                          [] { throw std::logic_error("broken"); });
        ASSERT_TRUE(handle.has_value());
    }
    // Only the body's failure is printed; the exception from the callback is swallowed without a
    // line of its own. Getting this far shows that it did not end the process.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tessaron-sstv-compose: broken\n");
}

TEST(WorkerHandle, JoinsUntilADeadlineAndLeavesAThreadThatDoesNotEndBehind) {
    Sleeper sleeper;
    auto ending = start_sleeper(sleeper, "tessaron-sstv-test");
    ASSERT_TRUE(ending.has_value());
    // The count covers the whole process, so the test compares against the value at its start
    // rather than against zero.
    const std::size_t left_before = threads_left_behind();
    // The long limit costs nothing in the normal case, since the wait ends as soon as the worker
    // marks its end.
    EXPECT_TRUE(ending->join_until(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    EXPECT_FALSE(ending->has_thread());
    EXPECT_EQ(threads_left_behind(), left_before);

    // A body that ignores its stop flag until the test lets it go; what it uses it shares.
    auto release = std::make_shared<Sleeper>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        auto stuck = WorkerHandle::start(
            WorkerSpec{
                .name = "tessaron-sstv-compose", .stop = new_stop_flag(), .wake = {}, .on_failure = {}},
            [release, finished] {
                std::unique_lock lock(release->mutex);
                // Here `ended` is used the other way round: the test sets it to let the body go.
                release->woken.wait(lock, [&] { return release->ended; });
                finished->store(true);
            });
        ASSERT_TRUE(stuck.has_value());
        // The stop flag is set but the body does not look at it, and there is no wake call, so the
        // wait runs the full 50 milliseconds and the thread is detached.
        EXPECT_FALSE(stuck->join_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
        EXPECT_FALSE(stuck->has_thread());
        EXPECT_EQ(threads_left_behind(), left_before + 1);
    }  // the owner is gone; the thread still runs on what it shares
    {
        // Set under the mutex the body waits with, so the change cannot slip in between its test
        // and its sleep.
        std::lock_guard guard(release->mutex);
        release->ended = true;
    }
    release->woken.notify_all();
    // A detached thread cannot be joined, so the shared flag has to show that it got to its end.
    EXPECT_TRUE(testing::eventually([&] { return finished->load(); }));
}

TEST(WorkerHandle, TellsWhenItsBodyHasReturned) {
    Sleeper sleeper;
    auto handle = start_sleeper(sleeper, "tessaron-sstv-test");
    ASSERT_TRUE(handle.has_value());
    // Nothing has asked the worker to stop yet, so its body cannot have returned.
    EXPECT_FALSE(handle->ended());
    // This does not wait for the thread, so the end may show only some time later.
    handle->request_stop();
    EXPECT_TRUE(testing::eventually([&] { return handle->ended(); }));
    EXPECT_TRUE(handle->has_thread());  // ended, not yet joined
    handle->join();
    EXPECT_TRUE(handle->ended());
}

TEST(WorkerHandle, ASpecWithoutAStopFlagStartsNothing) {
    // No lock or atomic is needed, because the spec is refused before any thread is created.
    bool ran = false;
    auto handle = WorkerHandle::start(
        WorkerSpec{.name = "tessaron-sstv-test", .stop = {}, .wake = {}, .on_failure = {}},
        [&ran] { ran = true; });
    ASSERT_FALSE(handle.has_value());
    EXPECT_EQ(handle.error(), std::errc::invalid_argument);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tessaron::base
