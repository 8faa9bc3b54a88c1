#include "worker/library/library_merge.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace tessaron::app {
namespace {

std::vector<tmpl::LibraryEntry> entries(std::initializer_list<const char*> names) {
    std::vector<tmpl::LibraryEntry> list;
    for (const char* name : names) {
        list.push_back(tmpl::library_entry(std::filesystem::path("/stocks") / name, "1×1"));
    }
    return list;
}

struct SelectionCase {
    const char* label;
    std::vector<tmpl::LibraryEntry> old_list;
    std::optional<std::size_t> selection;
    std::vector<tmpl::LibraryEntry> new_list;
    std::optional<std::size_t> expected;
};

TEST(ReplaceLibraryList, SelectionFollowsThePathElseFirstElseNone) {
    const SelectionCase cases[] = {
        {"kept at its new index", entries({"a.png", "b.png"}), 1, entries({"0.png", "a.png", "b.png"}), 2},
        {"selected file removed", entries({"a.png", "b.png"}), 1, entries({"a.png", "c.png"}), 0},
        {"folder now empty", entries({"a.png", "b.png"}), 1, {}, std::nullopt},
        {"nothing selected before", entries({"a.png"}), std::nullopt, entries({"c.png", "d.png"}), 0},
        {"stale index", entries({"a.png"}), 5, entries({"c.png", "d.png"}), 0},
        {"empty stays unselected", {}, std::nullopt, {}, std::nullopt},
    };
    for (const SelectionCase& selection_case : cases) {
        std::vector<tmpl::LibraryEntry> list = selection_case.old_list;
        std::optional<std::size_t> selection = selection_case.selection;
        replace_library_list(list, selection, selection_case.new_list);
        EXPECT_EQ(list, selection_case.new_list) << selection_case.label;
        EXPECT_EQ(selection, selection_case.expected) << selection_case.label;
    }
}

TEST(MergeLibraryListing, FailedFolderKeepsItsListAndShowsItsError) {
    LibraryState state;
    state.template_list = entries({"old.kdl"});
    state.template_selection = 0;
    state.template_revision = 4;
    state.stock_revision = 9;
    int compose_requests = 0;

    const tmpl::LibraryFolderError missing{ENOENT, "/home/ada/templates"};
    merge_library_listing(state, {std::unexpected(missing), entries({"b.png"})}, [&] { ++compose_requests; });

    EXPECT_EQ(state.template_list, entries({"old.kdl"}));
    EXPECT_EQ(state.template_selection, 0u);
    EXPECT_EQ(state.stock_list, entries({"b.png"}));
    EXPECT_EQ(state.stock_selection, 0u);
    EXPECT_EQ(state.message, "/home/ada/templates: No such file or directory");
    EXPECT_EQ(state.template_revision, 5u);
    EXPECT_EQ(state.stock_revision, 10u);
    EXPECT_EQ(compose_requests, 1);
}

TEST(MergeLibraryListing, MessagesJoinTemplatesFirstAndClearWhenBothSucceed) {
    LibraryState state;
    int compose_requests = 0;
    const auto count = [&] { ++compose_requests; };

    merge_library_listing(state,
                          {std::unexpected(tmpl::LibraryFolderError{ENOENT, "/t"}),
                           std::unexpected(tmpl::LibraryFolderError{EACCES, "/s"})},
                          count);
    EXPECT_EQ(state.message, "/t: No such file or directory; /s: Permission denied");

    merge_library_listing(state, {entries({}), entries({})}, count);
    EXPECT_EQ(state.message, std::nullopt);
    // Raised on every listing, changed or not, so unchanged paths are read afresh.
    EXPECT_EQ(state.template_revision, 2u);
    EXPECT_EQ(state.stock_revision, 2u);
    EXPECT_EQ(compose_requests, 2);
}

}  // namespace
}  // namespace tessaron::app
