/*
 * Lists the template and stock folders, either at once on the calling thread or on a short-lived
 * thread that sends its listing through a channel. Spawning stores the thread handle and the
 * receiving end in the state; polling once per frame takes the listing out and merges it, so the
 * state is changed on the UI thread alone. The channel end's destructor closes the channel, which
 * is how polling learns that a scan ended without a listing.
 */
#include "worker/library/library_scan.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "process/log.hpp"
#include "worker/library/library_merge.hpp"

namespace tessaron::app {
namespace {

constexpr std::string_view THREAD_NAME = "tessaron-sstv-library";

// Each folder gives its own result, so an error in the templates result does not keep the stocks
// from being listed.
tmpl::LibraryListing list_both(const std::filesystem::path& templates_folder,
                               const std::filesystem::path& stocks_folder) {
    tmpl::LibraryListResult templates = tmpl::list_templates(templates_folder);
    return {std::move(templates), tmpl::list_stock_images(stocks_folder)};
}

}  // namespace

// Takes no compose arguments, so no new frame is requested from here.
void list_libraries_now(LibraryState& state) {
    apply_library_listing(state, list_both(state.templates_folder, state.stocks_folder));
}

void spawn_library_scan(LibraryState& state, ComposeState& compose, const ComposeInputs& inputs,
                        std::optional<std::string>& last_error) {
    auto channel = std::make_shared<LibraryChannel>();
    LibraryChannelEnd receiver(channel);
    // The scan has no point at which to stop: its stop flag is never read.
    auto scan = base::WorkerHandle::start(
        base::WorkerSpec{.name = std::string(THREAD_NAME),
                         .stop = std::make_shared<std::atomic<bool>>(false),
                         .wake = {},
                         .on_failure = {}},
        [sender = std::make_shared<LibraryChannelEnd>(channel), templates = state.templates_folder,
         stocks = state.stocks_folder]() mutable {
            // Moving the end out leaves the captured one without a channel, so the thread body's
            // parameter alone closes it when the body returns.
            library_scan_thread_main(std::move(*sender), std::move(templates), std::move(stocks));
        });
    if (!scan) {
        // The thread's copy of the sending end is gone with the failed start; list here instead.
        merge_library_listing(state, list_both(state.templates_folder, state.stocks_folder), compose, inputs,
                              last_error);
        return;
    }
    state.scans.push_back(std::move(*scan));
    // From here on polling reads the new channel; a listing sent on the earlier one finds no
    // reader and is never merged.
    state.receiver = std::move(receiver);
}

void library_scan_thread_main(LibraryChannelEnd sender, std::filesystem::path templates_folder,
                              std::filesystem::path stocks_folder) {
    try {
        // If listing throws, nothing is sent, but the sender is still destroyed on return, and the
        // closed channel lets polling give up waiting.
        sender.channel().send(list_both(templates_folder, stocks_folder));
    } catch (const std::exception& error) {
        write_log(std::string(THREAD_NAME) + ": " + error.what());
    } catch (...) {
        write_log(std::string(THREAD_NAME) + ": unknown failure");
    }
}

void poll_library_receiver(LibraryState& state, ComposeState& compose, const ComposeInputs& inputs,
                           std::optional<std::string>& last_error) {
    // Done before the receiver check, so superseded scans are cleared away even when no listing is
    // awaited.
    std::erase_if(state.scans, [](const base::WorkerHandle& scan) { return scan.ended(); });
    if (!state.receiver) {
        return;
    }
    LibraryChannel& channel = state.receiver->channel();
    // Read before receiving: a sender that closed had already queued anything it sent.
    const bool sender_gone = channel.closed();
    // With the two reads swapped, a scan could send and close between an empty receive and the
    // closed check, and its listing would be dropped.
    if (std::optional<tmpl::LibraryListing> listing = channel.try_receive()) {
        state.receiver.reset();
        merge_library_listing(state, std::move(*listing), compose, inputs, last_error);
    } else if (sender_gone) {
        state.receiver.reset();
    }
}

bool end_library_scans(LibraryState& state, std::chrono::steady_clock::time_point deadline) {
    bool all_ended = true;
    for (base::WorkerHandle& scan : state.scans) {
        // The join stands before the && so that it still runs for later scans after one has missed
        // the deadline.
        all_ended = scan.join_until(deadline) && all_ended;
    }
    state.scans.clear();
    return all_ended;
}

}  // namespace tessaron::app
