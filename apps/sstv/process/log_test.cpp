/*
 * Tests Log against real files: one scratch file plays the terminal, another the log file, and
 * each test reads back what reached them. The time in a line varies, so lines are matched against
 * STAMP instead of fixed text. Log writes straight to its descriptors without a buffer, so a file
 * can be read while the Log still exists.
 */
#include "process/log.hpp"

#include "testing/scratch_folder.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

namespace tessaron::app {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using testing::read_file;
using testing::ScratchFolder;

// Ends with the space that separates time and message, which makes the prefix 26 characters long.
constexpr const char* STAMP = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2} ";

// getline drops the line feeds, and the one that ends the text adds no empty last line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// With O_APPEND each write lands at the current end of the file, also when several threads write.
int open_for_appending(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

class LogTest : public ::testing::Test {
  protected:
    LogTest() : terminal(open_for_appending(terminal_path)) {}
    // Log closes only the file it was given, never its terminal, so the fixture does that.
    ~LogTest() override { ::close(terminal); }

    // Members are initialised in this order: the folder must exist before the paths built from it,
    // and terminal_path before the constructor opens it.
    ScratchFolder scratch;
    std::filesystem::path terminal_path = scratch.path() / "terminal";
    std::filesystem::path file_path = scratch.path() / "tessaron-sstv.log";
    int terminal;
};

// File-only lines (the sound libraries' diagnostics) reach the file alone, and nothing before it.
TEST_F(LogTest, LinesBeforeTheFileReachOnlyTheTerminalAndFileOnlyLinesOnlyTheFile) {
    {
        Log log(terminal);
        log.write("before the file");
        log.write_to_file_only("a library's complaint before the file");
        ASSERT_TRUE(log.set_file(open_for_appending(file_path)));
        log.write("after the file");
        log.write_to_file_only("ALSA: a library's complaint");
        // An empty message still gives a line, made of the stamp and its space alone.
        log.write("");
    }
    const std::string stamp = STAMP;
    EXPECT_THAT(lines_of(read_file(terminal_path)),
                ElementsAre(MatchesRegex(stamp + "before the file"), MatchesRegex(stamp + "after the file"),
                            MatchesRegex(stamp)));
    EXPECT_THAT(lines_of(read_file(file_path)),
                ElementsAre(MatchesRegex(stamp + "after the file"),
                            MatchesRegex(stamp + "ALSA: a library's complaint"), MatchesRegex(stamp)));
}

TEST_F(LogTest, TheFileIsSetOnceAndALaterOneIsClosed) {
    Log log(terminal);
    ASSERT_TRUE(log.set_file(open_for_appending(file_path)));
    const int later = open_for_appending(scratch.path() / "later.log");
    EXPECT_FALSE(log.set_file(later));
    // fcntl fails on a closed descriptor. Nothing is opened between set_file and this check, so
    // the number cannot have been reused.
    EXPECT_EQ(::fcntl(later, F_GETFD), -1);
    log.write("still the first");
    EXPECT_THAT(read_file(file_path), MatchesRegex(std::string(STAMP) + "still the first\n"));
}

TEST_F(LogTest, LinesOfEightThreadsAtOnceNeverInterleave) {
    constexpr int THREADS = 8;
    constexpr int LINES_PER_THREAD = 200;
    constexpr std::size_t MESSAGE_SIZE = 3000;
    {
        Log log(terminal);
        ASSERT_TRUE(log.set_file(open_for_appending(file_path)));
        // Declared after the Log, so the threads are joined before it is destroyed and before the
        // files are read.
        std::vector<std::jthread> writers;
        for (int index = 0; index < THREADS; ++index) {
            writers.emplace_back([&log, index] {
                // Each thread repeats its own letter, so a line mixed from two threads would hold
                // two different letters.
                const std::string message(MESSAGE_SIZE, static_cast<char>('a' + index));
                for (int line = 0; line < LINES_PER_THREAD; ++line) {
                    log.write(message);
                }
            });
        }
    }
    for (const auto& path : {file_path, terminal_path}) {
        SCOPED_TRACE(path);
        const std::vector<std::string> lines = lines_of(read_file(path));
        // 8 threads with 200 lines each give 1600 lines in either file.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(THREADS * LINES_PER_THREAD));
        for (const std::string& line : lines) {
            ASSERT_GT(line.size(), MESSAGE_SIZE);
            // The last 3000 characters are the message; what precedes them must be exactly one
            // stamp.
            const std::string message = line.substr(line.size() - MESSAGE_SIZE);
            ASSERT_EQ(message, std::string(MESSAGE_SIZE, message.front()));
            ASSERT_THAT(line.substr(0, line.size() - MESSAGE_SIZE), MatchesRegex(STAMP));
        }
    }
}

}  // namespace
}  // namespace tessaron::app
