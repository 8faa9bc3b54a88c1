/*
 * Turns a demand for a new frame into one of four endings: held back, dropped, posted to the
 * mailbox, or answered at once with a failure. Whatever the request needs is copied out of the
 * state, the libraries and the inputs, and stamped with the generation that ties the later result
 * to it. The minute and radio reading are noted before the ending is chosen, so they describe the
 * last demand even when nothing was sent.
 */
#include "worker/compose/compose_state.hpp"

#include <chrono>
#include <utility>

#include "values/app_error.hpp"

namespace tessaron::app {
namespace {

const tmpl::LibraryEntry* selected(const std::vector<tmpl::LibraryEntry>& list,
                                   const std::optional<std::size_t>& selection) {
    // A selection can point past the end of its list and then counts as none. The pointer is valid
    // only while the list stays unchanged.
    return selection && *selection < list.size() ? &list[*selection] : nullptr;
}

ComposeRequest build_request(const ComposeState& state, const LibraryState& libraries,
                             const tmpl::LibraryEntry& template_entry, const tmpl::LibraryEntry& stock_entry,
                             const ComposeInputs& inputs) {
    return {
        .template_path = template_entry.path,
        .stock_path = stock_entry.path,
        .assets_folder = inputs.assets_folder,
        .station_callsign = inputs.station_callsign,
        .station_qth = inputs.station_qth,
        .station_grid = inputs.station_grid,
        .contact_callsign = inputs.contact_callsign,
        .report_sent = inputs.report_sent,
        .report_number = inputs.report_number,
        .report_received = inputs.report_received,
        .radio = state.radio_snapshot,
        .received_picture = inputs.received_picture,
        .generation = state.generation,
        .template_revision = libraries.template_revision,
        .stock_revision = libraries.stock_revision,
        .received_at = inputs.received_at,
        .custom_variables = inputs.custom_variables,
        .transmit_mode = inputs.transmit_mode,
    };
}

}  // namespace

std::int64_t current_unix_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t compose_minute(std::int64_t unix_seconds) {
    const std::int64_t minute = unix_seconds / 60;
    // Integer division rounds toward zero, so a negative remainder needs one step down: -61 gives
    // -1 with remainder -1, hence -2, while -60 divides evenly and stays -1.
    return unix_seconds % 60 < 0 ? minute - 1 : minute;
}

void request_compose(ComposeState& state, const LibraryState& libraries, const ComposeInputs& inputs,
                     std::optional<std::string>& last_error) {
    state.request_minute = compose_minute(current_unix_seconds());
    state.uses_timestamp = false;
    state.radio_snapshot = inputs.rig_reading;
    state.uses_radio = false;
    if (transmission_under_way(inputs.transmit_phase)) {
        state.pending = true;  // the frame on the air is never replaced; asked again at the end
        return;
    }
    const tmpl::LibraryEntry* template_entry =
        selected(libraries.template_list, libraries.template_selection);
    const tmpl::LibraryEntry* stock_entry = selected(libraries.stock_list, libraries.stock_selection);
    if (template_entry == nullptr || stock_entry == nullptr) {
        state.frame.reset();
        return;
    }
    // Raised before build_request copies it, so that state and request carry the same number.
    ++state.generation;
    state.frame.reset();
    state.in_flight = true;
    last_error.reset();
    ComposeRequest request = build_request(state, libraries, *template_entry, *stock_entry, inputs);
    if (state.worker) {
        state.mailbox->post(std::move(request));
        return;
    }
    // The failure takes the same route as a composed result, so in_flight stays set until it is
    // taken from the slot.
    state.results->lock_ignoring_poison([&](std::optional<ComposeResult>& held) {
        held = ComposeResult{std::unexpected(to_string(AppError::state_unavailable("composition"))),
                             state.generation, false, false};
    });
}

}  // namespace tessaron::app
