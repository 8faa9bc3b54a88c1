/*
 * Tests receive_thread_main on a real thread, from the outside: samples go in at the writer's end
 * of a capture ring and snapshots are taken from the handle's slot. The use count of the shared
 * capture state tells whether the thread has let go of its reader.
 */
#include "audio/capture.hpp"
#include "worker/receive/receive_handle.hpp"

#include "base/testing/eventually.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;

// Waits for the thread's next snapshot; the time only bounds a wait that ends at once.
std::optional<rx::ReceiveSnapshot> next_snapshot(rx::ReceiveStatusSlot& slot) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        // The take and the snapshot inside it can each be empty; in both cases the slot is asked
        // again until the deadline.
        if (auto taken = rx::take_receive_snapshot(slot); taken && *taken) {
            return std::move(**taken);
        }
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

// Linux lists each thread of the process under this directory, with its name in comm. A thread
// that ends during the walk leaves a file that cannot be read, and it is passed over.
bool thread_named(std::string_view name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            return true;
        }
    }
    return false;
}

using base::testing::eventually;

TEST(ReceiveThreadTest, TheSessionRunsOnItsNamedThreadUntilTheHandleIsDropped) {
    audio::CapturePath path = audio::new_capture_path(1);
    const std::shared_ptr<audio::CaptureState> capture = path.writer.state;
    {
        ReceiveHandle handle = ReceiveHandle::start(std::move(path.reader), 48'000, {}, false, std::nullopt,
                                                    receive_thread_main);
        ASSERT_TRUE(handle.has_thread());
        // The loop publishes nothing while the ring is empty, so a block of silence is what brings
        // the first snapshot.
        const std::vector<float> block(4'096, 0.0f);
        ASSERT_EQ(path.writer.ring.push(block), block.size());
        const auto snapshot = next_snapshot(handle.slot());
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->state.tag, rx::ReceiveStateTag::Waiting);
        EXPECT_FALSE(snapshot->error);
        // The kernel keeps 15 bytes of the name.
        EXPECT_TRUE(thread_named("tessaron-sstv-r"));
        EXPECT_EQ(capture.use_count(), 3);  // the writer, the reader and this test
    }
    // Checked without waiting, so dropping the handle has to return only after the thread has
    // released its reader.
    EXPECT_EQ(capture.use_count(), 2) << "the thread still holds the capture reader";
}

TEST(ReceiveThreadTest, AThreadThatCannotReceiveAtItsRateSaysSoAndEnds) {
    audio::CapturePath path = audio::new_capture_path(1);
    const std::shared_ptr<audio::CaptureState> capture = path.writer.state;
    // 5,000 Hz is below the 6,000 Hz the front end needs, so the loop publishes a single snapshot
    // with the error and returns without reading audio.
    ReceiveHandle handle =
        ReceiveHandle::start(std::move(path.reader), 5'000, {}, false, std::nullopt, receive_thread_main);
    const auto snapshot = next_snapshot(handle.slot());
    ASSERT_TRUE(snapshot);
    ASSERT_TRUE(snapshot->error);
    EXPECT_EQ(to_string(*snapshot->error), "sample rate 5000 Hz is too low for SSTV");
    // The thread ends by itself while the handle is still alive, at a moment the test cannot know,
    // hence the wait. The writer and this test remain as holders.
    EXPECT_TRUE(eventually([&] { return capture.use_count() == 2; }));
}

}  // namespace
}  // namespace tessaron::app
