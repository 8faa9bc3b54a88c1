/*
 * Runs the library panel in a test window over an app started on real files, and checks what
 * clicks on its rows and buttons change. Each test writes its files first and then calls start(),
 * which starts the app and draws the first frames. Rows are found by key, so a test turns a file
 * name into its list index with index_of and that index into a key with row.
 */
#include "ui/view/library_panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/app.hpp"
#include "app/pump_workers.hpp"
#include "app/testing/library_files.hpp"
#include "ui/testing/app_window.hpp"

namespace tessaron::app {
namespace {

std::size_t index_of(const std::vector<tmpl::LibraryEntry>& list, std::string_view name) {
    const auto found =
        std::ranges::find_if(list, [&](const tmpl::LibraryEntry& entry) { return entry.name == name; });
    // A missing name is recorded as a failure but does not stop the test; the index returned is
    // then the list's size, one past the last entry.
    EXPECT_NE(found, list.end()) << name;
    return static_cast<std::size_t>(found - list.begin());
}

// The key of a table row: row("templates", 2) gives "templates-row-2".
std::string row(std::string_view half, std::size_t index) {
    return std::string(half) + "-row-" + std::to_string(index);
}

struct LibraryPanelTest : ::testing::Test {
    void start() {
        app = harness.start();
        window.emplace(*app, show_library_panel, ImVec2(800.0f, 182.0f));
        window->frames();
    }

    // The members are destroyed in reverse order, so the window goes before the app it shows, and
    // the app before its harness.
    testing::AppHarness harness;
    std::unique_ptr<App> app;
    std::optional<testing::AppWindow> window;
};

TEST_F(LibraryPanelTest, SelectingAnotherRowCountsOnceAndComposesNamesAreRowsOfTheirOwn) {
    testing::write_library_files(harness, {"plain.kdl", "a##b.kdl", "100%.kdl"}, {"sky.png", "sea.png"});
    start();
    const LibraryState& library = app->library;
    const std::size_t hashes = index_of(library.template_list, "a##b.kdl");
    const std::size_t percent = index_of(library.template_list, "100%.kdl");
    // The target must not be selected yet, or the click below would change nothing and the counts
    // would not move.
    ASSERT_NE(library.template_selection, hashes);
    const std::uint64_t templates = library.template_revision;
    const std::uint64_t stocks = library.stock_revision;
    const std::uint64_t generation = app->compose.generation;

    ASSERT_TRUE(window->click(row("templates", hashes)));
    EXPECT_EQ(library.template_selection, hashes);
    EXPECT_EQ(library.template_revision, templates + 1);
    EXPECT_EQ(library.stock_revision, stocks);
    EXPECT_EQ(app->compose.generation, generation + 1);

    ASSERT_TRUE(window->click(row("templates", hashes)));  // the selected row again: nothing
    EXPECT_EQ(library.template_revision, templates + 1);
    EXPECT_EQ(app->compose.generation, generation + 1);

    ASSERT_TRUE(window->click(row("templates", percent)));
    EXPECT_EQ(library.template_selection, percent);
    EXPECT_EQ(library.template_revision, templates + 2);

    // Of the two stocks, take the one not selected; with no selection the comparison is false and
    // this gives 0.
    const std::size_t other = library.stock_selection == 0u ? 1u : 0u;
    ASSERT_TRUE(window->click(row("stocks", other)));
    EXPECT_EQ(library.stock_selection, other);
    EXPECT_EQ(library.stock_revision, stocks + 1);
    EXPECT_EQ(library.template_revision, templates + 2);
    EXPECT_EQ(app->compose.generation, generation + 3);
}

TEST_F(LibraryPanelTest, AnEmptyFolderShowsTheNoticeAndRefreshListsANewFile) {
    testing::write_library_files(harness, {}, {"sky.png"});
    start();
    EXPECT_TRUE(window->item("templates-empty"));
    EXPECT_FALSE(window->item(row("templates", 0)));
    EXPECT_TRUE(window->item(row("stocks", 0)));

    testing::write_library_files(harness, {"new.kdl"}, {});
    ASSERT_TRUE(window->click("stocks-refresh"));  // either half rescans both folders
    // The click alone need not fill the list, so every poll pumps the workers before it looks.
    ASSERT_TRUE(testing::eventually([&] {
        pump_workers(*app);
        return !app->library.template_list.empty();
    }));
    // The new row can only be found once it has been drawn.
    window->frames();
    ASSERT_TRUE(window->item(row("templates", 0)));
    EXPECT_EQ(app->library.template_selection, 0u);
}

TEST_F(LibraryPanelTest, OnlyTheVisibleRowsAreLaidOut) {
    testing::AppHarness& files = harness;
    for (int index = 0; index < 300; ++index) {
        // Counting from 1000 keeps every number at four digits, t1000 to t1299, so the names sort
        // alike as text and as numbers.
        testing::write_file(files.paths.templates_dir / ("t" + std::to_string(1000 + index) + ".kdl"), "");
    }
    start();
    ASSERT_EQ(app->library.template_list.size(), 300u);
    EXPECT_TRUE(window->item(row("templates", 0)));
    EXPECT_FALSE(window->item(row("templates", 299)));
}

}  // namespace
}  // namespace tessaron::app
