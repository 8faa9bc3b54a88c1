/*
 * Checks what opening, loading and saving do to the settings file on a real disk. Most cases open
 * a store in a scratch folder, change a Settings value, save, and then look at three things: the
 * store's error, the bytes of the file, and the names in the folder. A file that is bad at the
 * start blocks saving for the whole run, while trouble that appears later only fails the save at
 * hand, and a later save succeeds once it is gone.
 */
#include "storage/config_store.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "storage/settings_reader.hpp"
#include "storage/settings_writer.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/unprivileged.hpp"

namespace tessaron::app {
namespace {

using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

// Sorted because directory iteration has no fixed order. Comparing the whole listing also catches
// a temporary or backup file left behind by a save.
std::vector<std::string> folder_listing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

// Neither parent folder exists at first. Opening must not create the path, and the first save has
// to make both folders and the file; the reopened settings are compared as a whole, not just the
// callsign.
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

// Three parts of "k" give "k.k.k".
std::string dotted(std::size_t parts, std::string_view part) {
    std::string key(part);
    for (std::size_t i = 1; i < parts; ++i) {
        key += "." + std::string(part);
    }
    return key;
}

TEST(ConfigStore, AFileThatCannotBeReadOrParsedIsNeverWritten) {
    struct Case {
        std::string_view name;
        std::string contents;         // empty: the path is a folder
        std::string_view error = {};  // the start of the error text, when it matters
    };
    // Keys of that many parts used to take the parser's recursion past the end of the stack.
    const std::string too_deep = "keys and tables nest deeper than 64 levels (line 1, column ";
    // The deep key starts at column 1 and the deep header at column 2, behind its bracket, so the
    // shared text stops before the number. In the inline table the key follows "x = {", five
    // characters, which makes it column 6. The 5000 byte key has a single part, so only the length
    // bound can catch it; the 40,000 part key is 79,999 bytes long, yet nesting is what gets
    // reported.
    const std::vector<Case> cases = {
        {"syntax error", "[station]\ncallsign = \"JA1XYZ\"\nvolume = = 3\n"},
        {"duplicate key", "a = 1\na = 2\n"},
        {"not UTF-8", "callsign = \"\xFF\xFE\"\n"},
        {"a folder", ""},
        {"a dotted key of 40000 parts", dotted(40'000, "k") + " = 1\n", too_deep},
        {"a header of 40000 parts", "[" + dotted(40'000, "t") + "]\n", too_deep},
        {"a dotted key in an inline table",
         "[station]\ncallsign = \"JA1XYZ\"\nx = {" + dotted(40'000, "k") + " = 1}\n",
         "keys and tables nest deeper than 64 levels (line 3, column 6)"},
        {"a key of 5000 bytes", std::string(5000, 'k') + " = 1\n",
         "a key or table header is longer than 4096 bytes (line 1, column 1)"},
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
        EXPECT_TRUE(store.error->starts_with(c.error)) << c.name << ": " << *store.error;
        EXPECT_TRUE(store.no_save) << c.name;
        EXPECT_EQ(load_settings(store), Settings{}) << c.name;
        const std::string first_error = *store.error;
        const auto listing = folder_listing(folder.path());

        Settings settings;
        // The values differ on each round, so every save has a change it could write.
        for (int change = 0; change < 5; ++change) {
            settings.volume = 0.1F * static_cast<float>(change);
            settings.callsign = "JA1XY" + std::to_string(change);
            save_settings(store, settings);
        }
        // The refused saves must leave the error from opening in place, as it tells the user what
        // to mend.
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
    // The time of the last write would give away a rewrite with identical bytes, which comparing
    // the text cannot show.
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    EXPECT_EQ(folder_listing(folder.path()), std::vector<std::string>{"config.toml"});
}

TEST(ConfigStore, AFailedSaveSetsTheErrorAndTheNextGoodOneClearsIt) {
    const ScratchFolder folder;
    const auto path = folder.path() / "config.toml";
    // Opened while the path is still free, so the store allows saving; opening the folder itself
    // would have set no_save.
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
    // The callsign belonged to the save that failed, so equality here shows that its change was
    // kept and written along with the qth.
    EXPECT_EQ(load_settings(ConfigStore::open(path)), settings);
}

// A settings file holding `text`, opened as the program opens it, and the settings it loads.
struct OpenedFile {
    // The path is built from the folder, which is why `folder` is declared first: members are
    // initialised in that order. The store is filled in the body because the file has to be
    // written before it is opened.
    explicit OpenedFile(std::string_view text) : path(folder.path() / "config.toml") {
        write_file(path, text);
        store = ConfigStore::open(path);
        settings = load_settings(store);
    }

    ScratchFolder folder;
    std::filesystem::path path;
    ConfigStore store;
    Settings settings;
};

// An editor saving config.toml while the program runs: the next save of the program takes the
// edit in and writes only its own changes over it.
TEST(ConfigStore, HandEditsMadeWhileTheProgramRunsSurviveItsNextSaves) {
    // The program holds JA1ABC in its settings throughout and does not change it, so writing all
    // settings back would undo the JA1ZZZ typed in by hand. The [qso] header that the edit looks
    // for is not in this text; the first save adds it.
    OpenedFile file("# mine\n[station]\ncallsign = \"JA1ABC\"\n");
    auto& [folder, path, store, settings] = file;
    settings.volume = 0.5F;
    save_settings(store, settings);
    ASSERT_FALSE(store.error.has_value()) << *store.error;

    std::string edited = read_file(path);
    // A failed ASSERT leaves only the lambda, not the test, so the checks further down still run.
    const auto replace = [&](std::string_view old_text, std::string_view new_text) {
        const std::size_t at = edited.find(old_text);
        ASSERT_NE(at, std::string::npos) << edited;
        edited.replace(at, old_text.size(), new_text);
    };
    replace("callsign = \"JA1ABC\"", "callsign = \"JA1ZZZ\"");
    replace("[qso]", "[logbook]\nfile = \"qso.adi\"\n\n[qso]");
    write_file(path, edited);
    settings.volume = 0.7F;
    save_settings(store, settings);
    EXPECT_FALSE(store.error.has_value()) << *store.error;
    // A second save after the edit, with no new outside change: the stale callsign in `settings`
    // must still not be written, so the merging has to last beyond the save that found the edit.
    settings.qth = "Tokyo";
    save_settings(store, settings);
    EXPECT_FALSE(store.error.has_value()) << *store.error;

    const std::string text = read_file(path);
    EXPECT_NE(text.find("# mine\n[station]\ncallsign = \"JA1ZZZ\"\nqth = \"Tokyo\"\n\n[logbook]\n"
                        "file = \"qso.adi\"\n\n[qso]\n"),
              std::string::npos)
        << text;
    const Settings read_back = load_settings(ConfigStore::open(path));
    EXPECT_EQ(read_back.callsign, "JA1ZZZ");
    EXPECT_EQ(read_back.qth, "Tokyo");
    EXPECT_EQ(read_back.volume, 0.7F);
}

// Unlike a file that is broken at the start, one broken during the run leaves no_save unset. The
// save writes nothing over it and reports the place of the error, and the lms change stays pending
// until a later save finds the file valid again.
TEST(ConfigStore, AHandEditThatBreaksTheFileIsLeftAloneUntilItIsMended) {
    OpenedFile file("[station]\ncallsign = \"JA1ABC\"\n");
    auto& [folder, path, store, settings] = file;

    const std::string broken = "[station\ncallsign = \"JA1ABC\"\n";
    write_file(path, broken);
    settings.lms = true;
    save_settings(store, settings);
    ASSERT_TRUE(store.error.has_value());
    EXPECT_NE(store.error->find("(line 1, column"), std::string::npos) << *store.error;
    EXPECT_FALSE(store.no_save);
    EXPECT_EQ(read_file(path), broken);
    EXPECT_EQ(folder_listing(folder.path()), std::vector<std::string>{"config.toml"});

    // Mended, the file gets the change that waited and the one that follows.
    write_file(path, "[station]\ncallsign = \"JA1ABC\"\nqth = \"Osaka\"\n");
    settings.slant = false;
    save_settings(store, settings);
    EXPECT_FALSE(store.error.has_value()) << *store.error;
    const Settings read_back = load_settings(ConfigStore::open(path));
    EXPECT_EQ(read_back.qth, "Osaka");
    EXPECT_TRUE(read_back.lms);
    EXPECT_FALSE(read_back.slant);
}

// The user made the file read-only: the program's save is refused as a plain write would be.
TEST(ConfigStore, AReadOnlyFileIsLeftAloneAndTheSaveErrorReported) {
    const ScratchFolder folder;
    // Anyone may write in the folder, so replacing the file by a rename would work despite its
    // read-only mode. The refusal must therefore come from the file's own permissions.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    testing::hand_over(folder.path());
    const auto path = folder.path() / "config.toml";
    const std::string text = "[station]\ncallsign = \"JA1ABC\"\n";
    write_file(path, text);
    testing::hand_over(path);
    const auto read_only = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                           std::filesystem::perms::others_read;
    std::filesystem::permissions(path, read_only);

    // Root is not held back by permission bits, so the store is opened and saved as an ordinary
    // user. The word "saved" stands for no error and would show up in the failed comparison.
    const std::string error = testing::as_unprivileged_user([&] {
        ConfigStore store = ConfigStore::open(path);
        Settings settings = load_settings(store);
        settings.qth = "Tokyo";
        save_settings(store, settings);
        return store.error.value_or("saved");
    });
    EXPECT_EQ(error, "Permission denied");
    EXPECT_EQ(read_file(path), text);
    EXPECT_EQ(std::filesystem::status(path).permissions(), read_only);
    EXPECT_EQ(folder_listing(folder.path()), std::vector<std::string>{"config.toml"});
}

// A file put in the settings file's place while the program runs is neither waited on nor
// replaced: the save says why it wrote nothing, and the next one after the file is back succeeds.
TEST(ConfigStore, ASettingsFileSwappedForSomethingElseIsRefusedWithoutWaiting) {
    // Each swap puts something at the path after the regular file has been removed. The store was
    // opened on that regular file, so saving is allowed and the refusal has to come from the save
    // itself.
    const struct {
        const char* label;
        std::function<void(const std::filesystem::path&)> swap;
        const char* error;
    } cases[] = {
        {"a FIFO", [](const std::filesystem::path& path) { ::mkfifo(path.c_str(), 0600); },
         "not a regular file"},
        {"a folder", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); },
         "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ScratchFolder folder;
        const auto path = folder.path() / "config.toml";
        write_file(path, "[station]\ncallsign = \"JA1ABC\"\n");
        ConfigStore store = ConfigStore::open(path);
        Settings settings = load_settings(store);
        std::filesystem::remove(path);
        c.swap(path);
        settings.qth = "Tokyo";
        save_settings(store, settings);
        EXPECT_EQ(store.error, c.error);
        // The refused save must not have put a regular file over what it found there.
        EXPECT_FALSE(std::filesystem::is_regular_file(path));
        std::filesystem::remove(path);
        // The path is empty at this point, so this save has to make the file anew, although the
        // store remembers text from before the swap.
        settings.grid = "PM95";
        save_settings(store, settings);
        EXPECT_EQ(store.error, std::nullopt);
        EXPECT_EQ(load_settings(ConfigStore::open(path)).grid, "PM95");
    }
}

}  // namespace
}  // namespace tessaron::app
