/*
 * Checks how a new folder listing is folded into the library state. The first test runs
 * replace_library_list on bare lists and an index. The other two pass whole listings, with failed
 * and successful folders, through merge_library_listing and then compare lists, selections,
 * message, revisions and the compose generation. Requests are answered inside the call, so the
 * tests read the results straight afterwards without waiting.
 */
#include "worker/library/library_merge.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "worker/compose/testing/app_fields.hpp"

namespace tessaron::app {
namespace {

// The composition side a merge asks for its new frame; without a worker each request is answered
// at once, so the generation counts the requests that were sent.
struct Composition {
    ComposeState state;
    testing::AppFields fields;
    // Starts out set, so that a merge which clears the error can be told from one that never
    // touches it.
    std::optional<std::string> last_error = "an earlier failure";
};

// The folder and the second argument are fixed, so two lists built from the same names compare
// equal; template names go under the same folder, which does no harm as no file is opened here.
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

// In the first case index 1 means b.png, which sits at index 2 of the new list, so the selection
// becomes 2. Once b.png is gone the selection falls back to 0, not to whatever now stands at index
// 1. Index 5 into a one-entry list names no path and must also end at 0.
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
        // Copies, because the call rewrites both the list and the selection in place.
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
    Composition composition;

    const tmpl::LibraryFolderError missing{ENOENT, "/home/ada/templates"};
    // The two halves of a listing succeed or fail separately: here the templates carry an error
    // while the stocks carry one entry.
    merge_library_listing(state, {std::unexpected(missing), entries({"b.png"})}, composition.state,
                          composition.fields.inputs(), composition.last_error);

    EXPECT_EQ(state.template_list, entries({"old.kdl"}));
    EXPECT_EQ(state.template_selection, 0u);
    EXPECT_EQ(state.stock_list, entries({"b.png"}));
    EXPECT_EQ(state.stock_selection, 0u);
    EXPECT_EQ(state.message, Notice::worded("/home/ada/templates: No such file or directory"));
    // The failed folder's counter goes from 4 to 5 as well, although its list stayed the same.
    EXPECT_EQ(state.template_revision, 5u);
    EXPECT_EQ(state.stock_revision, 10u);
    // One request, for the files now selected and with the raised revisions.
    EXPECT_EQ(composition.state.generation, 1u);
    EXPECT_TRUE(composition.state.in_flight);
    EXPECT_FALSE(composition.last_error.has_value());
    // Takes the answer out under the lock and leaves the slot empty.
    const auto answered = composition.state.results->lock_ignoring_poison(
        [](std::optional<ComposeResult>& held) { return std::exchange(held, std::nullopt); });
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->generation, 1u);
}

TEST(MergeLibraryListing, MessagesJoinTemplatesFirstAndClearWhenBothSucceed) {
    LibraryState state;
    state.template_list = entries({"a.kdl"});
    state.stock_list = entries({"a.png"});
    Composition composition;
    const auto merge = [&](tmpl::LibraryListing listing) {
        merge_library_listing(state, std::move(listing), composition.state, composition.fields.inputs(),
                              composition.last_error);
    };

    // The two folders fail with different codes, so the joined message shows which error belongs
    // to which folder.
    merge({std::unexpected(tmpl::LibraryFolderError{ENOENT, "/t"}),
           std::unexpected(tmpl::LibraryFolderError{EACCES, "/s"})});
    EXPECT_EQ(state.message, Notice::worded("/t: No such file or directory; /s: Permission denied"));
    EXPECT_EQ(state.template_selection, std::nullopt);  // the lists stay, and so does their selection
    EXPECT_EQ(composition.state.generation, 0u);        // asked, but nothing is selected to compose

    // The path a.kdl was listed before but never selected, so the merge selects the first entry.
    // With a template and a stock image both selected, the first request goes out.
    merge({entries({"a.kdl"}), entries({"b.png"})});
    EXPECT_EQ(state.message, std::nullopt);
    // Raised on every listing, changed or not, so unchanged paths are read afresh.
    EXPECT_EQ(state.template_revision, 2u);
    EXPECT_EQ(state.stock_revision, 2u);
    EXPECT_EQ(composition.state.generation, 1u);
}

}  // namespace
}  // namespace tessaron::app
