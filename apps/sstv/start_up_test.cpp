/*
 * Starts the built program as a separate process in a scratch home and judges it by its exit
 * status, its output and the files it leaves. The fixture supplies the folders and the
 * environment; a test prepares both, calls start() and then inspects the result. The cases cover
 * first and repeated starts, folder lookup, log rotation, start-up failures and the
 * single-instance lock. The last two tests call the lock and the error text directly, without
 * running the program.
 */
#include "start_up.hpp"

#include "testing/scratch_folder.hpp"
#include "ui/testing/desktop_session.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace tessaron::app {
namespace {

using ::testing::MatchesRegex;
using testing::ProgramRun;
using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

const std::filesystem::path PROGRAM = TESSARON_BINARY_DIR "/apps/sstv/tessaron-sstv";
// The version is spelled out here and in the time zone test, so both patterns change with it. The
// +00:00 offset fits only a run whose local time is UTC.
constexpr const char* START_LINE =
    "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\+00:00 Tessaron SSTV 0\\.4\\.2 starting on "
    "linux\n";

bool is_empty_folder(const std::filesystem::path& folder) {
    // Throws when the folder does not exist, so a missing home fails the test instead of counting
    // as empty.
    return std::filesystem::is_empty(folder);
}

// The program in a scratch home.
class StartUpTest : public ::testing::Test, protected testing::ProgramHome {
  protected:
    // Runs the program; once its window shows it is sent SIGTERM, which it ends by normally.
    ProgramRun start() {
        // Passes the environment as it stands at this call, so a test must change its variables
        // before calling start().
        return testing::run_program(PROGRAM, environment, scratch.path(),
                                    testing::terminate_once_window_shows);
    }

    std::filesystem::path log_file() const {
        // This path and the one below are the defaults under home; a test that sets the XDG
        // variables has to build its own paths.
        return home / ".local/state/tessaron/sstv/logs/tessaron-sstv.log";
    }
    std::filesystem::path config_file() const { return home / ".config/tessaron/sstv/config.toml"; }
};

TEST_F(StartUpTest, FreshHomeGetsTheSevenFoldersAnEmptySettingsFileAndTheStartLine) {
    const ProgramRun run = start();
    EXPECT_EQ(run.status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_output, "");
    EXPECT_THAT(run.standard_error, MatchesRegex(START_LINE));

    for (const char* folder :
         {".config/tessaron/sstv", ".local/state/tessaron/sstv/logs", ".local/share/tessaron/sstv/templates",
          ".local/share/tessaron/sstv/assets", "Pictures/Tessaron SSTV/Stocks", "Pictures/Tessaron SSTV/Sent",
          "Pictures/Tessaron SSTV/Received"}) {
        EXPECT_TRUE(std::filesystem::is_directory(home / folder)) << folder;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(config_file()));
    EXPECT_EQ(std::filesystem::file_size(config_file()), 0u);
    EXPECT_THAT(read_file(log_file()), MatchesRegex(START_LINE));
    EXPECT_TRUE(std::filesystem::exists(runtime / "tessaron-sstv.lock"));
}

TEST_F(StartUpTest, TheStartLineCarriesTheLocalZoneOffset) {
    // POSIX zone strings count hours west of Greenwich, so JST-9 is nine hours ahead of UTC and
    // prints as +09:00.
    environment["TZ"] = "JST-9";
    const ProgramRun run = start();
    EXPECT_THAT(run.standard_error,
                MatchesRegex(".*:[0-9]{2}\\+09:00 Tessaron SSTV 0\\.4\\.2 starting on linux\n"));
}

TEST_F(StartUpTest, ASecondStartKeepsTheSettingsAndAppendsToTheLog) {
    ASSERT_EQ(start().status, 0);
    // Written between the two runs, so that a second start which emptied or rewrote an existing
    // settings file would show.
    write_file(config_file(), "[station]\ncallsign = \"JA1ZZZ\"\n");

    EXPECT_EQ(start().status, 0);
    EXPECT_EQ(read_file(config_file()), "[station]\ncallsign = \"JA1ZZZ\"\n");
    // MatchesRegex has to match the whole text, so the log must hold exactly two start lines, the
    // first run's still in front.
    EXPECT_THAT(read_file(log_file()), MatchesRegex(std::string(START_LINE) + START_LINE));
}

TEST_F(StartUpTest, FoldersFollowTheXdgVariablesAndThePicturesEntry) {
    const std::filesystem::path config = scratch.path() / "cfg";
    environment["XDG_CONFIG_HOME"] = config.string();
    environment["XDG_DATA_HOME"] = (scratch.path() / "data").string();
    environment["XDG_STATE_HOME"] = (scratch.path() / "state").string();
    // On disk the value reads $HOME/My\"Pics: the program has to expand $HOME and undo the escaped
    // quote, which gives a folder named My"Pics. The entry is looked up in the folder
    // XDG_CONFIG_HOME names, not in .config.
    write_file(config / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/My\\\"Pics\"\n");

    ASSERT_EQ(start().status, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(config / "tessaron/sstv/config.toml"));
    EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "data/tessaron/sstv/assets"));
    EXPECT_TRUE(
        std::filesystem::is_regular_file(scratch.path() / "state/tessaron/sstv/logs/tessaron-sstv.log"));
    EXPECT_TRUE(std::filesystem::is_directory(home / "My\"Pics/Tessaron SSTV/Received"));
    // Nothing may be created at the default place once the variables point elsewhere.
    EXPECT_FALSE(std::filesystem::exists(home / ".config"));
}

TEST_F(StartUpTest, AFolderWhereTheSettingsFileShouldBeStopsStartUp) {
    // Creates a folder under the settings file's own name, not just its parents.
    std::filesystem::create_directories(config_file());

    const ProgramRun run = start();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standard_error,
              "Error: \"configuration path is not a file: " + config_file().string() + "\"\n");
}

TEST_F(StartUpTest, AFileWhereAFolderShouldBeStopsStartUpBeforeTheLaterFolders) {
    // A plain file here blocks the templates and assets folders below it. The error names this
    // file, the first part of the path that is not a folder, rather than the deeper folder that
    // was wanted.
    write_file(home / ".local/share/tessaron", "");

    const ProgramRun run = start();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standard_error,
              "Error: " + (home / ".local/share/tessaron").string() + ": Not a directory (ENOTDIR)\n");
    // Start-up stops at the first folder it cannot make, so the picture folders and the settings
    // file, which come later, must be absent.
    EXPECT_FALSE(std::filesystem::exists(home / "Pictures"));
    EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(StartUpTest, TheLogMovesAsideFromOneMebibyteOn) {
    struct Case {
        std::uintmax_t size;
        bool rotated;
    };
    // One mebibyte is 1,048,576 bytes and the limit is inclusive: one byte less stays in place,
    // exactly that size is moved.
    for (const Case& example : {Case{1'048'575, false}, Case{1'048'576, true}}) {
        SCOPED_TRACE(example.size);
        const std::filesystem::path rotated = log_file().parent_path() / "tessaron-sstv.log.1";
        // Both sizes share one home, so a rotated log from an earlier round must not be mistaken
        // for this one's. Removing a file that is not there is no error.
        std::filesystem::remove(rotated);
        write_file(log_file(), std::string(example.size, 'x'));

        ASSERT_EQ(start().status, 0);
        EXPECT_EQ(std::filesystem::exists(rotated), example.rotated);
        // The start line follows whatever stayed in the log.
        const std::string log = read_file(log_file());
        // Without rotation the 1,048,575 filler bytes stay and the start line begins at that
        // offset; after rotation the new log begins with the start line, at offset 0.
        const std::size_t kept = example.rotated ? 0 : example.size;
        // Stops here if the log is too short, since substr below throws for a start past the end.
        ASSERT_GE(log.size(), kept);
        EXPECT_EQ(log.find_first_not_of('x'), kept);
        EXPECT_THAT(log.substr(kept), MatchesRegex(START_LINE));
        if (example.rotated) {
            EXPECT_EQ(std::filesystem::file_size(rotated), example.size);
        }
    }
}

TEST_F(StartUpTest, AnUnopenableLogIsReportedAndStartUpGoesOn) {
    // A folder in the log file's place makes opening it for writing fail, whatever rights the test
    // runs with.
    std::filesystem::create_directories(log_file());

    const ProgramRun run = start();
    EXPECT_EQ(run.status, 0);
    // An exact match, so the start line does not appear on standard error in this run.
    EXPECT_EQ(run.standard_error, "could not open the log file: Is a directory\n");
    EXPECT_TRUE(std::filesystem::is_directory(home / "Pictures/Tessaron SSTV/Received"));
}

// Where the lock lies: held there by the test, the program must leave at once, silently and
// without making a single folder.
TEST_F(StartUpTest, ASecondInstanceLeavesQuietlyWhereverTheLockLies) {
    const std::filesystem::path tmpdir = scratch.path() / "tmpdir";
    std::filesystem::create_directories(tmpdir);
    struct Case {
        std::optional<std::string> runtime_dir;
        std::optional<std::string> tmpdir;
        std::filesystem::path lock_folder;
    };
    // An absolute XDG_RUNTIME_DIR wins, a relative one is passed over as if unset, TMPDIR comes
    // next and /tmp last. An empty optional means that the variable is not set at all.
    const Case cases[] = {
        {runtime.string(), tmpdir.string(), runtime},
        {"relative/runtime", tmpdir.string(), tmpdir},
        {std::nullopt, tmpdir.string(), tmpdir},
        {std::nullopt, std::nullopt, "/tmp"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.lock_folder);
        // The environment lasts through the whole loop, so the variables of the case before must
        // go first.
        environment.erase("XDG_RUNTIME_DIR");
        environment.erase("TMPDIR");
        if (example.runtime_dir) {
            environment["XDG_RUNTIME_DIR"] = *example.runtime_dir;
        }
        if (example.tmpdir) {
            environment["TMPDIR"] = *example.tmpdir;
        }
        // The outer value tells whether the lock file could be opened, the inner one whether the
        // lock was free. The lock must stay held until the program has run, so it lives to the end
        // of the round. The last case uses the real /tmp, where a running copy of the program can
        // hold it.
        auto held = InstanceLock::take(example.lock_folder / "tessaron-sstv.lock");
        ASSERT_TRUE(held.has_value() && held->has_value()) << "the lock is held by another program";

        const ProgramRun run = start();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.standard_output, "");
        EXPECT_EQ(run.standard_error, "");
        EXPECT_TRUE(is_empty_folder(home));
    }
}

TEST_F(StartUpTest, ALockFileThatCannotBeOpenedIsAnError) {
    const std::filesystem::path target = scratch.path() / "planted-target";
    // The link's target does not exist, so an open that followed the link would create it.
    // Refusing to follow gives ELOOP even for a single link, and the check after the loop confirms
    // that no target appeared.
    std::filesystem::create_symlink(target, runtime / "tessaron-sstv.lock");
    struct Case {
        std::filesystem::path runtime_dir;
        std::string message;
    };
    const Case cases[] = {
        {scratch.path() / "missing", "No such file or directory (ENOENT)"},
        {runtime, "Too many levels of symbolic links (ELOOP)"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.message);
        environment["XDG_RUNTIME_DIR"] = example.runtime_dir.string();

        const ProgramRun run = start();
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.standard_error, "Error: " + (example.runtime_dir / "tessaron-sstv.lock").string() +
                                          ": " + example.message + "\n");
        // The lock comes before any folder is made, so a failure there leaves the home untouched.
        EXPECT_TRUE(is_empty_folder(home));
    }
    EXPECT_FALSE(std::filesystem::exists(target));
}

int descriptor_flags(int descriptor) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(descriptor));
    for (std::string line; std::getline(info, line);) {
        if (line.starts_with("flags:")) {
            // The kernel prints the flags in octal, hence base 8; stoi skips the tab left after
            // the six characters of the label.
            return std::stoi(line.substr(6), nullptr, 8);
        }
    }
    return -1;
}

TEST(InstanceLockTest, IsCloseOnExecAndRefusesASecondHolder) {
    const ScratchFolder scratch;
    const std::filesystem::path path = scratch.path() / "tessaron-sstv.lock";
    auto first = InstanceLock::take(path);
    ASSERT_TRUE(first.has_value() && first->has_value());
    EXPECT_NE(descriptor_flags((*first)->descriptor()) & O_CLOEXEC, 0);

    // Both attempts come from one process, where a classic fcntl record lock would not conflict
    // with itself. A lock that is taken is no error: the outer value is present and the inner one
    // empty.
    const auto second = InstanceLock::take(path);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->has_value());
}

TEST(StartupErrorTest, RendersIoErrorsWithPathAndMessagesInQuotes) {
    // An I/O error shows its path, if it has one, then the system's text or its own message, then
    // the errno name. A plain string error is put in quotes instead.
    EXPECT_EQ(debug_text(StartupError{IoError::from_errno(EACCES, "/x/y")}),
              "/x/y: Permission denied (EACCES)");
    EXPECT_EQ(debug_text(StartupError{IoError{ENOENT, {}, "could not determine the user directories"}}),
              "could not determine the user directories (ENOENT)");
    EXPECT_EQ(debug_text(StartupError{std::string("configuration path is not a file: /c")}),
              "\"configuration path is not a file: /c\"");
}

}  // namespace
}  // namespace tessaron::app
