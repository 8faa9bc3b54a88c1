#include "worker/library/library_scan.hpp"

#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/thread_name.hpp"
#include "process/log.hpp"
#include "worker/library/library_merge.hpp"

namespace tessaron::app {
namespace {

constexpr std::string_view THREAD_NAME = "tessaron-sstv-library";

tmpl::LibraryListing list_both(const std::filesystem::path& templates_folder,
                               const std::filesystem::path& stocks_folder) {
    tmpl::LibraryListResult templates = tmpl::list_templates(templates_folder);
    return {std::move(templates), tmpl::list_stock_images(stocks_folder)};
}

}  // namespace

void list_libraries_now(LibraryState& state) {
    apply_library_listing(state, list_both(state.templates_folder, state.stocks_folder));
}

void spawn_library_scan(LibraryState& state, ComposeState& compose, const ComposeInputs& inputs,
                        std::optional<std::string>& last_error) {
    auto channel = std::make_shared<LibraryChannel>();
    LibraryChannelEnd receiver(channel);
    try {
        std::thread(library_scan_thread_main, LibraryChannelEnd(channel), state.templates_folder,
                    state.stocks_folder)
            .detach();
    } catch (const std::system_error&) {
        // The thread's copy of the sending end is gone with the failed start; list here instead.
        merge_library_listing(state, list_both(state.templates_folder, state.stocks_folder), compose, inputs,
                              last_error);
        return;
    }
    state.receiver = std::move(receiver);
}

void library_scan_thread_main(LibraryChannelEnd sender, std::filesystem::path templates_folder,
                              std::filesystem::path stocks_folder) {
    try {
        base::set_current_thread_name(THREAD_NAME);
        sender.channel().send(list_both(templates_folder, stocks_folder));
    } catch (const std::exception& error) {
        write_log(std::string(THREAD_NAME) + ": " + error.what());
    } catch (...) {
        write_log(std::string(THREAD_NAME) + ": unknown failure");
    }
}

void poll_library_receiver(LibraryState& state, ComposeState& compose, const ComposeInputs& inputs,
                           std::optional<std::string>& last_error) {
    if (!state.receiver) {
        return;
    }
    LibraryChannel& channel = state.receiver->channel();
    // Read before receiving: a sender that closed had already queued anything it sent.
    const bool sender_gone = channel.closed();
    if (std::optional<tmpl::LibraryListing> listing = channel.try_receive()) {
        state.receiver.reset();
        merge_library_listing(state, std::move(*listing), compose, inputs, last_error);
    } else if (sender_gone) {
        state.receiver.reset();
    }
}

}  // namespace tessaron::app
