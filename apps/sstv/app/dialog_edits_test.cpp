/*
 * Checks the dialogs' edit rules in two layers: tables of cases for the pure functions, and a
 * started App for what applying does to the settings. Whether a composition was asked for is read
 * from `compose.generation`, which rises by one with each request.
 */
#include "app/dialog_edits.hpp"

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/testing/app_harness.hpp"
#include "app/testing/library_files.hpp"

namespace tessaron::app {
namespace {

TEST(StationTidying, TrimsUnicodeWhiteSpaceAndUpperCasesAsciiOnly) {
    const struct {
        std::string_view typed;
        std::string_view stored;
    } cases[] = {
        {"ja1abc ", "JA1ABC"},
        {"\t dl/ja1abc/p\n", "DL/JA1ABC/P"},
        {"\u3000k1abc\u00a0", "K1ABC"},
        {"JA1ABC", "JA1ABC"},
        {"ja1\u00e4bc", "JA1\u00e4BC"},  // not ASCII: left for the precondition to refuse
        {"j a", "J A"},
        {"   ", ""},
        {"", ""},
    };
    // Each case is printed in quotes on failure, so that leading and trailing blanks can be seen.
    // "j a" shows that white space inside a call sign is kept.
    for (const auto& c : cases) {
        EXPECT_EQ(tidy_station_callsign(c.typed), c.stored) << '"' << c.typed << '"';
    }
}

TEST(StationTidying, AppliesToAllThreeFieldsAndAlwaysRecomposes) {
    testing::AppHarness harness;
    testing::write_library_files(harness, {"card.kdl"}, {"sky.png"});
    std::unique_ptr<App> app = harness.start();
    app->settings.callsign = " ja1abc ";
    app->settings.qth = "  Tokyo ";
    app->settings.grid = "PM95 ";
    // Taken after the start, which may already have asked for compositions of its own; only the
    // difference counts.
    const std::uint64_t generation = app->compose.generation;
    apply_station_fields(*app);
    EXPECT_EQ(app->settings.callsign, "JA1ABC");
    EXPECT_EQ(app->settings.qth, "Tokyo");
    EXPECT_EQ(app->settings.grid, "PM95");
    EXPECT_EQ(app->compose.generation, generation + 1);
    apply_station_fields(*app);  // nothing left to tidy, still a request
    EXPECT_EQ(app->compose.generation, generation + 2);
}

// "A row removed" expects an empty map and "no rows, no variables" expects nothing: the first
// tells the caller to clear the variables, the second to leave them alone. In the last case "rig "
// is invalid because of its blank, so the rows give rig = a, which is what is already stored.
TEST(VariableRows, InvalidNamesStayOutALaterDuplicateWinsAndAnEqualMapIsNoChange) {
    const struct {
        const char* name;
        VariableRows rows;
        VariableMap current;
        std::optional<VariableMap> result;
    } cases[] = {
        {"no rows, no variables", {}, {}, std::nullopt},
        {"one new", {{"rig", "IC-7300"}}, {}, VariableMap{{"rig", "IC-7300"}}},
        {"the same", {{"rig", "IC-7300"}}, {{"rig", "IC-7300"}}, std::nullopt},
        {"a value changed", {{"rig", "FT-991"}}, {{"rig", "IC-7300"}}, VariableMap{{"rig", "FT-991"}}},
        {"later duplicate wins",
         {{"rig", "a"}, {"ant", "dipole"}, {"rig", "b"}},
         {},
         VariableMap{{"ant", "dipole"}, {"rig", "b"}}},
        {"invalid names left out",
         {{"", "x"}, {"1st", "x"}, {"a..b", "x"}, {"a b", "x"}, {"ok.name_2", "y"}},
         {},
         VariableMap{{"ok.name_2", "y"}}},
        {"only an empty added row", {{"", ""}}, {}, std::nullopt},
        {"a row removed", {}, {{"rig", "IC-7300"}}, VariableMap{}},
        {"an invalid duplicate does not override",
         {{"rig", "a"}, {"rig ", "b"}},
         {{"rig", "a"}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(changed_variables(c.rows, c.current), c.result) << c.name;
    }
}

TEST(VariableRows, ComposeOnlyWhenTheMapChanges) {
    testing::AppHarness harness;
    testing::write_library_files(harness, {"card.kdl"}, {"sky.png"});
    std::unique_ptr<App> app = harness.start();
    // One valid and one invalid name: the map gets a single entry while both rows stay.
    app->variable_rows = {{"rig", "IC-7300"}, {"9bad", "x"}};
    const std::uint64_t before = app->compose.generation;
    apply_variable_rows(*app);
    EXPECT_EQ(app->settings.variables, (VariableMap{{"rig", "IC-7300"}}));
    EXPECT_EQ(app->variable_rows.size(), 2u);  // the invalid row stays while the dialog is open
    EXPECT_EQ(app->compose.generation, before + 1);
    // The rows have not changed since, so they give the map just stored and the generation stays
    // at `before` + 1, unlike the station fields, which compose each time.
    apply_variable_rows(*app);
    EXPECT_EQ(app->compose.generation, before + 1);
}

}  // namespace
}  // namespace tessaron::app
