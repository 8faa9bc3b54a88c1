/*
 * Runs library scans against real files in a scratch folder, with the test acting as the frame
 * loop. A test fills in the folder paths, spawns scans and polls until the receiver or the scan
 * list is empty, then checks what reached the state. Two tests leave out the thread: one lists
 * synchronously, and one builds a channel by hand to stand for a scan that sent nothing.
 */
#include "worker/library/library_scan.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/testing/eventually.hpp"
#include "sstv_template/testing/picture_files.hpp"
#include "testing/scratch_folder.hpp"
#include "worker/compose/testing/app_fields.hpp"

namespace tessaron::app {
namespace {

class LibraryScan : public ::testing::Test {
  protected:
    // Gives back the folder, not the file, as the state wants folder paths.
    std::filesystem::path folder_with(const std::string& folder, const std::string& file) const {
        testing::write_file(m_scratch.path() / folder / file, "frame {}\n");
        return m_scratch.path() / folder;
    }

    // Polls as the frame loop does, once per frame, until the pending scan is settled.
    void run_frames(LibraryState& state) {
        // Polling resets the receiver both after a merge and when the sender has closed, so the
        // loop ends for a scan that failed too.
        while (state.receiver) {
            poll(state);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void poll(LibraryState& state) {
        poll_library_receiver(state, m_compose, m_fields.inputs(), m_last_error);
    }
    void spawn(LibraryState& state) { spawn_library_scan(state, m_compose, m_fields.inputs(), m_last_error); }

    // Without a compose worker every request is answered at once: the generation counts them.
    ComposeState m_compose;
    testing::AppFields m_fields;
    std::optional<std::string> m_last_error;
    testing::ScratchFolder m_scratch;
    // Bound to a member of m_scratch, so it has to be declared after it.
    const std::filesystem::path& m_root = m_scratch.path();
};

TEST_F(LibraryScan, StartUpListingOfMissingFolderGivesItsMessageAndEmptyList) {
    LibraryState state;
    state.templates_folder = folder_with("templates", "a.kdl");
    // This folder is never created, so its listing fails while the templates are listed normally.
    state.stocks_folder = m_root / "Stocks";

    list_libraries_now(state);

    ASSERT_EQ(state.template_list.size(), 1u);
    EXPECT_EQ(state.template_selection, 0u);
    EXPECT_TRUE(state.stock_list.empty());
    EXPECT_EQ(state.stock_selection, std::nullopt);
    EXPECT_EQ(state.message, Notice::worded((m_root / "Stocks").string() + ": No such file or directory"));
    EXPECT_EQ(state.template_revision, 0u);
    EXPECT_EQ(state.stock_revision, 0u);
}

TEST_F(LibraryScan, OnlyTheNewestScanIsMerged) {
    LibraryState state;
    state.templates_folder = folder_with("first", "first.kdl");
    state.stocks_folder = m_root / "stocks";
    // A picture 4 wide and 3 high, which the listing must show as the detail 4×3.
    tmpl::testing::write_file(state.stocks_folder / "sea.png", tmpl::testing::png_file(4, 3, [](auto, auto) {
                                  return std::array<std::uint8_t, 4>{0, 0, 255, 255};
                              }));
    spawn(state);
    // The first scan already holds its own copy of the old path, so this change affects the second
    // scan alone.
    state.templates_folder = folder_with("second", "second.kdl");
    spawn(state);
    run_frames(state);

    ASSERT_EQ(state.template_list.size(), 1u);
    EXPECT_EQ(state.template_list.front().name, "second.kdl");
    // Two scans ran but the counter is 1, not 2: the superseded listing was never merged, even if
    // its thread finished first.
    EXPECT_EQ(state.template_revision, 1u);
    EXPECT_EQ(state.stock_revision, 1u);
    EXPECT_EQ(state.message, std::nullopt);
    ASSERT_EQ(state.stock_list.size(), 1u);
    EXPECT_EQ(state.stock_list.front().detail, "4×3");
    EXPECT_EQ(m_compose.generation, 1u);  // one new frame asked for, by the newest listing alone
}

TEST_F(LibraryScan, TheStateJoinsEveryScanThreadOnceItHasEnded) {
    LibraryState state;
    state.templates_folder = folder_with("templates", "a.kdl");
    state.stocks_folder = m_root / "stocks";
    spawn(state);
    spawn(state);
    EXPECT_EQ(state.scans.size(), 2u);

    // One poll can settle everything: a scan closes its channel before its thread ends, so a poll
    // that erases the last ended handle also finds that channel closed and clears the receiver.
    EXPECT_TRUE(base::testing::eventually([&] {
        poll(state);
        return state.scans.empty();
    }));
    EXPECT_FALSE(state.receiver.has_value());
}

TEST_F(LibraryScan, TeardownWaitsForTheScansStillRunning) {
    LibraryState state;
    state.templates_folder = folder_with("templates", "a.kdl");
    state.stocks_folder = m_root / "stocks";
    spawn(state);

    // The 30 seconds are an upper bound and not a delay, as the wait is over once the thread has
    // ended.
    EXPECT_TRUE(end_library_scans(state, std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    EXPECT_TRUE(state.scans.empty());
}

TEST_F(LibraryScan, ReceiverWhoseScanEndedWithoutListingIsDropped) {
    LibraryState state;
    auto channel = std::make_shared<LibraryChannel>();
    state.receiver.emplace(channel);
    { LibraryChannelEnd sender(channel); }  // the scan ended without sending
    // A value other than zero shows that the poll neither raises nor resets the counter.
    m_compose.generation = 3;

    poll(state);

    EXPECT_FALSE(state.receiver.has_value());
    EXPECT_FALSE(m_compose.radio_snapshot.has_value());  // no new frame asked for
    EXPECT_EQ(m_compose.generation, 3u);
    EXPECT_EQ(state.template_revision, 0u);
}

}  // namespace
}  // namespace tessaron::app
