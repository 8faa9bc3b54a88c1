/*
 * Checks the path look-up from the variables to the finished paths. Most inputs are built by hand
 * as an Environment or a file text, so the expected paths do not depend on the machine; the tests
 * that read the real process set the variables they care about first. No test here writes a file.
 */
#include "process/app_paths.hpp"

#include "testing/scratch_folder.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

// One look-up covers the three cases: an absolute value is taken, a relative one is ignored, and
// an unset one falls back below home. The second look-up then shows the state variable being taken
// too.
TEST(BaseDirectoriesTest, XdgVariablesCountOnlyWhenAbsolute) {
    Environment environment;
    environment.home = "/home/ada";
    environment.xdg_config_home = "/etc/ada";
    environment.xdg_data_home = "relative/data";
    auto directories = look_up_base_directories(environment);
    ASSERT_TRUE(directories.has_value());
    EXPECT_EQ(directories->config, "/etc/ada");
    EXPECT_EQ(directories->data, "/home/ada/.local/share");
    EXPECT_EQ(directories->state, "/home/ada/.local/state");

    environment.xdg_state_home = "/var/ada";
    directories = look_up_base_directories(environment);
    ASSERT_TRUE(directories.has_value());
    EXPECT_EQ(directories->state, "/var/ada");
}

// Needs the user who runs the tests to have an entry with an absolute home in the user database.
// The folder itself differs by machine, so only its form and the path derived from it are checked.
TEST(BaseDirectoriesTest, WithoutHomeTheUserDatabaseAnswers) {
    const auto directories = look_up_base_directories(Environment{});
    ASSERT_TRUE(directories.has_value());
    EXPECT_TRUE(directories->home.is_absolute());
    EXPECT_EQ(directories->config, directories->home / ".config");
}

TEST(BaseDirectoriesTest, EmptyVariablesOfTheProcessCountAsUnset) {
    const testing::ScopedVariable home("HOME", "");
    const testing::ScopedVariable state("XDG_STATE_HOME", "");
    // Read after both variables are set, because of_process copies the values at the time of the
    // call.
    const Environment environment = Environment::of_process();
    EXPECT_EQ(environment.home, std::nullopt);
    EXPECT_EQ(environment.xdg_state_home, std::nullopt);
}

// The lock and the log share the program's state folder; no other variable moves the lock.
TEST(AppPathsTest, TheLockLiesInTheStateFolderBesideTheLogs) {
    const testing::ScopedVariable runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    const testing::ScopedVariable tmpdir("TMPDIR", "/var/tmp");
    Environment environment = Environment::of_process();
    // Home and state are replaced by fixed values, so the user's own settings cannot reach the two
    // paths checked below. The runtime and temporary folders stay set to show that neither one
    // draws the lock away.
    environment.home = "/home/ada";
    environment.xdg_state_home = "/srv/state";
    const auto directories = look_up_base_directories(environment);
    ASSERT_TRUE(directories.has_value());
    EXPECT_EQ(lock_file_path(*directories), "/srv/state/tessaron/sstv/tessaron-sstv.lock");
    EXPECT_EQ(app_paths(*directories, "/home/ada/Pictures").log_file,
              "/srv/state/tessaron/sstv/logs/tessaron-sstv.log");
}

TEST(PicturesEntryTest, ReadsTheEntryAsTheUserDirectoriesFileWritesIt) {
    const std::filesystem::path home = "/home/ada";
    struct Case {
        const char* file_text;
        std::optional<std::filesystem::path> entry;
    };
    // In order: a path below home; an absolute path after a comment and another key; escaped
    // quotes and an escaped backslash, on a last line without a line break; the folder switched
    // off; a relative path; a value without quotes; a quote left open; a longer key that merely
    // starts the same; two assignments, of which the later wins; and an empty text.
    const Case cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/ada/Bilder"},
        {"# comment\n  XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"/srv/pictures\"\n",
         "/srv/pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Best\\\" \\\\ Shots\"", "/home/ada/My \"Best\" \\ Shots"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", std::nullopt},
        {"XDG_PICTURES_DIR=\"relative/pictures\"\n", std::nullopt},
        {"XDG_PICTURES_DIR=$HOME/Unquoted\n", std::nullopt},
        {"XDG_PICTURES_DIR=\"$HOME/Open\n", std::nullopt},
        {"XDG_PICTURES_DIRECTORY=\"/elsewhere\"\n", std::nullopt},
        {"XDG_PICTURES_DIR=\"/first\"\nXDG_PICTURES_DIR=\"$HOME/second\"\n", "/home/ada/second"},
        {"", std::nullopt},
    };
    for (const Case& example : cases) {
        // The file text is printed on a failure, as the loop alone would not tell which case
        // broke.
        EXPECT_EQ(pictures_entry(example.file_text, home), example.entry) << example.file_text;
    }
}

}  // namespace
}  // namespace tessaron::app
