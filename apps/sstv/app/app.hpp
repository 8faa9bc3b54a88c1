// The application state: the one record that holds the running program, with every worker handle
// and shared slot, built in a fixed order by App::create and torn down in a fixed order when it
// is dropped. Everything in it lives on the UI thread; workers share only what its handles hold.
#pragma once

#include "audio/device_lost.hpp"
#include "audio/host/host.hpp"
#include "base/time_format.hpp"
#include "process/app_paths.hpp"
#include "process/desktop_services.hpp"
#include "process/instance_lock.hpp"
#include "shell/i18n/localizer.hpp"
#include "sound/audio_state.hpp"
#include "sound/output_stream.hpp"
#include "sstv/image/mode.hpp"
#include "sstv/image/picture.hpp"
#include "storage/bands.hpp"
#include "storage/config_store.hpp"
#include "storage/history_format.hpp"
#include "storage/history_writer.hpp"
#include "storage/settings.hpp"
#include "values/app_error.hpp"
#include "values/tab.hpp"
#include "view_model/preview_raster.hpp"
#include "view_model/ui_context.hpp"
#include "worker/compose/compose_state.hpp"
#include "worker/compose/compose_worker.hpp"
#include "worker/library_state/library_state.hpp"
#include "worker/receive/receive_handle.hpp"
#include "worker/rig/rig_handle.hpp"
#include "worker/transmit/transmit_status.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaron::app {

// How long closing waits for the compose and rig threads, once each has been told to end.
inline constexpr std::chrono::seconds WORKER_END_BOUND{4};

// The monotonic clock that times a tone, replaceable in tests.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// What the App is built on besides its paths: the sound layer, the desktop, the receive and
// compose threads' bodies, the way a rig worker is started and the tone's clock. Tests replace
// any of them.
struct AppServices {
    std::unique_ptr<audio::host::Host> audio_host;
    std::unique_ptr<DesktopServices> desktop;
    ReceiveThreadBody receive_body = receive_thread_main;
    ComposeThreadBody compose_body = compose_worker;
    std::function<RigHandle(RigWorkerSetup)> start_rig = start_rig_worker;
    MonotonicClock monotonic_clock = [] { return std::chrono::steady_clock::now(); };

    // The system's sound layer (PulseAudio, else ALSA), whose libraries' messages go to the log
    // file, and desktop; the error when no sound layer can be opened at all.
    [[nodiscard]] static std::expected<AppServices, audio::host::HostError> system();
};

// Which picture reception handed out last, and the call signs heard for it so far.
struct TakenPicture {
    std::string timestamp;  // when it started, as the receive thread wrote it
    sstv::SstvMode mode = sstv::SstvMode::Robot36;
    std::vector<std::string> fsk_ids;
};

// The one tone or picture thread with its shared status and stop flag.
struct TransmitHandle {
    std::shared_ptr<TransmitStatusSlot> status;
    std::shared_ptr<std::atomic<bool>> stop;
    std::optional<base::WorkerHandle> worker;  // absent when the thread could not be started
};

class App {
  public:
    // Builds the App in its fixed order: settings, audio and reception, band plan, localizer, mode
    // lists, gain, QSO fields, previews, composition, the libraries, the first compose request and
    // the last saved settings. Never fails. UI thread.
    static std::unique_ptr<App> create(UiContext& ui, AppPaths paths, AppServices services);

    App(const App&) = delete;
    App& operator=(const App&) = delete;
    // Stops reception and saves the picture it hands out on its way out, joins the history
    // writers, stops composition, any transmission and the rig worker in that order, waits for
    // the compose thread, the rig worker and rig workers still being stopped until
    // WORKER_END_BOUND has passed, leaving behind (and logging) any that has not ended, and
    // releases the instance lock last.
    ~App();

    shell::Localizer localizer;
    // What config.toml holds. The language, the devices and the library choices live in the
    // localizer, the audio state and the libraries: those fields here keep what the file said at
    // start, and collect_settings reads the live ones.
    Settings settings;
    ConfigStore config;
    Settings last_saved;
    AppPaths paths;

    // Audio and reception. Its `capture_generation` is the receive generation, its `hold` and
    // `receive` the values last pushed into the receive controls.
    AudioState audio_state;
    std::shared_ptr<const sstv::RgbPicture> received_picture;
    base::ZonedTime received_at;
    // A re-delivery of this picture (same start time and mode: a reset, a hold or the next start
    // offers the kept picture again) only brings its call signs up to date.
    std::optional<TakenPicture> last_taken_picture;
    std::uint64_t fskid_calls_seen = 0;
    std::uint64_t fskid_numbers_seen = 0;
    std::uint64_t fskid_generation = 0;
    std::vector<HistoryWriter> history_writers;  // in start order
    std::optional<std::string> history_error;    // why the newest finished save failed

    // Libraries. Its `message` is the App's notice: the band plan, the library folders and the
    // desktop actions all report there.
    LibraryState library;

    // Composition: the compose thread with its mailbox and result slot, the generation, the frame
    // and what decides when a new frame is owed.
    ComposeState compose;

    std::string contact_callsign;
    std::string report_received;
    std::string report_sent;

    // Transmission.
    TransmitOutput output;
    std::optional<TransmitHandle> transmitter;
    std::optional<std::chrono::steady_clock::time_point> tone_deadline;

    // Rig control: the App's copy of the worker's status.
    std::optional<RigHandle> rig_handle;
    std::vector<RigStopper> rig_stoppers;  // workers being joined off the UI thread
    std::optional<RigReading> rig_reading;
    std::optional<AppError> rig_error;
    RigState rig_state = RigState::Disconnected;
    std::shared_ptr<const BandPlan> band_plan;

    // UI state.
    Tab tab = Tab::Receive;
    PreviewSlot rx_preview;
    PreviewSlot tx_preview;
    std::vector<sstv::SstvMode> rx_modes;
    std::vector<sstv::SstvMode> tx_modes;
    bool station_dialog_open = false;
    bool variables_dialog_open = false;
    std::vector<std::pair<std::string, std::string>> variable_rows;
    std::optional<audio::DeviceLost> device_lost;
    Activity activity = Activity::Idle;

    // The window part, filled in once the window exists.
    std::string window_title;
    bool window_sized = false;
    bool quit_requested = false;
    std::optional<InstanceLock> instance_lock;

    // Status bar messages.
    std::optional<Notice> info_notice;
    std::optional<std::string> last_error;

    std::unique_ptr<DesktopServices> desktop;
    std::function<RigHandle(RigWorkerSetup)> start_rig;
    MonotonicClock monotonic_clock;

    std::optional<Notice>& notice() { return library.message; }

  private:
    App(shell::Localizer localizer, ConfigStore config, AppPaths paths);
};

// What a compose request copies from the App, borrowed from it.
ComposeInputs compose_inputs(const App& app);

// Asks for a new transmit frame of the App's current state; held back while a transmission or tone
// is under way. UI thread.
void request_compose(App& app);

// Joins every history writer in start order and empties the list. UI thread.
void join_history_writers(std::vector<HistoryWriter>& writers);

}  // namespace tessaron::app
