// Applying a listing of the libraries to the application state: lists replaced, selections kept
// on the same file, folder errors shown, and a new frame asked for. UI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "sstv_template/library/folder_listing.hpp"
#include "worker/compose/compose_state.hpp"
#include "worker/library_state/library_state.hpp"

namespace tessaron::app {

// Replaces `list` with `new_list`. A valid selection moves to the first new entry with the same
// path, else to the first entry; with no valid selection the first entry is selected; an empty
// new list selects nothing.
void replace_library_list(std::vector<tmpl::LibraryEntry>& list, std::optional<std::size_t>& selection,
                          std::vector<tmpl::LibraryEntry> new_list);

// The start-up listing: each successful list replaces its own, a failed folder keeps its list and
// its error text goes into the message (joined with "; ", templates first). The revisions stay.
void apply_library_listing(LibraryState& state, tmpl::LibraryListing listing);

// A scan's listing: applied as above, then both revisions raised, so the compose worker reads the
// files afresh even under unchanged paths, and request_compose called once with `compose`,
// `inputs` and `last_error`.
void merge_library_listing(LibraryState& state, tmpl::LibraryListing listing, ComposeState& compose,
                           const ComposeInputs& inputs, std::optional<std::string>& last_error);

}  // namespace tessaron::app
