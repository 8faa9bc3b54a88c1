/*
 * Drives the save path end to end and compares the text that reaches the file. Most tests go
 * through one helper that writes a starting config.toml, opens and loads it, changes the loaded
 * settings, saves them and returns the file's new text. Results are checked against whole fixture
 * files where layout matters, and against fragments that must or must not appear elsewhere. The
 * last test skips the file and edits a document in memory.
 */
#include "storage/settings_writer.hpp"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <functional>
#include <string>
#include <vector>

#include "storage/settings_reader.hpp"
#include "testing/scratch_folder.hpp"

namespace tessaron::app {
namespace {

using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

// Built from a source directory fixed at compile time, so the fixtures are found whatever the
// working directory.
const std::filesystem::path TESTDATA =
    std::filesystem::path(TESSARON_SOURCE_DIR) / "apps/sstv/storage/testdata";

// Saves changed settings over `before` and gives the file's new text, which must read back as saved
// unless a value that cannot (an empty QSO number) was saved.
std::string save_over(const ScratchFolder& folder, std::string_view before,
                      const std::function<void(Settings&)>& change, bool reads_back = true) {
    const auto path = folder.path() / "config.toml";
    write_file(path, before);
    // Opened only after the file is written, so the save meets the text it has read and not an
    // outside change.
    ConfigStore store = ConfigStore::open(path);
    EXPECT_FALSE(store.error.has_value()) << store.error.value_or("");
    // Changes are made on top of the loaded values, so a setting the test leaves alone keeps what
    // `before` gave it.
    Settings settings = load_settings(store);
    change(settings);
    save_settings(store, settings);
    EXPECT_FALSE(store.error.has_value()) << store.error.value_or("");
    const std::string after = read_file(path);
    if (reads_back) {
        // A second store is opened from the path, so the comparison depends on the file's text and
        // not on what the first store holds in memory.
        EXPECT_EQ(load_settings(ConfigStore::open(path)), settings) << after;
    }
    return after;
}

TEST(SettingsWriter, ChangesOnlyTheLinesOfChangedSettings) {
    const ScratchFolder folder;
    const std::string after = save_over(folder, read_file(TESTDATA / "realistic.toml"), [](Settings& s) {
        s.rx_mode = sstv::SstvMode::Robot36;
        s.lms = true;
        s.volume = 0.3F;
    });
    // Whole-text equality: one moved comment, blank line or key outside the three changed settings
    // fails here.
    EXPECT_EQ(after, read_file(TESTDATA / "realistic.saved.toml"));
    const auto table = toml::parse(after);
    // The parsed values are checked as well: 0x94 equals 148, and either spelling would pass here,
    // while the text comparison above pins the spelling.
    EXPECT_EQ(table.at_path("rig.ports.rig.civ").value<std::int64_t>(), 0x94);
    EXPECT_EQ(table.at_path("bands[0].low").value<std::int64_t>(), 3'500'000);
    EXPECT_EQ(table.at_path("logbook.op.nick").value<std::string>(), "T");
    EXPECT_TRUE(table.at_path("logbook.palette").as_table()->is_inline());
}

TEST(SettingsWriter, AnEmptyFileGetsEveryKeyInTheSavingOrder) {
    const ScratchFolder folder;
    const std::string after = save_over(folder, "", [](Settings& s) {
        s.input_device = "pulse: USB Audio";
        s.callsign = "JA1XYZ";
        // The quotes inside the greeting need escaping in a basic TOML string, and the dotted name
        // must come back as one name for the read-back to match.
        s.variables = {{"op.name", "Taro"}, {"greeting", "CQ \"DX\""}};
        s.stock = "tower.png";
        s.history_format = HistoryFormat::Jpeg;
        s.volume = 0.3F;
        // The space rules out a bare TOML key, so this name has to be quoted in its table header.
        s.rig.ports.emplace("my rig", "10.0.0.2:4532");
    });
    EXPECT_EQ(after, read_file(TESTDATA / "empty.saved.toml"));
}

TEST(SettingsWriter, RewritesOwnedValuesAndTablesAsThePartsNeed) {
    // Named because the loop compares case names with it to switch off the read-back for this one
    // case.
    constexpr std::string_view EMPTY_NUMBER = "empty QSO number is still written";
    struct Case {
        std::string_view name;
        std::string_view before;
        std::function<void(Settings&)> change;
        std::string_view expected;  // a part of the text after the save
        std::string_view gone;      // and one no longer in it
    };
    // Saving without a change shows what the writer rewrites by itself, such as "JPG" becoming
    // "jpeg".
    const auto none = [](Settings&) {};
    // The inline receive table expects PD120, so its PD90 is not carried over, while PD90 in a
    // standard [receive] table is kept. In the CRLF case "\n\n" must be absent: a blank line
    // written as "\r\n\r\n" does not contain it, so a match would mean a bare line feed slipped
    // in.
    const std::vector<Case> cases = {
        {"trailing comment of a written key", "[transmit]\n# level\nvolume = 0.5 # loud\n",
         [](Settings& s) { s.volume = 0.05F; }, "[transmit]\n# level\nvolume = 0.05\n", "loud"},
        {"inline receive table", "receive = { mode = \"PD90\" }\n", none, "[receive]\nmode = \"PD120\"\n",
         "PD90"},
        {"removed port with its section", "[rig.ports.old]\naddress = \"h:1\"\nmodel = 2\n",
         [](Settings& s) {
             // Replaces the whole map, so "old" is gone from the settings and its section must go
             // too, with the `model` key the settings do not set.
             s.rig.ports = {{"new", "h:2"}};
         },
         "[rig.ports.new]\naddress = \"h:2\"\n", "old"},
        {"kept port keeps its other keys", "[rig.ports.main]\nmodel = 2\n", none,
         "[rig.ports.main]\nmodel = 2\naddress = \"127.0.0.1:4532\"\n", "\n\n\n"},
        {"plain entry of ports", "[rig.ports]\nrig = \"h:1\"\n", none, "[rig.ports]\n", "h:1"},
        {"no ports", "[rig.ports.rig]\naddress = \"h:1\"\n", [](Settings& s) { s.rig.ports.clear(); },
         "[rig.ports]\n", "h:1"},
        {"no variables", "[variables]\nop = \"x\"\n\n[variables.more]\nk = 1\n",
         [](Settings& s) { s.variables.clear(); }, "[receive]", "variables"},
        {"skipped variables", "[variables]\n1x = \"a\"\nop.nick = \"T\"\nok = \"y\"\n", none,
         "[variables]\nok = \"y\"\n", "nick"},
        {"empty call sign", "[station]\ncallsign = \"JA1XYZ\"\nqth = \"Tokyo\"\n",
         [](Settings& s) { s.callsign.clear(); }, "[station]\nqth = \"Tokyo\"\n", "callsign"},
        {"JPG written as jpeg", "[receive]\nhistory-format = \"JPG\"\n", none, "history-format = \"jpeg\"\n",
         "JPG"},
        {EMPTY_NUMBER, "", [](Settings& s) { s.qso_number.clear(); }, "[qso]\nnumber = \"\"\n", "001"},
        {"CRLF and no final line feed", "[receive]\r\nmode = \"PD90\"", [](Settings& s) { s.lms = true; },
         "[receive]\r\nmode = \"PD90\"\r\nauto-vis = true\r\nafc = true\r\nlms = true\r\n", "\n\n"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so no config.toml is left over from the one before.
        const ScratchFolder folder;
        const std::string after = save_over(folder, c.before, c.change, c.name != EMPTY_NUMBER);
        EXPECT_NE(after.find(c.expected), std::string::npos) << c.name << ":\n" << after;
        EXPECT_EQ(after.find(c.gone), std::string::npos) << c.name << ":\n" << after;
    }
}

// A readable form for the user, and the exact bytes beside it for the program.
TEST(SettingsWriter, FileNamesThatAreNotUtf8AreKeptAsEscapedBytes) {
    const ScratchFolder folder;
    std::string after = save_over(folder, "", [](Settings& s) {
        // Neither 0xFF nor 0xFE can occur in UTF-8. Each becomes U+FFFD (EF BF BD) in the readable
        // value and a \xFF-style escape in the bytes key, whose backslash TOML doubles.
        s.template_name = "bad\xFF\xFE.kdl";
        // C3 A9 is valid UTF-8, so this name gets no bytes key: `stock` is followed directly by a
        // blank line.
        s.stock = "tower \xC3\xA9.png";
    });
    EXPECT_NE(after.find("[library]\ntemplate = \"bad\xEF\xBF\xBD\xEF\xBF\xBD.kdl\"\n"
                         "template-bytes = \"bad\\\\xFF\\\\xFE.kdl\"\nstock = \"tower \xC3\xA9.png\"\n\n"),
              std::string::npos)
        << after;
    // Saves over the first result: a valid name must also remove `template-bytes`, or the old
    // bytes would stay beside the new name.
    after = save_over(folder, after, [](Settings& s) { s.template_name = "cq.kdl"; });
    EXPECT_NE(after.find("[library]\ntemplate = \"cq.kdl\"\nstock = "), std::string::npos) << after;
    EXPECT_EQ(after.find("-bytes"), std::string::npos) << after;
}

TEST(SettingsWriter, SetConfigValueAddsReplacesAndRemovesOneKey) {
    toml_edit::Document document;
    // The table is held as a path, not a reference into the document, so it stays usable across
    // the edits below.
    const ConfigTable station = config_table_mut(document, "station");
    set_config_value(document, station, "callsign", std::string("JA1XYZ"));
    set_config_value(document, station, "callsign", std::string("JA1ABC"));
    // Set after [station] exists yet expected above it: a root key written below a table header
    // would belong to that table.
    set_config_value(document, ConfigTable{}, "ui-scale", 1.5);
    // Removing from a table that does not exist must not create it.
    set_config_value(document, ConfigTable{"missing"}, "key", std::nullopt);
    EXPECT_EQ(document.text(), "ui-scale = 1.5\n\n[station]\ncallsign = \"JA1ABC\"\n");
    set_config_value(document, station, "callsign", std::nullopt);
    // The header stays when its last key is removed.
    EXPECT_EQ(document.text(), "ui-scale = 1.5\n\n[station]\n");
}

}  // namespace
}  // namespace tessaron::app
