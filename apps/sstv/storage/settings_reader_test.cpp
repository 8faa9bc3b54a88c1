/*
 * Feeds short TOML texts through a ConfigStore into load_settings and checks the Settings that
 * come out. One test covers the empty document; the other walks a table of cases, each a text and
 * a predicate on the result. The cases pin down which odd values are clamped, which fall back to a
 * default and which are skipped.
 */
#include "storage/settings_reader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessaron::app {
namespace {

using Ports = std::map<std::string, std::string>;

// Takes the same path as a real document: the store parses the text first, then load_settings
// reads it.
Settings load_text(std::string_view text) {
    const ConfigStore store = ConfigStore::from_text("config.toml", std::string(text));
    // Many cases expect a default, and load_settings also answers a parse error with defaults.
    // This check keeps a mistyped case from passing for that reason.
    EXPECT_FALSE(store.error.has_value()) << text << ": " << store.error.value_or("");
    return load_settings(store);
}

TEST(SettingsReader, AnEmptyDocumentGivesEveryDefault) {
    EXPECT_EQ(load_text(""), Settings{});
    // Spelled out as a literal because the comparison above has the same defaults on both sides
    // and would not notice a changed address.
    EXPECT_EQ(Settings{}.rig.ports, (Ports{{"rig", "127.0.0.1:4532"}}));
}

TEST(SettingsReader, UnusableValuesTakeTheirDefaultsAndNumbersAreClamped) {
    struct Case {
        std::string_view text;
        // A predicate instead of an expected Settings, so that a case names just the fields it is
        // about.
        std::function<bool(const Settings&)> holds;
    };
    using sstv::SstvMode;
    const std::vector<Case> cases = {
        {"language = \"JA\"", [](const Settings& s) { return s.language == shell::Language::Japanese; }},
        {"language = \"ja-JP\"", [](const Settings& s) { return s.language == shell::Language::English; }},
        {"language = \"jp\"", [](const Settings& s) { return s.language == shell::Language::English; }},
        {"language = 1", [](const Settings& s) { return s.language == shell::Language::English; }},
        {"ui-scale = 5", [](const Settings& s) { return s.ui_scale == 3.0F; }},
        {"ui-scale = 0", [](const Settings& s) { return s.ui_scale == 0.5F; }},
        {"ui-scale = \"1.5\"", [](const Settings& s) { return s.ui_scale == 1.0F; }},
        {"ui-scale = nan", [](const Settings& s) { return s.ui_scale == 1.0F; }},
        {"ui-scale = 1e39", [](const Settings& s) { return s.ui_scale == 1.0F; }},
        {"ui-scale = -inf", [](const Settings& s) { return s.ui_scale == 1.0F; }},
        {"ui-scale = 1.5", [](const Settings& s) { return s.ui_scale == 1.5F; }},
        {"[transmit]\nvolume = 2", [](const Settings& s) { return s.volume == 1.0F; }},
        {"[transmit]\nvolume = -1", [](const Settings& s) { return s.volume == 0.0F; }},
        {"[rig]\npoll-interval = 120", [](const Settings& s) { return s.rig.poll_interval == 60.0F; }},
        {"[rig]\nlead-in = 0.5\ntail = 9",
         [](const Settings& s) { return s.rig.lead_in == 0.5F && s.rig.tail == 5.0F; }},
        {"[receive]\nmode = \"robot 36\"", [](const Settings& s) { return s.rx_mode == SstvMode::Robot36; }},
        {"[receive]\nmode = \"Robot36\"", [](const Settings& s) { return s.rx_mode == SstvMode::Pd120; }},
        {"[receive]\nmode = \" PD120\"", [](const Settings& s) { return s.rx_mode == SstvMode::Pd120; }},
        {"[receive]\nmode = \"mc180-n\"", [](const Settings& s) { return s.rx_mode == SstvMode::Mc180N; }},
        {"[transmit]\nmode = 3", [](const Settings& s) { return s.tx_mode == SstvMode::Scottie2; }},
        {"[transmit]\nmode = \"pd90\"", [](const Settings& s) { return s.tx_mode == SstvMode::Pd90; }},
        {"receive = { mode = \"PD90\", lms = true }",
         [](const Settings& s) { return s.rx_mode == SstvMode::Pd120 && !s.lms; }},
        {"receive.lms = true", [](const Settings& s) { return s.lms; }},
        {"[receive]\nafc = 0\nlms = true", [](const Settings& s) { return s.afc && s.lms; }},
        {"[receive]\nhistory-format = \"JPG\"",
         [](const Settings& s) { return s.history_format == HistoryFormat::Jpeg; }},
        {"[receive]\nhistory-format = \"Png\"",
         [](const Settings& s) { return s.history_format == HistoryFormat::Png; }},
        {"[receive]\nhistory-format = \"gif\"",
         [](const Settings& s) { return s.history_format == HistoryFormat::WebP; }},
        {"[station]\ncallsign = \"  JA1ABC\\u3000\"",
         [](const Settings& s) { return s.callsign == "JA1ABC"; }},
        {"[station]\ncallsign = \"   \"", [](const Settings& s) { return s.callsign.empty(); }},
        {"[qso]\nnumber = 7", [](const Settings& s) { return s.qso_number == "001"; }},
        {"[qso]\nnumber = \" 012 \"", [](const Settings& s) { return s.qso_number == "012"; }},
        {"[audio]\ninput-device = \"\"", [](const Settings& s) { return !s.input_device.has_value(); }},
        {"[library]\ntemplate = \"cq\"", [](const Settings& s) { return s.template_name == "cq"; }},
        {"[library]\ntemplate = \"bad\\uFFFD\\uFFFD.kdl\"\ntemplate-bytes = \"bad\\\\xFF\\\\xFE.kdl\"",
         [](const Settings& s) { return s.template_name == "bad\xFF\xFE.kdl"; }},
        {"[library]\nstock = \"\\uFFFD.png\"\nstock-bytes = \" \\\\xFF.png\"",
         [](const Settings& s) { return s.stock == " \xFF.png"; }},
        {"[library]\ntemplate = \"other.kdl\"\ntemplate-bytes = \"bad\\\\xFF.kdl\"",
         [](const Settings& s) { return s.template_name == "other.kdl"; }},
        {"[library]\ntemplate = \"bad\\uFFFD.kdl\"\ntemplate-bytes = \"bad\\\\q.kdl\"",
         [](const Settings& s) { return s.template_name == "bad\xEF\xBF\xBD.kdl"; }},
        {"[library]\ntemplate-bytes = \"bad\\\\xFF.kdl\"",
         [](const Settings& s) { return !s.template_name; }},
        {"[variables]\n1x = \"a\"\nn = 3\nempty = \"\"\n\"op.name\" = \" Taro \"\nop.nick = \"T\"",
         [](const Settings& s) {
             // 1x is not a valid variable name, n is not a string, and the dotted op.nick makes a
             // sub-table named op, so all three are dropped. The quoted "op.name" is a single key.
             // The empty text and the blanks around Taro are kept.
             return s.variables == std::map<std::string, std::string>{{"empty", ""}, {"op.name", " Taro "}};
         }},
        {"variables = { a = \"x\" }", [](const Settings& s) { return s.variables.empty(); }},
        {"[rig.ports.main]\n",
         [](const Settings& s) {
             // A bare header is enough to make a port, which gets the default address. The default
             // port "rig" is gone because a [rig.ports] table exists.
             return s.rig.ports == Ports{{"main", "127.0.0.1:4532"}};
         }},
        {"[rig.ports.b]\naddress = \" h:1 \"\n[rig.ports.a]\naddress = 5",
         [](const Settings& s) {
             // The address of b is trimmed; that of a is an integer and so gives the default
             // address without losing the port.
             return s.rig.ports == Ports{{"a", "127.0.0.1:4532"}, {"b", "h:1"}};
         }},
        {"[rig.ports]\nrig = \"10.0.0.1:4532\"\nx = { address = \"y\" }",
         [](const Settings& s) { return s.rig.ports.empty(); }},
        {"[rig]\nports = { rig = { address = \"y\" } }\nenabled = true",
         [](const Settings& s) { return s.rig.enabled && s.rig.ports == default_rig_config().ports; }},
        {"rig = { enabled = true }", [](const Settings& s) { return s.rig == default_rig_config(); }},
    };
    for (const auto& c : cases) {
        // EXPECT and not ASSERT, so one failing case does not hide the ones after it; the text
        // tells which case failed.
        EXPECT_TRUE(c.holds(load_text(c.text))) << c.text;
    }
}

}  // namespace
}  // namespace tessaron::app
