/*
 * Runs the settings save against a real config.toml in the harness's scratch folder. The tests
 * change a field of the App, call save_changed_settings as a frame would, and read the file back
 * as text. They cover keeping the user's own lines, replacing the file whole while another thread
 * reads it, and leaving a file alone that did not parse.
 */
#include "app/settings_sync.hpp"

#include "app/app.hpp"
#include "app/testing/app_harness.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <toml++/toml.h>

#include <atomic>
#include <thread>

namespace tessaron::app {
namespace {

// Tells a replaced file from one rewritten in place; 0 when stat fails.
ino_t inode_of(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The App over a config.toml holding `text`, once its QTH was changed to Tokyo and saved.
std::unique_ptr<App> started_and_saved(testing::AppHarness& harness, std::string_view text) {
    // Has to come before the start, which loads the file.
    testing::write_file(harness.paths.config_file, text);
    auto app = harness.start();
    app->settings.qth = "Tokyo";
    EXPECT_TRUE(save_changed_settings(*app));
    return app;
}

TEST(SettingsSync, AChangeIsSavedOnceAndKeepsTheUsersText) {
    testing::AppHarness harness;
    const auto app = started_and_saved(harness, "# my radio\n[station]\ncallsign = \"JA1ABC\"\n");
    // Nothing has changed since the helper's save, so no second one is attempted.
    EXPECT_FALSE(save_changed_settings(*app));
    const std::string text = harness.config_text();
    EXPECT_NE(text.find("# my radio\n[station]\ncallsign = \"JA1ABC\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("qth = \"Tokyo\""), std::string::npos) << text;
    EXPECT_EQ(app->last_saved.qth, "Tokyo");
}

// The user edits config.toml in an editor between two saves of the running program.
TEST(SettingsSync, AHandEditBetweenTwoSavesSurvivesTheSecond) {
    testing::AppHarness harness;
    const auto app = started_and_saved(harness, "[station]\ncallsign = \"JA1ABC\"\n");
    const std::string saved = harness.config_text();
    const std::string old_line = "callsign = \"JA1ABC\"";
    ASSERT_NE(saved.find(old_line), std::string::npos) << saved;
    // Changes the file behind the running App: a new first line, another call sign and an extra
    // table at the end.
    testing::write_file(
        harness.paths.config_file,
        "# my own notes\n" +
            std::string(saved).replace(saved.find(old_line), old_line.size(), "callsign = \"JA1ZZZ\"") +
            "\n[logbook]\nfile = \"qso.adi\"\n");
    app->settings.volume = 0.25f;
    ASSERT_TRUE(save_changed_settings(*app));
    EXPECT_FALSE(app->config.error.has_value()) << *app->config.error;

    const std::string text = harness.config_text();
    EXPECT_TRUE(text.starts_with("# my own notes\n")) << text;
    // The App was loaded with JA1ABC, so this fails if the second save writes back values that did
    // not change in the App.
    EXPECT_NE(text.find("callsign = \"JA1ZZZ\"\nqth = \"Tokyo\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("volume = 0.25\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n[logbook]\nfile = \"qso.adi\"\n")) << text;
}

TEST(SettingsSync, ADraggedSliderReplacesTheFileWholeInEveryFrame) {
    testing::AppHarness harness;
    const auto app = harness.start();
    app->settings.volume = 0.5f;
    // This first save gives the reader a volume to find from its first pass, as the harness starts
    // with an empty file.
    ASSERT_TRUE(save_changed_settings(*app));

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            try {
                const toml::table parsed = toml::parse(testing::read_file(harness.paths.config_file));
                // Also catches a volume of 0 written as an integer.
                if (!parsed["transmit"]["volume"].is_floating_point()) {
                    ++torn;
                }
            } catch (const toml::parse_error&) {
                ++torn;
            }
        }
    });
    for (int frame = 0; frame < 200; ++frame) {
        const ino_t before = inode_of(harness.paths.config_file);
        // Neighbouring frames differ, and frame 0 differs from the 0.5 saved above, so each pass
        // has something to save.
        app->settings.volume = static_cast<float>(frame % 100) / 100.0f;
        save_changed_settings(*app);
        // Each save puts a new file in place rather than rewriting the old one.
        EXPECT_NE(inode_of(harness.paths.config_file), before);
    }
    done.store(true);
    // The count is final only once the reader has ended.
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(SettingsSync, AnUnreadableFileIsNeverWritten) {
    testing::AppHarness harness;
    // The doubled equals sign is not valid TOML.
    const std::string garbled = "volume = = 1\n";
    testing::write_file(harness.paths.config_file, garbled);
    const auto app = harness.start();
    ASSERT_TRUE(app->config.no_save);
    app->settings.volume = 0.1f;
    // True says that a save was attempted, not that the file was written.
    EXPECT_TRUE(save_changed_settings(*app));
    EXPECT_EQ(harness.config_text(), garbled);
}

}  // namespace
}  // namespace tessaron::app
