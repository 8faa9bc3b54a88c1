#include "app/app.hpp"

#include "app/pump_workers.hpp"
#include "app/settings_sync.hpp"
#include "audio/default_host.hpp"
#include "audio/host/sound_library_messages.hpp"
#include "base/white_space.hpp"
#include "process/log.hpp"
#include "sstv_rx/front_end/sync/mode_selection.hpp"
#include "storage/settings_reader.hpp"
#include "view_model/test_pattern.hpp"
#include "worker/compose/compose_worker.hpp"
#include "worker/library/library_scan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string_view>

namespace tessaron::app {
namespace {

std::vector<sstv::SstvMode> listed_modes(bool sstv::ModeSpec::*hidden) {
    std::vector<sstv::SstvMode> modes;
    for (std::size_t index = 0; index < sstv::MODE_COUNT; ++index) {
        const auto mode = static_cast<sstv::SstvMode>(index);
        if (!(sstv::mode_spec(mode).*hidden)) {
            modes.push_back(mode);
        }
    }
    return modes;
}

sstv::RgbPicture black_picture_of(sstv::SstvMode mode) {
    const sstv::ModeSpec& spec = sstv::mode_spec(mode);
    return sstv::RgbPicture::black(spec.width, spec.height);
}

// The first entry whose file name is exactly `name`, byte for byte, or the selection as it stands.
void select_by_file_name(const std::vector<tmpl::LibraryEntry>& list, std::optional<std::size_t>& selection,
                         const std::optional<std::string>& name) {
    if (!name) {
        return;
    }
    const auto found = std::ranges::find_if(
        list, [&](const tmpl::LibraryEntry& entry) { return entry.path.filename().native() == *name; });
    if (found != list.end()) {
        selection = static_cast<std::size_t>(found - list.begin());
    }
}

void log_left_behind(std::string_view thread) {
    write_log(
        fmt::format("{} did not end within {} s and was left behind", thread, WORKER_END_BOUND.count()));
}

}  // namespace

std::expected<AppServices, audio::host::HostError> AppServices::system() {
    // What the sound libraries would print to the terminal goes to the log file, from the first
    // probe on: a user at the terminal reads a library's complaints as the program failing.
    audio::host::route_sound_library_messages(&write_log_to_file_only);
    auto host = audio::host::open_default_host();
    if (!host) {
        return std::unexpected(std::move(host.error()));
    }
    AppServices services;
    services.audio_host = std::move(*host);
    services.desktop = std::make_unique<SystemDesktop>();
    return services;
}

App::App(shell::Localizer localizer_in, ConfigStore config_in, AppPaths paths_in)
    : localizer(std::move(localizer_in)), config(std::move(config_in)), paths(std::move(paths_in)) {}

std::unique_ptr<App> App::create(UiContext& ui, AppPaths paths, AppServices services) {
    ConfigStore config = ConfigStore::open(paths.config_file);
    const Settings settings = load_settings(config);

    // The receive thread asks the window for frames; the context outlives the App.
    UiContext* context = &ui;
    AudioState audio_state = start_audio_input(
        std::move(services.audio_host),
        AudioStartSettings{settings.input_device, settings.output_device,
                           rx::ReceiveSettings{.mode = rx::ModeSelection::vis_only(),
                                               .slant = settings.slant,
                                               .vis_restart = settings.vis_restart,
                                               .vis_strict = settings.vis_strict}},
        rx::RepaintRequest([context] { context->request_repaint(); }), std::move(services.receive_body));

    auto [plan, band_notice] = load_band_plan(paths.config_file.string());

    std::unique_ptr<App> app(
        new App(shell::Localizer(settings.language), std::move(config), std::move(paths)));
    app->audio_state = std::move(audio_state);
    app->band_plan = std::make_shared<const BandPlan>(std::move(plan));
    app->settings = settings;
    app->settings.qso_number = std::string(base::trim_white_space(settings.qso_number));
    app->rx_modes = listed_modes(&sstv::ModeSpec::rx_hidden);
    app->tx_modes = listed_modes(&sstv::ModeSpec::tx_hidden);
    app->output.gain->store(transmit_gain(app->settings.volume));
    app->report_sent = "595";
    app->rx_preview = raster_pixel_buffer(black_picture_of(app->settings.rx_mode));
    app->tx_preview = raster_pixel_buffer(test_pattern(app->settings.tx_mode));
    app->compose = start_compose_worker(std::move(services.compose_body));
    app->received_picture = std::make_shared<const sstv::RgbPicture>(test_pattern(app->settings.rx_mode));
    app->received_at = base::now_in_system_zone();
    app->desktop = std::move(services.desktop);
    app->start_rig = std::move(services.start_rig);
    app->monotonic_clock = std::move(services.monotonic_clock);
    app->last_saved = settings;

    // From here on a failure unwinds through the destructor, which tears the App down in order.
    app->library.templates_folder = app->paths.templates_dir;
    app->library.stocks_folder = app->paths.stocks_dir;
    if (band_notice) {
        app->library.message = Notice::worded(std::move(*band_notice));
    }
    std::optional<Notice> kept_notice = app->library.message;
    list_libraries_now(app->library);
    if (!app->library.message) {
        app->library.message = std::move(kept_notice);
    }
    select_by_file_name(app->library.template_list, app->library.template_selection, settings.template_name);
    select_by_file_name(app->library.stock_list, app->library.stock_selection, settings.stock);
    request_compose(*app);
    app->last_saved = collect_settings(*app);
    // Once the file has been edited by hand, a save writes only what changes from here on.
    app->config.saved = app->last_saved;
    return app;
}

App::~App() {
    // Reception stops first: the picture it hands out on its way out is saved with the others.
    audio_state.capture.reset();
    stop_receive_thread(audio_state);
    save_pictures_at_exit(*this);
    join_history_writers(history_writers);
    library.receiver.reset();
    // Told to end here, waited for below within the same bound as the rig worker.
    if (compose.worker) {
        compose.worker->request_stop();
    }
    output.output_stream.reset();
    transmitter.reset();
    if (rig_handle && rig_handle->commands && output.keyed) {
        // The transmitter must not stay keyed after the program ends: the script may have no
        // close of its own to release it.
        rig_handle->commands->send(RigCommand::unkey());
    }
    output.keyed = false;
    // Closing never waits longer than this for a worker, whatever it is doing: one that has not
    // ended by then is left behind, holding only what it shares.
    const auto deadline = std::chrono::steady_clock::now() + WORKER_END_BOUND;
    if (rig_handle && !end_rig_worker(*rig_handle, deadline)) {
        log_left_behind("tessaron-rig");
    }
    if (compose.worker && !compose.worker->join_until(deadline)) {
        log_left_behind("tessaron-sstv-compose");
    }
    if (!end_library_scans(library, deadline)) {
        log_left_behind("tessaron-sstv-library");
    }
    for (RigStopper& stopper : rig_stoppers) {
        if (!stopper.finish_until(deadline)) {
            log_left_behind("tessaron-rig-stop");
        }
    }
    rig_handle.reset();
    rig_stoppers.clear();
    desktop.reset();
    instance_lock.reset();
}

void join_history_writers(std::vector<HistoryWriter>& writers) {
    // Dropping a writer joins its thread; front to back keeps the start order.
    std::vector<HistoryWriter> joining = std::move(writers);
    writers.clear();
    for (auto& writer : joining) {
        HistoryWriter finished = std::move(writer);
    }
}

ComposeInputs compose_inputs(const App& app) {
    return ComposeInputs{
        .assets_folder = app.paths.assets_dir,
        .station_callsign = app.settings.callsign,
        .station_qth = app.settings.qth,
        .station_grid = app.settings.grid,
        .contact_callsign = app.contact_callsign,
        .report_sent = app.report_sent,
        .report_number = app.settings.qso_number,
        .report_received = app.report_received,
        .rig_reading = app.rig_reading,
        .received_picture = app.received_picture,
        .received_at = app.received_at,
        .custom_variables = app.settings.variables,
        .transmit_mode = app.settings.tx_mode,
        .transmit_phase = app.output.transmit_status.phase,
    };
}

void request_compose(App& app) {
    request_compose(app.compose, app.library, compose_inputs(app), app.last_error);
}

}  // namespace tessaron::app
