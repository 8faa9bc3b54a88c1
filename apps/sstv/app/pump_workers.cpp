#include "app/pump_workers.hpp"

#include "app/app.hpp"
#include "app/lost_stream.hpp"
#include "app/mode_choice.hpp"
#include "app/transmission.hpp"
#include "base/white_space.hpp"
#include "sstv_rx/front_end/sync/mode_selection.hpp"
#include "worker/library/library_scan.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>
#include <string>

namespace tessaron::app {
namespace {

using rx::ReceivedPicture;
using rx::ReceiveSnapshot;
using rx::ReceiveStateTag;
using rx::RgbaImage;

// width × height × 3 fits the address space and neither side is zero.
bool usable_size(std::size_t width, std::size_t height) {
    constexpr std::size_t largest = std::numeric_limits<std::size_t>::max();
    return width != 0 && height != 0 && width <= largest / 3 / height;
}

void take_lost_capture(App& app) {
    AudioState& audio = app.audio_state;
    if (!audio.capture) {
        return;
    }
    std::optional<audio::DeviceLost> lost = audio::take_device_lost(*audio.capture->device_lost);
    if (!lost) {
        return;
    }
    stop_reception(audio);
    report_lost_stream(app, LostStream::Capture, std::move(*lost));
}

// A picture starts: the state turns to Acquiring, or to Receiving from anything but a picture
// under way.
bool picture_started(ReceiveStateTag before, ReceiveStateTag now) {
    const bool acquiring_before = before == ReceiveStateTag::Acquiring;
    return (now == ReceiveStateTag::Acquiring && !acquiring_before) ||
           (now == ReceiveStateTag::Receiving && !acquiring_before && before != ReceiveStateTag::Receiving);
}

// The receive thread reports each error once; it stays shown until the next picture starts or the
// user resets reception.
void keep_receive_error(const ReceiveSnapshot& shown, ReceiveSnapshot& next) {
    if (!next.error && shown.error && !picture_started(shown.state.tag, next.state.tag)) {
        next.error = shown.error;
    }
}

void take_snapshot(App& app) {
    AudioState& audio = app.audio_state;
    if (!audio.receiver) {
        return;
    }
    auto taken = take_receive_snapshot(audio.receiver->slot());
    if (!taken) {
        audio.snapshot.error = std::move(taken.error());  // shown as the reception's failure
        return;
    }
    if (!*taken) {
        return;
    }
    ReceiveSnapshot& snapshot = **taken;
    std::optional<RgbaImage> raster = std::exchange(snapshot.raster, std::nullopt);
    if (snapshot.picture) {
        audio.finished_pictures.push_back(std::move(*snapshot.picture));
        snapshot.picture.reset();
    }
    keep_receive_error(audio.snapshot, snapshot);
    audio.snapshot = std::move(snapshot);
    if (raster && usable_size(raster->width, raster->height) &&
        raster->pixels.size() / 4 >= std::size_t{raster->width} * raster->height) {
        fill_raster_from_rgba(app.rx_preview, raster->width, raster->height, raster->pixels);
    }
}

void offer_received_picture(App& app, const ReceivedPicture& received) {
    const RgbaImage& image = received.picture;
    if (!usable_size(image.width, image.height)) {
        return;
    }
    const std::size_t count = image.pixels.size() / 4;
    if (count != std::size_t{image.width} * image.height) {
        return;
    }
    sstv::RgbPicture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const std::uint8_t* pixel = image.pixels.data() + index * 4;
        picture.pixels.push_back({pixel[0], pixel[1], pixel[2]});
    }
    app.received_picture = std::make_shared<const sstv::RgbPicture>(std::move(picture));
    app.received_at = base::now_in_system_zone();
    request_compose(app);
}

// False for a re-delivery of the picture taken last, whose call signs are brought up to date.
bool note_taken_picture(App& app, const ReceivedPicture& received) {
    std::optional<TakenPicture>& last = app.last_taken_picture;
    if (last && last->timestamp == received.timestamp && last->mode == received.mode) {
        last->fsk_ids = received.fsk_ids;
        return false;
    }
    last = TakenPicture{received.timestamp, received.mode, received.fsk_ids};
    return true;
}

void save_received_picture(App& app, ReceivedPicture received) {
    if (!app.settings.auto_history) {
        return;
    }
    if (auto writer = HistoryWriter::start(
            HistoryJob{app.paths.received_dir, std::move(received), app.settings.history_format})) {
        app.history_writers.push_back(std::move(*writer));
    }
}

// Each new picture reception handed out goes to the history; with `offer` it also becomes the
// picture templates show.
void take_finished_pictures(App& app, bool offer) {
    for (ReceivedPicture& received : std::exchange(app.audio_state.finished_pictures, {})) {
        if (!note_taken_picture(app, received)) {
            continue;
        }
        if (offer) {
            offer_received_picture(app, received);
        }
        save_received_picture(app, std::move(received));
    }
}

// The newest finished save decides what the status bar says: a failure stays until a later
// picture is saved.
void release_finished_history_writers(App& app) {
    std::vector<HistoryWriter> running;
    for (HistoryWriter& writer : app.history_writers) {
        if (writer.finished()) {
            app.history_error = writer.failure();
        } else {
            running.push_back(std::move(writer));
        }
    }
    app.history_writers = std::move(running);
}

// The newest entry of `list`, trimmed, when the list grew or shrank since `seen`.
std::optional<std::string> newest_fskid_text(const std::vector<std::string>& list, std::uint64_t& seen) {
    if (list.size() == seen) {
        return std::nullopt;
    }
    seen = list.size();
    if (list.empty()) {
        return std::nullopt;
    }
    const std::string_view trimmed = base::trim_white_space(list.back());
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

void copy_fskids(App& app) {
    const ReceiveSnapshot& status = app.audio_state.snapshot;
    if (app.audio_state.capture_generation != app.fskid_generation) {
        app.fskid_generation = app.audio_state.capture_generation;
        app.fskid_calls_seen = 0;
        app.fskid_numbers_seen = 0;
    }
    if (auto call = newest_fskid_text(status.call_signs, app.fskid_calls_seen);
        call && *call != app.contact_callsign) {
        app.contact_callsign = std::move(*call);
        request_compose(app);
    }
    if (auto number = newest_fskid_text(status.extensions, app.fskid_numbers_seen)) {
        std::string report = "595" + *number;
        if (report != app.report_received) {
            app.report_received = std::move(report);
            request_compose(app);
        }
    }
}

void follow_detected_mode(App& app) {
    if (!app.settings.auto_vis) {
        return;
    }
    const std::optional<sstv::SstvMode> detected = sstv::mode_from_index(app.audio_state.snapshot.mode);
    if (detected) {
        set_receive_mode(app, *detected);
    }
}

RigWorkerSetup rig_setup(const App& app) {
    return RigWorkerSetup{
        .commands = nullptr,
        .config_directory = app.paths.config_file.parent_path(),
        .lead_in = rig_seconds(app.settings.rig.lead_in),
        .tail = rig_seconds(app.settings.rig.tail),
        .poll_interval = rig_poll_interval(app.settings.rig.poll_interval),
        .band_plan = app.band_plan,
        .ports = app.settings.rig.ports,
        .status = nullptr,
    };
}

void clear_rig_copy(App& app) {
    app.rig_reading.reset();
    app.rig_error.reset();
    app.rig_state = RigState::Disconnected;
}

void follow_rig_switch(App& app) {
    if (app.settings.rig.enabled && !app.rig_handle) {
        app.rig_handle.emplace(app.start_rig(rig_setup(app)));
        clear_rig_copy(app);
    } else if (!app.settings.rig.enabled && app.rig_handle) {
        drop_rig_worker(app);
    }
    if (!app.rig_handle) {
        return;
    }
    auto copy = app.rig_handle->status->lock([](RigStatus& status) { return status; });
    if (!copy) {
        app.rig_reading.reset();
        app.rig_error = AppError::state_unavailable("rig control");
        app.rig_state = RigState::Failed;
        return;
    }
    app.rig_reading = std::move(copy->reading);
    app.rig_error = std::move(copy->error);
    app.rig_state = copy->state;
}

void take_compose_result(App& app) {
    ComposeState& compose = app.compose;
    std::optional<ComposeResult> result = compose.results->lock_ignoring_poison(
        [](std::optional<ComposeResult>& held) { return std::exchange(held, std::nullopt); });
    if (!result || result->generation != compose.generation) {
        return;  // an older request's
    }
    compose.in_flight = false;
    compose.uses_timestamp = result->uses_timestamp;
    compose.uses_radio = result->uses_radio;
    if (!result->outcome || *result->outcome == nullptr) {
        compose.frame.reset();
        app.last_error = result->outcome ? "composition gave no frame" : std::move(result->outcome.error());
        return;
    }
    fill_raster_from_rgb(app.tx_preview, **result->outcome);
    compose.frame = std::move(*result->outcome);
    app.last_error.reset();
}

void recompose_on_minute(App& app) {
    if (app.compose.uses_timestamp && compose_minute(current_unix_seconds()) != app.compose.request_minute) {
        request_compose(app);
    }
}

void recompose_on_radio(App& app) {
    if (app.compose.uses_radio && app.rig_reading != app.compose.radio_snapshot) {
        request_compose(app);
    }
}

void report_activity(App& app) {
    Activity activity = Activity::Idle;
    const ReceiveStateTag tag = app.audio_state.snapshot.state.tag;
    if (transmission_under_way(app.output.transmit_status.phase)) {
        activity = Activity::Sending;
    } else if (tag == ReceiveStateTag::Acquiring || tag == ReceiveStateTag::Receiving) {
        activity = Activity::Receiving;
    }
    if (activity != app.activity) {
        app.activity = activity;
        app.desktop->set_activity(activity);
    }
}

}  // namespace

void drop_rig_worker(App& app) {
    if (app.output.keyed) {
        app.output.keyed = false;
        if (app.rig_handle && app.rig_handle->commands) {
            (void)app.rig_handle->commands->send(RigCommand::unkey());
        }
    }
    if (app.rig_handle) {
        RigHandle stopping = std::move(*app.rig_handle);
        app.rig_handle.reset();
        stop_rig_worker(stopping, app.rig_stoppers);
    }
    clear_rig_copy(app);
}

void push_receive_controls(App& app) {
    AudioState& audio = app.audio_state;
    ReceiveHandle* receiver = audio.receiver ? &*audio.receiver : nullptr;
    const rx::ModeSelection mode = app.settings.auto_vis ? rx::ModeSelection::automatic()
                                                         : rx::ModeSelection::fixed(app.settings.rx_mode);
    if (mode != audio.receive.mode) {
        audio.receive.mode = mode;
        if (receiver != nullptr) {
            receiver->set_mode(mode);
        }
    }
    if (app.settings.vis_restart != audio.receive.vis_restart) {
        audio.receive.vis_restart = app.settings.vis_restart;
        if (receiver != nullptr) {
            receiver->set_vis_restart(app.settings.vis_restart);
        }
    }
    if (app.settings.vis_strict != audio.receive.vis_strict) {
        audio.receive.vis_strict = app.settings.vis_strict;
        if (receiver != nullptr) {
            receiver->set_vis_strict(app.settings.vis_strict);
        }
    }
    app.output.gain->store(transmit_gain(app.settings.volume));
}

void save_pictures_at_exit(App& app) {
    take_finished_pictures(app, false);
}

void pump_workers(App& app) {
    take_lost_capture(app);
    take_snapshot(app);
    take_finished_pictures(app, true);
    release_finished_history_writers(app);
    poll_library_receiver(app.library, app.compose, compose_inputs(app), app.last_error);
    copy_fskids(app);
    push_receive_controls(app);
    follow_detected_mode(app);
    follow_rig_switch(app);
    release_finished_rig_stoppers(app.rig_stoppers);
    take_compose_result(app);
    follow_transmission(app);
    hold_reception_while_sending(app);
    recompose_on_minute(app);
    recompose_on_radio(app);
    report_activity(app);
}

}  // namespace tessaron::app
