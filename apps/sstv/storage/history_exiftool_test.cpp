// The history files as an independent reader sees them: exiftool must find the format valid and
// read back the XMP values and the picture size.
#include "storage/history.hpp"

#include "storage/testing/history_test_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>

// POSIX leaves this declaration to the program; the child gets the test's own environment through
// it.
extern char** environ;

namespace tessaron::app {
namespace {

using history_testing::ScratchFolder;

struct ProgramOutput {
    // The raw value from waitpid, not the exit code: exit code 1 arrives as 256. It stays -1 when
    // the pipe or the spawn fails, so a test for 0 catches that too.
    int status = -1;
    std::string out;
};

// Runs `arguments` (the program first, found on PATH) and collects its standard output.
ProgramOutput run_program(std::vector<std::string> arguments) {
    // These pointers borrow from `arguments`, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::array<int, 2> pipe_ends{};
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as its
    // standard output lacks the flag and stays open.
    if (::pipe2(pipe_ends.data(), O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    ProgramOutput output;
    std::array<char, 4096> buffer{};
    // Reading comes before waiting, because a child blocked on a full pipe would never exit. The
    // loop ends only once no write end is open, which is why the parent's own is closed first;
    // after a failed spawn it ends at once.
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer.data(), buffer.size())) > 0;) {
        output.out.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    if (spawned == 0) {
        ::waitpid(pid, &output.status, 0);
    }
    return output;
}

class HistoryExiftool : public ::testing::TestWithParam<HistoryFormat> {};

TEST_P(HistoryExiftool, ReadsTheMetadataAndSizeBack) {
    ScratchFolder folder;
    // The IDs hold &, <, > and both quote characters, which shows that the XMP escaping survives a
    // real parser.
    const auto saved =
        save_history(folder.path(),
                     history_testing::test_picture(64, 32, sstv::SstvMode::ScottieDx,
                                                   "2025-01-02T03:04:05+09:00", {"JA1&<X>", "K\"1'Z"}),
                     GetParam());
    ASSERT_TRUE(saved.has_value()) << to_string(saved.error());

    // -T prints the values tab-separated on one line, -sep joins the two IDs with "|", and
    // -validate supplies the leading "OK". exiftool writes the date with colons.
    const ProgramOutput exiftool = run_program(
        {"exiftool", "-T", "-sep", "|", "-validate", "-XMP-xmp:CreatorTool", "-XMP-xmp:CreateDate",
         "-XMP-sstv:Mode", "-XMP-sstv:FskId", "-ImageWidth", "-ImageHeight", saved->string()});
    ASSERT_EQ(exiftool.status, 0)
        << "exiftool (libimage-exiftool-perl) must be installed: scripts/install-deps";
    EXPECT_EQ(exiftool.out,
              "OK\tTessaron SSTV\t2025:01:02 03:04:05+09:00\tScottieDX\tJA1&<X>|K\"1'Z\t64\t32\n");
}

// The extension becomes the test name's suffix, such as "webp"; googletest needs it unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(EveryFormat, HistoryExiftool,
                         ::testing::Values(HistoryFormat::WebP, HistoryFormat::Png, HistoryFormat::Jpeg),
                         [](const auto& tested) { return std::string(history_extension(tested.param)); });

}  // namespace
}  // namespace tessaron::app
