#include "worker/library/library_scan.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/scratch_folder.hpp"

namespace tessaron::app {
namespace {

class LibraryScan : public ::testing::Test {
  protected:
    std::filesystem::path folder_with(const std::string& folder, const std::string& file) const {
        testing::write_file(m_scratch.path() / folder / file, "frame {}\n");
        return m_scratch.path() / folder;
    }

    // Polls as the frame loop does, once per frame, until the pending scan is settled.
    static void run_frames(LibraryState& state, const RequestCompose& request_compose) {
        while (state.receiver) {
            poll_library_receiver(state, request_compose);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    testing::ScratchFolder m_scratch;
    const std::filesystem::path& m_root = m_scratch.path();
};

TEST_F(LibraryScan, StartUpListingOfMissingFolderGivesItsMessageAndEmptyList) {
    LibraryState state;
    state.templates_folder = folder_with("templates", "a.kdl");
    state.stocks_folder = m_root / "Stocks";

    list_libraries_now(state);

    ASSERT_EQ(state.template_list.size(), 1u);
    EXPECT_EQ(state.template_selection, 0u);
    EXPECT_TRUE(state.stock_list.empty());
    EXPECT_EQ(state.stock_selection, std::nullopt);
    EXPECT_EQ(state.message, (m_root / "Stocks").string() + ": No such file or directory");
    EXPECT_EQ(state.template_revision, 0u);
    EXPECT_EQ(state.stock_revision, 0u);
}

TEST_F(LibraryScan, OnlyTheNewestScanIsMerged) {
    LibraryState state;
    state.templates_folder = folder_with("first", "first.kdl");
    state.stocks_folder = m_root;
    int compose_requests = 0;
    const RequestCompose count = [&] { ++compose_requests; };

    spawn_library_scan(state, count);
    state.templates_folder = folder_with("second", "second.kdl");
    spawn_library_scan(state, count);
    run_frames(state, count);

    ASSERT_EQ(state.template_list.size(), 1u);
    EXPECT_EQ(state.template_list.front().name, "second.kdl");
    EXPECT_EQ(state.template_revision, 1u);
    EXPECT_EQ(state.stock_revision, 1u);
    EXPECT_EQ(compose_requests, 1);
    EXPECT_EQ(state.message, std::nullopt);
}

TEST_F(LibraryScan, ReceiverWhoseScanEndedWithoutListingIsDropped) {
    LibraryState state;
    auto channel = std::make_shared<LibraryChannel>();
    state.receiver.emplace(channel);
    { LibraryChannelEnd sender(channel); }  // the scan ended without sending
    int compose_requests = 0;

    poll_library_receiver(state, [&] { ++compose_requests; });

    EXPECT_FALSE(state.receiver.has_value());
    EXPECT_EQ(compose_requests, 0);
    EXPECT_EQ(state.template_revision, 0u);
}

}  // namespace
}  // namespace tessaron::app
