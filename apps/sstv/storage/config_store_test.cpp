#include "storage/config_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "storage/settings_reader.hpp"
#include "storage/settings_writer.hpp"
#include "testing/scratch_folder.hpp"

namespace tessaron::app {
namespace {

using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

std::vector<std::string> folder_listing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

TEST(ConfigStore, AMissingFileAllowsSavingAndIsMadeWithItsFolders) {
    const ScratchFolder folder;
    const auto path = folder.path() / "tessaron" / "sstv" / "config.toml";
    ConfigStore store = ConfigStore::open(path);
    EXPECT_FALSE(store.error.has_value());
    EXPECT_FALSE(store.no_save);
    EXPECT_EQ(load_settings(store), Settings{});
    EXPECT_FALSE(std::filesystem::exists(path));

    Settings settings;
    settings.callsign = "JA1XYZ";
    save_settings(store, settings);
    EXPECT_FALSE(store.error.has_value());
    EXPECT_EQ(load_settings(ConfigStore::open(path)), settings);
}

TEST(ConfigStore, AFileThatCannotBeReadOrParsedIsNeverWritten) {
    struct Case {
        std::string_view name;
        std::string_view contents;  // empty: the path is a folder
    };
    const std::vector<Case> cases = {
        {"syntax error", "[station]\ncallsign = \"JA1XYZ\"\nvolume = = 3\n"},
        {"duplicate key", "a = 1\na = 2\n"},
        {"not UTF-8", "callsign = \"\xFF\xFE\"\n"},
        {"a folder", ""},
    };
    for (const auto& c : cases) {
        const ScratchFolder folder;
        const auto path = folder.path() / "config.toml";
        if (c.contents.empty()) {
            std::filesystem::create_directory(path);
        } else {
            write_file(path, c.contents);
        }
        ConfigStore store = ConfigStore::open(path);
        ASSERT_TRUE(store.error.has_value()) << c.name;
        EXPECT_FALSE(store.error->empty()) << c.name;
        EXPECT_TRUE(store.no_save) << c.name;
        EXPECT_EQ(load_settings(store), Settings{}) << c.name;
        const std::string first_error = *store.error;
        const auto listing = folder_listing(folder.path());

        Settings settings;
        for (int change = 0; change < 5; ++change) {
            settings.volume = 0.1F * static_cast<float>(change);
            settings.callsign = "JA1XY" + std::to_string(change);
            save_settings(store, settings);
        }
        EXPECT_EQ(store.error, first_error) << c.name;
        EXPECT_EQ(folder_listing(folder.path()), listing) << c.name;
        if (!c.contents.empty()) {
            EXPECT_EQ(read_file(path), c.contents) << c.name;
        }
    }
}

TEST(ConfigStore, TheSyntaxErrorNamesItsLine) {
    const ConfigStore store = ConfigStore::from_text("config.toml", "a = 1\n\n[b\n");
    ASSERT_TRUE(store.error.has_value());
    EXPECT_NE(store.error->find("line 3"), std::string::npos) << *store.error;
}

TEST(ConfigStore, OpeningAndLoadingWriteNothing) {
    const ScratchFolder folder;
    const auto path = folder.path() / "config.toml";
    // Values that load clamped or defaulted must not be "corrected" on disk by starting.
    const std::string text = "ui-scale = 9 # too big\n[receive]\nmode = \"nonsense\"\n";
    write_file(path, text);
    const auto before = std::filesystem::last_write_time(path);
    const ConfigStore store = ConfigStore::open(path);
    static_cast<void>(load_settings(store));
    EXPECT_EQ(read_file(path), text);
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    EXPECT_EQ(folder_listing(folder.path()), std::vector<std::string>{"config.toml"});
}

TEST(ConfigStore, AFailedSaveSetsTheErrorAndTheNextGoodOneClearsIt) {
    const ScratchFolder folder;
    const auto path = folder.path() / "config.toml";
    ConfigStore store = ConfigStore::open(path);
    // A folder in the file's place makes the rename fail; the edits stay in the document.
    std::filesystem::create_directory(path);
    Settings settings;
    settings.callsign = "JA1XYZ";
    save_settings(store, settings);
    ASSERT_TRUE(store.error.has_value());
    EXPECT_FALSE(store.no_save);
    EXPECT_EQ(folder_listing(folder.path()), std::vector<std::string>{"config.toml"});

    std::filesystem::remove(path);
    settings.qth = "Tokyo";
    save_settings(store, settings);
    EXPECT_FALSE(store.error.has_value()) << store.error.value_or("");
    EXPECT_EQ(load_settings(ConfigStore::open(path)), settings);
}

}  // namespace
}  // namespace tessaron::app
