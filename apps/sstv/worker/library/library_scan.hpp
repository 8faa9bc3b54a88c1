// Listing both library folders again without holding up the window: each refresh lists them on
// a short-lived thread "tessaron-sstv-library" that the state owns, and the frame loop merges the
// newest scan's listing. UI thread only, except library_scan_thread_main.
#pragma once

#include <chrono>
#include <filesystem>

#include "worker/compose/compose_state.hpp"
#include "worker/library_state/library_channel.hpp"
#include "worker/library_state/library_state.hpp"

namespace tessaron::app {

// Both folders listed synchronously, as at start-up: lists and message set, revisions untouched.
void list_libraries_now(LibraryState& state);

// Starts a scan of copies of both folder paths on its own thread, kept in the state's scans, and
// makes its channel the state's receiver, dropping (and so superseding) any earlier one. When no thread can
// be started, lists on the calling thread and merges at once (asking for a new frame with `compose`, `inputs`
// and `last_error`), keeping the earlier receiver.
void spawn_library_scan(LibraryState& state, ComposeState& compose, const ComposeInputs& inputs,
                        std::optional<std::string>& last_error);

// The scan thread's body: lists the templates folder, then the stocks folder, and sends one
// listing; it is dropped when the receiver is gone. Never throws.
void library_scan_thread_main(LibraryChannelEnd sender, std::filesystem::path templates_folder,
                              std::filesystem::path stocks_folder);

// Once per frame: merges a listing that has arrived (asking for a new frame), or forgets a scan that
// ended without one; joins the scan threads that have ended.
void poll_library_receiver(LibraryState& state, ComposeState& compose, const ComposeInputs& inputs,
                           std::optional<std::string>& last_error);

// At teardown: waits for every scan thread until `deadline`. True when all ended; the others are
// left behind, each holding only its own copies and its end of the channel.
bool end_library_scans(LibraryState& state, std::chrono::steady_clock::time_point deadline);

}  // namespace tessaron::app
