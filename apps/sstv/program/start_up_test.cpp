/*
 * Checks start-up mostly from outside: the built program runs in a scratch home, and its exit
 * status, its output and the files it leaves are compared with what is expected. The fixture's
 * environment map is handed to each run, so a test changes variables or plants files first and
 * then calls start(). Changes to that map and to the home last until the test ends, which is why
 * tests with several cases reset them in their loops. The last tests, and the one for the window
 * loop's exceptions, call the functions directly in the test process.
 */
#include "program/start_up.hpp"

#include "base/invariant.hpp"

#include "testing/scratch_folder.hpp"
#include "ui/testing/desktop_session.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

namespace tessaron::app {
namespace {

using ::testing::MatchesRegex;
using testing::ProgramRun;
using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

const std::filesystem::path PROGRAM = TESSARON_BINARY_DIR "/apps/sstv/tessaron-sstv";
// MatchesRegex must match the whole text, so a comparison with this pattern also proves that
// nothing else was written. The offset is +00:00 unless a test sets TZ.
constexpr const char* START_LINE =
    "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\+00:00 Tessaron SSTV 0\\.4\\.2 starting on "
    "linux\n";

bool is_empty_folder(const std::filesystem::path& folder) {
    return std::filesystem::is_empty(folder);
}

// The program in a scratch home.
class StartUpTest : public ::testing::Test, protected testing::ProgramHome {
  protected:
    // Runs the program; once its window shows it is sent SIGTERM, which it ends by normally.
    ProgramRun start() {
        return testing::run_program(PROGRAM, environment, scratch.path(),
                                    testing::terminate_once_window_shows);
    }

    // These three paths hold while the XDG variables for configuration and state are unset; a test
    // that sets them spells out its own paths.
    std::filesystem::path log_file() const {
        return home / ".local/state/tessaron/sstv/logs/tessaron-sstv.log";
    }
    std::filesystem::path config_file() const { return home / ".config/tessaron/sstv/config.toml"; }
    std::filesystem::path lock_file() const { return home / ".local/state/tessaron/sstv/tessaron-sstv.lock"; }
};

// Every path below `folder`, sorted.
std::vector<std::string> tree_of(const std::filesystem::path& folder) {
    // Directory iteration has no fixed order, so the paths are sorted to let two snapshots be
    // compared with ==. Names are compared, not contents.
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        paths.push_back(entry.path().lexically_relative(folder).string());
    }
    std::ranges::sort(paths);
    return paths;
}

TEST_F(StartUpTest, FreshHomeGetsTheSevenFoldersAnEmptySettingsFileAndTheStartLine) {
    const ProgramRun run = start();
    EXPECT_EQ(run.status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_output, "");
    // The start line goes to standard error as well as to the log file, so both are checked.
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
    EXPECT_TRUE(std::filesystem::is_regular_file(lock_file()));
    // The lock belongs in the state folder; none may appear in the session's runtime folder.
    EXPECT_FALSE(std::filesystem::exists(runtime / "tessaron-sstv.lock"));
}

TEST_F(StartUpTest, TheStartLineCarriesTheLocalZoneOffset) {
    // POSIX TZ strings give what must be added to local time to reach UTC, so "JST-9" is nine
    // hours ahead and shows as +09:00.
    environment["TZ"] = "JST-9";
    const ProgramRun run = start();
    EXPECT_THAT(run.standard_error,
                MatchesRegex(".*:[0-9]{2}\\+09:00 Tessaron SSTV 0\\.4\\.2 starting on linux\n"));
}

TEST_F(StartUpTest, ASecondStartKeepsTheSettingsAndAppendsToTheLog) {
    ASSERT_EQ(start().status, 0);
    // Replaces the empty file of the first start, so the second start meets settings that it must
    // not truncate.
    write_file(config_file(), "[station]\ncallsign = \"JA1ZZZ\"\n");

    EXPECT_EQ(start().status, 0);
    EXPECT_EQ(read_file(config_file()), "[station]\ncallsign = \"JA1ZZZ\"\n");
    // Two start lines back to back show that the second run appended and that neither run logged
    // anything else.
    EXPECT_THAT(read_file(log_file()), MatchesRegex(std::string(START_LINE) + START_LINE));
}

TEST_F(StartUpTest, FoldersFollowTheXdgVariablesAndThePicturesEntry) {
    const std::filesystem::path config = scratch.path() / "cfg";
    environment["XDG_CONFIG_HOME"] = config.string();
    environment["XDG_DATA_HOME"] = (scratch.path() / "data").string();
    environment["XDG_STATE_HOME"] = (scratch.path() / "state").string();
    // The file itself holds $HOME/My\"Pics between quotes. Both the variable and the escaped quote
    // have to be resolved to arrive at the folder My"Pics checked below.
    write_file(config / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/My\\\"Pics\"\n");

    ASSERT_EQ(start().status, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(config / "tessaron/sstv/config.toml"));
    EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "data/tessaron/sstv/assets"));
    EXPECT_TRUE(
        std::filesystem::is_regular_file(scratch.path() / "state/tessaron/sstv/logs/tessaron-sstv.log"));
    EXPECT_TRUE(std::filesystem::is_directory(home / "My\"Pics/Tessaron SSTV/Received"));
    // With XDG_CONFIG_HOME set, the default place must not be created on the side.
    EXPECT_FALSE(std::filesystem::exists(home / ".config"));
}

TEST_F(StartUpTest, AFolderWhereTheSettingsFileShouldBeStopsStartUp) {
    // Makes a folder named config.toml, so creating the file fails with EEXIST and the check for a
    // regular file then refuses it.
    std::filesystem::create_directories(config_file());

    const ProgramRun run = start();
    EXPECT_EQ(run.status, 1);
    // The exact comparison also shows that no start line was written: the settings file is checked
    // before the log is opened.
    EXPECT_EQ(run.standard_error,
              "Error: \"configuration path is not a file: " + config_file().string() + "\"\n");
}

TEST_F(StartUpTest, AFileWhereAFolderShouldBeStopsStartUpBeforeTheLaterFolders) {
    // The folders for settings and log come earlier in the order and succeed. The templates folder
    // is the first to pass through this file, and the error names the file, not the folder asked
    // for.
    write_file(home / ".local/share/tessaron", "");

    const ProgramRun run = start();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standard_error,
              "Error: " + (home / ".local/share/tessaron").string() + ": Not a directory (ENOTDIR)\n");
    EXPECT_FALSE(std::filesystem::exists(home / "Pictures"));
    // The settings file is made only after all folders, so it is missing although its own folder
    // exists by now.
    EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(StartUpTest, TheLogMovesAsideFromOneMebibyteOn) {
    struct Case {
        std::uintmax_t size;
        bool rotated;
    };
    // The two sizes lie on either side of the limit: 1 MiB is 1'048'576 bytes, which already
    // rotates, while one byte less stays.
    for (const Case& example : {Case{1'048'575, false}, Case{1'048'576, true}}) {
        SCOPED_TRACE(example.size);
        const std::filesystem::path rotated = log_file().parent_path() / "tessaron-sstv.log.1";
        // Clears what an earlier case may have left, so that the existence check speaks for this
        // case alone.
        std::filesystem::remove(rotated);
        write_file(log_file(), std::string(example.size, 'x'));

        ASSERT_EQ(start().status, 0);
        EXPECT_EQ(std::filesystem::exists(rotated), example.rotated);
        // The start line follows whatever stayed in the log.
        const std::string log = read_file(log_file());
        // After a rotation the new log starts empty and the start line begins at 0. Otherwise it
        // begins right after the filler, at 1'048'575.
        const std::size_t kept = example.rotated ? 0 : example.size;
        ASSERT_GE(log.size(), kept);
        // The start line begins with a digit, so the first character other than 'x' marks exactly
        // where it starts.
        EXPECT_EQ(log.find_first_not_of('x'), kept);
        EXPECT_THAT(log.substr(kept), MatchesRegex(START_LINE));
        if (example.rotated) {
            EXPECT_EQ(std::filesystem::file_size(rotated), example.size);
        }
    }
}

TEST_F(StartUpTest, AnUnopenableLogIsReportedAndStartUpGoesOn) {
    // A folder in the log's place makes the opening fail for any user, whatever the permissions
    // are.
    std::filesystem::create_directories(log_file());

    const ProgramRun run = start();
    EXPECT_EQ(run.status, 0);
    // This is the whole output: open_log returns before the start line when it has no file.
    EXPECT_EQ(run.standard_error, "could not open the log file: Is a directory\n");
    EXPECT_TRUE(std::filesystem::is_directory(home / "Pictures/Tessaron SSTV/Received"));
}

// A FIFO in the log's place is not waited on: with no reader it cannot be opened, and the
// program goes on without a log.
TEST_F(StartUpTest, AFifoInPlaceOfTheLogDoesNotHoldTheStartUp) {
    std::filesystem::create_directories(log_file().parent_path());
    ASSERT_EQ(::mkfifo(log_file().c_str(), 0600), 0);

    const ProgramRun run = start();
    EXPECT_EQ(run.status, 0);
    // This is the text of ENXIO, which a non-blocking open for writing gives on a FIFO without a
    // reader. A blocking open would wait here and the test would hang.
    EXPECT_EQ(run.standard_error, "could not open the log file: No such device or address\n");
}

// An exception out of the window loop, such as a broken invariant of the window's thread, unwinds
// through the App's teardown and ends the program with it as the error.
TEST(RunToTheEnd, TearsDownAndReportsAnExceptionOutOfTheWindowLoop) {
    bool torn_down = false;
    // Stands for the App: its destructor sets the flag, so the flag shows whether the stack was
    // unwound on the way to the handler.
    struct TornDown {
        bool& flag;
        ~TornDown() { flag = true; }
    };
    const auto result = run_to_the_end([&]() -> std::expected<void, WindowError> {
        const TornDown app{torn_down};
        throw base::InvariantViolation("an edited TOML document stays indexable");
    });
    EXPECT_TRUE(torn_down);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(debug_text(result.error()), "\"the program stopped: an edited TOML document stays indexable\"");
    // A run that ends normally must come back as plain success.
    EXPECT_EQ(run_to_the_end([] { return std::expected<void, WindowError>(); }),
              (std::expected<void, StartupError>()));
}

// The lock lies in the user's own state folder whatever the session's folders are: held there by
// the test, the program must leave at once, silently and without making anything more.
TEST_F(StartUpTest, ASecondInstanceLeavesQuietlyWithOrWithoutARuntimeFolder) {
    const std::filesystem::path tmpdir = scratch.path() / "tmpdir";
    std::filesystem::create_directories(tmpdir);
    // The state folder has to exist before the lock can be taken, and it is part of the snapshot
    // below, so the program finds it and adds nothing.
    std::filesystem::create_directories(lock_file().parent_path());
    // Held by the test process until the test ends, so each program started below meets a taken
    // lock.
    auto held = InstanceLock::take(lock_file());
    ASSERT_TRUE(held.has_value() && held->has_value()) << "the lock is held by another program";
    const std::vector<std::string> before = tree_of(home);
    // An unset optional means that the variable is missing from the program's environment, not
    // that it is empty.
    struct Case {
        std::optional<std::string> runtime_dir;
        std::optional<std::string> tmpdir;
    };
    const Case cases[] = {
        {runtime.string(), tmpdir.string()},
        {"relative/runtime", tmpdir.string()},
        {std::nullopt, tmpdir.string()},
        {std::nullopt, std::nullopt},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.runtime_dir.value_or("no runtime folder"));
        // The map outlives each case, so both variables are removed before this case's values go
        // in.
        environment.erase("XDG_RUNTIME_DIR");
        environment.erase("TMPDIR");
        if (example.runtime_dir) {
            environment["XDG_RUNTIME_DIR"] = *example.runtime_dir;
        }
        if (example.tmpdir) {
            environment["TMPDIR"] = *example.tmpdir;
        }
        const ProgramRun run = start();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.standard_output, "");
        // A program that got past the lock would have written its start line here.
        EXPECT_EQ(run.standard_error, "");
        EXPECT_EQ(tree_of(home), before);
        EXPECT_TRUE(is_empty_folder(tmpdir));
    }
}

// Someone else's lock in a shared or session folder is no lock of this program's.
TEST_F(StartUpTest, LocksInTheTemporaryAndRuntimeFoldersDoNotKeepTheProgramAway) {
    const std::filesystem::path tmpdir = scratch.path() / "tmpdir";
    std::filesystem::create_directories(tmpdir);
    environment["TMPDIR"] = tmpdir.string();
    // Both locks stay held to the end of the test. They carry the program's own lock file name, so
    // only their folder sets them apart from the real one.
    auto in_tmpdir = InstanceLock::take(tmpdir / "tessaron-sstv.lock");
    auto in_runtime = InstanceLock::take(runtime / "tessaron-sstv.lock");
    ASSERT_TRUE(in_tmpdir.has_value() && in_tmpdir->has_value());
    ASSERT_TRUE(in_runtime.has_value() && in_runtime->has_value());
    // The round with the runtime folder must come first, because the erasure in the second is not
    // undone.
    for (const bool with_runtime : {true, false}) {
        SCOPED_TRACE(with_runtime ? "with a runtime folder" : "without a runtime folder");
        if (!with_runtime) {
            environment.erase("XDG_RUNTIME_DIR");
        }
        const ProgramRun run = start();
        EXPECT_EQ(run.status, 0) << run.standard_error;
        EXPECT_THAT(run.standard_error, MatchesRegex(START_LINE));
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(lock_file()));
}

// Each case plants an obstacle, then expects the error to name the obstacle's path and the home to
// stay as planted.
TEST_F(StartUpTest, ALockThatCannotBeTakenIsAnError) {
    struct Case {
        std::string name;
        std::function<void()> plant;
        std::filesystem::path failing;
        std::string message;
    };
    const std::filesystem::path target = scratch.path() / "planted-target";
    const Case cases[] = {
        {"a symbolic link in the lock's place",
         [&] {
             std::filesystem::create_directories(lock_file().parent_path());
             // The target does not exist. Opening the lock through the link would create it, so
             // refusing the link shows both in the ELOOP error and in the check after the loop.
             std::filesystem::create_symlink(target, lock_file());
         },
         lock_file(), "Too many levels of symbolic links (ELOOP)"},
        {"a file in the state folder's place", [&] { write_file(home / ".local/state", ""); },
         home / ".local/state", "Not a directory (ENOTDIR)"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // Each case starts from an empty home, since the obstacle of the one before would get in
        // the way.
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        example.plant();
        // Taken after planting, so the comparison below covers only what the program itself adds
        // or removes.
        const std::vector<std::string> before = tree_of(home);

        const ProgramRun run = start();
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.standard_error, "Error: " + example.failing.string() + ": " + example.message + "\n");
        EXPECT_EQ(tree_of(home), before);
    }
    EXPECT_FALSE(std::filesystem::exists(target));
}

int descriptor_flags(int descriptor) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(descriptor));
    for (std::string line; std::getline(info, line);) {
        if (line.starts_with("flags:")) {
            // The kernel prints the flags in octal after a tab. stoi skips the tab and reads base
            // 8, so "02000001" gives the bits to test against the O_ constants, close-on-exec
            // included.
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

    // The first lock is still alive in the same process. A lock owned by the process as a whole,
    // such as a classic fcntl record lock, would be granted again here; this one must be refused,
    // and as an empty result, not as an error.
    const auto second = InstanceLock::take(path);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->has_value());
}

TEST(StartupErrorTest, RendersIoErrorsWithPathAndMessagesInQuotes) {
    EXPECT_EQ(debug_text(StartupError{IoError::from_errno(EACCES, "/x/y")}),
              "/x/y: Permission denied (EACCES)");
    // With an empty path the message stands alone, without a leading ": ".
    EXPECT_EQ(debug_text(StartupError{IoError{ENOENT, {}, "could not determine the user directories"}}),
              "could not determine the user directories (ENOENT)");
    EXPECT_EQ(debug_text(StartupError{ConfigNotAFile{"/c"}}), "\"configuration path is not a file: /c\"");
    // The expected text is built from the same description function, so this pins the wrapping and
    // the quotes, not the wording for the kind.
    EXPECT_EQ(debug_text(StartupError{NoSoundSystem{audio::host::StreamFaultKind::Other}}),
              "\"no sound system: " +
                  std::string(audio::host::description(audio::host::StreamFaultKind::Other)) + "\"");
    EXPECT_EQ(debug_text(StartupError{WindowError{WindowErrorKind::NoDisplay, {}, {}}}),
              "\"no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set\"");
}

}  // namespace
}  // namespace tessaron::app
