/*
 * Brings a listing of the template and stock folders into the library state. Each list goes
 * through apply_result, which either collects the folder's error text or passes the entries to
 * replace_library_list; the collected texts become one notice. merge_library_listing then raises
 * both revisions and asks for a frame last, so that the request is made from the new lists,
 * selections and revisions.
 */
#include "worker/library/library_merge.hpp"

#include <string>
#include <utility>

namespace tessaron::app {
namespace {

void apply_result(tmpl::LibraryListResult result, std::vector<tmpl::LibraryEntry>& list,
                  std::optional<std::size_t>& selection, std::vector<std::string>& messages) {
    if (!result) {
        messages.push_back(tmpl::to_string(result.error()));
        return;
    }
    replace_library_list(list, selection, std::move(*result));
}

}  // namespace

void replace_library_list(std::vector<tmpl::LibraryEntry>& list, std::optional<std::size_t>& selection,
                          std::vector<tmpl::LibraryEntry> new_list) {
    // An index past the end of the old list counts as no selection, which keeps the lookup below
    // in range.
    const bool valid = selection && *selection < list.size();
    if (new_list.empty()) {
        selection.reset();
    } else if (valid) {
        // path == compares component by component; equal bytes are equal components.
        const std::filesystem::path& selected = list[*selection].path;
        // Stays 0 when the selected file is gone, which selects the first entry.
        std::size_t found = 0;
        for (std::size_t index = 0; index < new_list.size(); ++index) {
            if (new_list[index].path.native() == selected.native() || new_list[index].path == selected) {
                found = index;
                break;
            }
        }
        selection = found;
    } else {
        selection = 0;
    }
    // Replaced last, because `selected` refers into the old list during the search.
    list = std::move(new_list);
}

void apply_library_listing(LibraryState& state, tmpl::LibraryListing listing) {
    std::vector<std::string> messages;
    apply_result(std::move(listing.templates), state.template_list, state.template_selection, messages);
    apply_result(std::move(listing.stocks), state.stock_list, state.stock_selection, messages);
    if (messages.empty()) {
        // A listing without errors also clears the message of an earlier one.
        state.message.reset();
        return;
    }
    std::string message = messages.front();
    for (std::size_t index = 1; index < messages.size(); ++index) {
        message += "; " + messages[index];
    }
    state.message = Notice::worded(std::move(message));
}

void merge_library_listing(LibraryState& state, tmpl::LibraryListing listing, ComposeState& compose,
                           const ComposeInputs& inputs, std::optional<std::string>& last_error) {
    apply_library_listing(state, std::move(listing));
    ++state.template_revision;
    ++state.stock_revision;
    request_compose(compose, state, inputs, last_error);
}

}  // namespace tessaron::app
