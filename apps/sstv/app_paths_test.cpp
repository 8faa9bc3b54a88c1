/*
 * Checks how the base directories are derived from an Environment, how that Environment is read
 * from the process, and how the pictures folder is read from the text of the user directories
 * file. Most cases pass in made-up values, so they depend on neither the machine's variables nor
 * its files.
 */
#include "app_paths.hpp"

#include "testing/scratch_folder.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

TEST(BaseDirectoriesTest, XdgVariablesCountOnlyWhenAbsolute) {
    Environment environment;
    environment.home = "/home/ada";
    environment.xdg_config_home = "/etc/ada";
    // A relative value is ignored as if unset: data falls back to .local/share under home, while
    // runtime has no fallback and stays empty.
    environment.xdg_data_home = "relative/data";
    environment.xdg_runtime_dir = "run/user";
    auto directories = look_up_base_directories(environment);
    ASSERT_TRUE(directories.has_value());
    EXPECT_EQ(directories->config, "/etc/ada");
    EXPECT_EQ(directories->data, "/home/ada/.local/share");
    EXPECT_EQ(directories->state, "/home/ada/.local/state");
    EXPECT_EQ(directories->runtime, std::nullopt);

    // The other fields keep their values; now the state and runtime paths are absolute and are
    // taken as they stand.
    environment.xdg_state_home = "/var/ada";
    environment.xdg_runtime_dir = "/run/user/1000";
    directories = look_up_base_directories(environment);
    ASSERT_TRUE(directories.has_value());
    EXPECT_EQ(directories->state, "/var/ada");
    EXPECT_EQ(directories->runtime, "/run/user/1000");
}

// The home folder differs between machines, so the test asks that it is absolute and that config
// is derived from it.
TEST(BaseDirectoriesTest, WithoutHomeTheUserDatabaseAnswers) {
    const auto directories = look_up_base_directories(Environment{});
    ASSERT_TRUE(directories.has_value());
    EXPECT_TRUE(directories->home.is_absolute());
    EXPECT_EQ(directories->config, directories->home / ".config");
}

TEST(BaseDirectoriesTest, EmptyVariablesOfTheProcessCountAsUnset) {
    // Set but empty, which is a different state from unset; both must reach the Environment as no
    // value, or an empty path would be taken for the home folder.
    const testing::ScopedVariable home("HOME", "");
    const testing::ScopedVariable tmpdir("TMPDIR", "");
    const Environment environment = Environment::of_process();
    EXPECT_EQ(environment.home, std::nullopt);
    EXPECT_EQ(environment.tmpdir, std::nullopt);
}

TEST(PicturesEntryTest, ReadsTheEntryAsTheUserDirectoriesFileWritesIt) {
    const std::filesystem::path home = "/home/ada";
    struct Case {
        const char* file_text;
        std::optional<std::filesystem::path> entry;
    };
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
        EXPECT_EQ(pictures_entry(example.file_text, home), example.entry) << example.file_text;
    }
}

}  // namespace
}  // namespace tessaron::app
