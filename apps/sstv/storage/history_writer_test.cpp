/*
 * Runs real history threads against a scratch folder and checks the files they leave, the error
 * kept in the writer and the text logged to stderr. A test syncs with a thread in one of two ways:
 * it drops the writer, which waits, or it polls finished() and then reads failure().
 */
#include "storage/history_writer.hpp"

#include "storage/testing/history_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace tessaron::app {
namespace {

using history_testing::ScratchFolder;
using history_testing::test_picture;

TEST(HistoryWriter, EachThreadSavesItsPictureAndDroppingWaitsForIt) {
    ScratchFolder folder;
    std::vector<HistoryWriter> writers;
    for (const sstv::SstvMode mode :
         {sstv::SstvMode::Robot36, sstv::SstvMode::Martin2, sstv::SstvMode::Pd290}) {
        auto writer = HistoryWriter::start(
            {folder.path() / "Received", test_picture(32, 16, mode), HistoryFormat::Png});
        ASSERT_TRUE(writer.has_value());
        writers.push_back(std::move(*writer));
    }
    // Listed alphabetically, not in start order, since the three threads may end in any order.
    const std::vector<std::string> names = {"20250102-030405-Martin2.png", "20250102-030405-Pd290.png",
                                            "20250102-030405-Robot36.png"};
    // Dropping the writers waits for their threads; without it the folder could be listed before
    // the files are there.
    writers.clear();
    EXPECT_EQ(ScratchFolder::entries_of(folder.path() / "Received"), names);
}

// The acquire load in finished() pairs with the thread's release store, so failure() may be read
// once this returns.
void wait_until_finished(const HistoryWriter& writer) {
    while (!writer.finished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(HistoryWriter, AFinishedWriterHasWrittenItsFile) {
    ScratchFolder folder;
    auto writer = HistoryWriter::start({folder.path(), test_picture(8, 8), HistoryFormat::WebP});
    ASSERT_TRUE(writer.has_value());
    wait_until_finished(*writer);
    EXPECT_EQ(writer->failure(), std::nullopt);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"20250102-030405-Pd120.webp"});
}

TEST(HistoryWriter, AFailureIsLoggedAndKeptForTheWindow) {
    ScratchFolder folder;
    // A plain file takes the place of the folder, so the save fails. The temporary stream is
    // closed at the end of this statement, before the thread starts.
    std::ofstream(folder.path() / "Received") << "a file, not a folder";
    ::testing::internal::CaptureStderr();
    {
        // The inner scope drops the writer before the captured log is read.
        auto writer =
            HistoryWriter::start({folder.path() / "Received", test_picture(2, 2), HistoryFormat::WebP});
        ASSERT_TRUE(writer.has_value());
        wait_until_finished(*writer);
        EXPECT_EQ(writer->failure(), "Not a directory");
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(" failed to save receive history: Not a directory\n"), std::string::npos) << log;
}

TEST(HistoryWriter, RunHistoryJobLogsNothingOnSuccess) {
    ScratchFolder folder;
    ::testing::internal::CaptureStderr();
    // Called directly, with no thread to wait for.
    EXPECT_EQ(run_history_job({folder.path(), test_picture(3, 3), HistoryFormat::Jpeg}), std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"20250102-030405-Pd120.jpg"});
}

}  // namespace
}  // namespace tessaron::app
