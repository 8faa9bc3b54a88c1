// The composition side of the application state: the compose worker with its mailbox and result
// slot, the generation counter, the current frame and what decides when a new frame is owed.
// request_compose is the one way to ask for a new frame. UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/time_format.hpp"
#include "base/worker_handle.hpp"
#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"
#include "values/rig_status.hpp"
#include "worker/compose/compose_mailbox.hpp"
#include "worker/compose/compose_result.hpp"
#include "worker/library_state/library_state.hpp"
#include "worker/transmit/transmit_status.hpp"

namespace tessaron::app {

struct ComposeState {
    std::shared_ptr<ComposeMailbox> mailbox = std::make_shared<ComposeMailbox>();
    std::shared_ptr<ComposeResultSlot> results = std::make_shared<ComposeResultSlot>();
    std::optional<base::WorkerHandle> worker;  // absent when the compose thread could not start
    std::uint64_t generation = 0;
    sstv::TransmitFrame frame;        // the last composed frame; null while there is none
    std::int64_t request_minute = 0;  // compose_minute() of the last request
    bool pending = false;             // a request was held back during a transmission
    bool in_flight = false;           // posted, its result not yet taken
    bool uses_timestamp = false;      // copied from the last result taken
    bool uses_radio = false;
    std::optional<RigReading> radio_snapshot;  // the reading put into the last request
};

// What a request copies from the rest of the application besides the library selections,
// borrowed for one call.
struct ComposeInputs {
    const std::filesystem::path& assets_folder;
    const std::string& station_callsign;
    const std::string& station_qth;
    const std::string& station_grid;
    const std::string& contact_callsign;
    const std::string& report_sent;
    const std::string& report_number;
    const std::string& report_received;
    const std::optional<RigReading>& rig_reading;  // none until the rig has reported
    const std::shared_ptr<const sstv::RgbPicture>& received_picture;
    const base::ZonedTime& received_at;
    const std::map<std::string, std::string>& custom_variables;
    sstv::SstvMode transmit_mode{};
    TransmitPhase transmit_phase = TransmitPhase::Idle;
};

// The wall clock in whole seconds since the Unix epoch (UTC).
std::int64_t current_unix_seconds();

// ⌊unix_seconds ÷ 60⌋, rounded toward minus infinity: -1 s is minute -1.
std::int64_t compose_minute(std::int64_t unix_seconds);

// Notes the minute and the radio reading and clears both flags. During a transmission (phase 1,
// 2 or 3) it only sets `pending`. Without a valid template and stock selection it drops the frame
// and sends nothing. Otherwise it starts a new generation (frame dropped, in flight, `last_error`
// cleared) and posts the request, replacing one not yet taken; with no worker it stores the
// failed result "composition state is unavailable" for that generation instead. Never fails.
void request_compose(ComposeState& state, const LibraryState& libraries, const ComposeInputs& inputs,
                     std::optional<std::string>& last_error);

}  // namespace tessaron::app
