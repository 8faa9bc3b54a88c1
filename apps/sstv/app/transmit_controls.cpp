/*
 * Checks a press against its blockers, opens the output stream, starts a worker and stores its
 * handle in the App, for a picture or for the tuning tone. Both starts go through the same order:
 * blocker, stream, new handle, spawn, keep_worker; a refusal or a stream that does not open ends
 * the start before a handle exists. The worker's job and the App's handle share one status slot
 * and one stop flag. Picture and tone also share the transmitter and the transmit phase, so
 * `tone_deadline` is what tells them apart: start_tone sets it and start_transmission leaves it
 * alone.
 */
#include "app/transmit_controls.hpp"

#include "app/app.hpp"
#include "app/transmission.hpp"
#include "base/white_space.hpp"
#include "worker/transmit/tone_worker.hpp"
#include "worker/transmit/transmit_spawn.hpp"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <string>

namespace tessaron::app {
namespace {

constexpr std::chrono::seconds TONE_DURATION{30};
constexpr std::size_t MAX_EXTENSION_BYTES = 8;

// Filters and upper-cases first and checks afterwards, so separators do not count towards the 8
// bytes. "5nn 001" loses its blank (0x20) and becomes "5NN001"; "123-456-789" still has 9 digits
// without its hyphens and gives none. A text that does not fit is dropped whole, not cut short.
std::optional<fskid::FskIdExtension> contest_extension(std::string_view qso_number) {
    std::string text;
    for (const char byte : qso_number) {
        // Where char is signed, a byte such as 0xC3 is negative and would count as below 0x30; the
        // cast makes it 195, so it is kept and refused later.
        const auto code = static_cast<unsigned char>(byte);
        // Bytes of non-ASCII characters are all 0x80 or above, so they stay and fail the range below.
        if (code < 0x30) {
            continue;
        }
        // Plain ASCII arithmetic, independent of the locale: 'n' (0x6E) becomes 'N' (0x4E). Other
        // bytes pass unchanged, so '{' (0x7B) fails the range check.
        text.push_back(code >= 'a' && code <= 'z' ? static_cast<char>(code - 'a' + 'A') : byte);
    }
    const bool in_range = std::ranges::all_of(text, [](char byte) {
        const auto code = static_cast<unsigned char>(byte);
        return code >= 0x30 && code <= 0x5F;
    });
    // Empty covers a number made of separators alone, such as "---".
    if (text.empty() || text.size() > MAX_EXTENSION_BYTES || !in_range) {
        return std::nullopt;
    }
    return fskid::FskIdExtension::from_text(text);
}

// A new status in Preparing with its stop flag, and the worker the spawn gave; a failed spawn
// leaves the status failed for the pump to report.
TransmitHandle new_handle() {
    return TransmitHandle{std::make_shared<TransmitStatusSlot>(TransmitStatus{}),
                          std::make_shared<std::atomic<bool>>(false), std::nullopt};
}

// The handle is stored after a failed spawn too, with no worker in it, since its status slot is
// where the failure is recorded.
void keep_worker(App& app, TransmitHandle handle, std::expected<base::WorkerHandle, AppError> spawned) {
    if (spawned) {
        handle.worker.emplace(std::move(*spawned));
    } else {
        record_failure(*handle.status, std::move(spawned.error()));
    }
    app.transmitter.reset();
    app.transmitter.emplace(std::move(handle));
}

// Points into the App's own handle, so the pointer is good only while `rig_handle` stays in place;
// null means there is no rig to key.
RigHandle* running_rig(App& app) {
    return app.rig_handle ? &*app.rig_handle : nullptr;
}

// Needs `audio_state.host` to be set, as it is dereferenced here. An empty result means the stream
// did not open, with the reason in `last_error`.
std::optional<audio::PlaybackWriter> open_stream(App& app) {
    return open_output_stream(app.output, *app.audio_state.host, app.audio_state.selected_output,
                              app.settings.volume, running_rig(app), app.last_error);
}

}  // namespace

std::optional<FskIdChoice> transmit_fskid(bool send_fskid, bool contest, std::string_view callsign,
                                          std::string_view qso_number) {
    if (!send_fskid) {
        return std::nullopt;
    }
    // Trimmed as for the blocker, so " JA1ABC " is sent as "JA1ABC".
    auto call = fskid::FskIdValue::parse(base::trim_white_space(callsign));
    if (!call) {
        return std::nullopt;
    }
    FskIdChoice choice{*call, std::nullopt};
    // An unusable QSO number costs the extension alone; the call sign is still sent.
    if (contest && !qso_number.empty()) {
        choice.extension = contest_extension(qso_number);
    }
    return choice;
}

// The view borrows: the call sign and the rig error point into `app`, so use it before either of
// them changes.
TransmitView transmit_view(const App& app) {
    return TransmitView{
        .tone_running = tone_running(app),
        .station_callsign = app.settings.callsign,
        .has_frame = app.compose.frame != nullptr,
        .has_output = app.audio_state.selected_output.has_value(),
        .rig = RigView{app.settings.rig.enabled, app.rig_state, app.rig_error ? &*app.rig_error : nullptr},
    };
}

bool picture_being_sent(const App& app) {
    // A tone moves through the same phases as a picture, so the phase alone would report a running
    // tone as a picture.
    return transmission_under_way(app.output.transmit_status.phase) && !app.tone_deadline;
}

bool tone_running(const App& app) {
    return app.tone_deadline.has_value();
}

// Asks for neither a call sign nor a frame, as a tone carries no picture and no ID. A tone already
// running is no reason here: press_tone stops it before it would get to this check.
std::optional<std::string> tone_blocker(const App& app) {
    if (picture_being_sent(app)) {
        return app.localizer.text("error-transmit-active");
    }
    if (!app.audio_state.selected_output) {
        return app.localizer.text("error-no-output-device");
    }
    return rig_blocker(transmit_view(app).rig, app.localizer);
}

void start_transmission(App& app) {
    if (auto reason = transmit_blocker(transmit_view(app), app.localizer)) {
        app.last_error = std::move(reason);
        return;
    }
    std::optional<FskIdChoice> fskid = transmit_fskid(app.settings.send_fskid, app.settings.contest,
                                                      app.settings.callsign, app.settings.qso_number);
    // A copy of the pointer, so a picture composed later replaces `compose.frame` without touching
    // the one being sent.
    sstv::TransmitFrame frame = app.compose.frame;
    // The blocker above refused a press without a frame, with its reason.
    assert(frame && "transmit availability requires a prepared frame");
    std::optional<audio::PlaybackWriter> writer = open_stream(app);
    if (!writer) {
        return;
    }
    TransmitHandle handle = new_handle();
    // The job gets copies of the handle's two shared pointers, which leaves the handle whole for
    // keep_worker to store afterwards.
    auto spawned =
        spawn_picture_worker(TransmitJob{handle.status, handle.stop, std::move(*writer), std::move(frame),
                                         app.output.gain, app.settings.tx_mode, std::move(fskid)});
    keep_worker(app, std::move(handle), std::move(spawned));
}

void start_tone(App& app) {
    if (auto reason = tone_blocker(app)) {
        app.last_error = std::move(reason);
        return;
    }
    std::optional<audio::PlaybackWriter> writer = open_stream(app);
    if (!writer) {
        return;
    }
    // Set after the stream has opened, because a deadline means a running tone and a failed open
    // must not leave one behind. The monotonic clock keeps the 30 s unaffected by changes to the
    // wall clock.
    app.tone_deadline = app.monotonic_clock() + TONE_DURATION;
    TransmitHandle handle = new_handle();
    auto spawned = spawn_tone_worker(
        ToneJob{std::move(*writer), app.output.gain, TUNE_FREQUENCY_HZ, handle.status, handle.stop});
    keep_worker(app, std::move(handle), std::move(spawned));
}

void stop_transmission(App& app) {
    end_transmission(app, TransmitPhase::Stopped);
}

}  // namespace tessaron::app
