// Test support: an App built on fakes — a sound host with one microphone and one sink, a desktop
// that records the activity, a receive thread body that only hands its controls and slot to the
// test, a clock the test moves and a UI context without a window — over a scratch home.
#pragma once

#include "app/app.hpp"
#include "audio/testing/fake_host.hpp"
#include "testing/scratch_folder.hpp"
#include "view_model/testing/fake_ui_context.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessaron::app::testing {

class RecordingDesktop final : public DesktopServices {
  public:
    explicit RecordingDesktop(std::shared_ptr<std::vector<Activity>> activities)
        : m_activities(std::move(activities)) {}
    void set_activity(Activity activity) override { m_activities->push_back(activity); }
    [[nodiscard]] std::expected<void, IoError> open_path(const std::filesystem::path&) override { return {}; }
    [[nodiscard]] std::expected<void, IoError> open_address(std::string_view) override { return {}; }

  private:
    std::shared_ptr<std::vector<Activity>> m_activities;
};

// What the stand-in receive threads were given, newest first seen by the test.
struct ReceiveProbe {
    std::mutex mutex;
    std::shared_ptr<rx::ReceiveControls> controls;
    std::shared_ptr<rx::ReceiveStatusSlot> slot;
    std::shared_ptr<audio::host::FakeStreamControl> capture;  // the first capture stream, set by the harness
    int started = 0;
    int ended = 0;
    bool capture_dropped_at_end = false;
    // Published by the next stand-in thread as it stops, as the real one hands out a finished
    // picture still waiting.
    std::optional<rx::ReceiveSnapshot> farewell;

    std::shared_ptr<rx::ReceiveStatusSlot> current_slot() {
        std::lock_guard guard(mutex);
        return slot;
    }
    std::shared_ptr<rx::ReceiveControls> current_controls() {
        std::lock_guard guard(mutex);
        return controls;
    }
};

// The tone's clock, moved by the test.
struct ManualClock {
    std::atomic<std::int64_t> monotonic_ns{0};

    void advance(std::chrono::nanoseconds step) { monotonic_ns += step.count(); }
};

inline audio::host::FakeDeviceSpec fake_device(std::string id, std::string name, bool input) {
    audio::host::FakeDeviceSpec spec;
    spec.id = std::move(id);
    spec.name = std::move(name);
    const audio::host::FakeDirection direction{
        true, audio::host::StreamConfig{1, 48'000, audio::host::SampleFormat::F32}, {}};
    (input ? spec.input : spec.output) = direction;
    return spec;
}

class AppHarness {
  public:
    AppHarness() {
        const std::filesystem::path root = m_folder.path();
        paths = AppPaths{
            root / "config" / "config.toml",     root / "templates",         root / "assets",
            root / "Pictures" / "Stocks",        root / "Pictures" / "Sent", root / "Pictures" / "Received",
            root / "state" / "tessaron-sstv.log"};
        for (const auto& folder : {paths.config_file.parent_path(), paths.templates_dir, paths.assets_dir,
                                   paths.stocks_dir, paths.sent_dir, paths.received_dir}) {
            std::filesystem::create_directories(folder);
        }
        write_file(paths.config_file, "");
    }

    // The App over the fakes; `host` stays valid while the App lives.
    std::unique_ptr<App> start() {
        auto owned = std::make_unique<audio::host::FakeHost>();
        host = owned.get();
        host->state().devices = {fake_device("mic", "Microphone", true),
                                 fake_device("sink", "Speakers", false)};
        host->state().default_input = "mic";
        host->state().default_output = "sink";
        AppServices services;
        services.audio_host = std::move(owned);
        services.desktop = std::make_unique<RecordingDesktop>(activities);
        services.receive_body = probe_body();
        if (start_rig) {
            services.start_rig = start_rig;
        }
        if (compose_body) {
            services.compose_body = compose_body;
        }
        services.monotonic_clock = [clock = clock] {
            return std::chrono::steady_clock::time_point(
                std::chrono::nanoseconds(clock->monotonic_ns.load()));
        };
        std::unique_ptr<App> app = App::create(ui, paths, std::move(services));
        if (!host->state().streams.empty()) {
            std::lock_guard guard(probe->mutex);
            probe->capture = host->state().streams.front();
        }
        return app;
    }

    std::string config_text() const { return read_file(paths.config_file); }

    const std::filesystem::path& root() const { return m_folder.path(); }

    AppPaths paths;
    FakeUiContext ui;
    audio::host::FakeHost* host = nullptr;
    std::shared_ptr<ReceiveProbe> probe = std::make_shared<ReceiveProbe>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<std::vector<Activity>> activities = std::make_shared<std::vector<Activity>>();
    std::function<RigHandle(RigWorkerSetup)> start_rig;
    ComposeThreadBody compose_body;

  private:
    ReceiveThreadBody probe_body() {
        return [probe = probe](ReceiveEnvironment environment) {
            {
                std::lock_guard guard(probe->mutex);
                probe->controls = environment.controls;
                probe->slot = environment.slot;
                ++probe->started;
            }
            while (!environment.stop->load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::lock_guard guard(probe->mutex);
            probe->capture_dropped_at_end = probe->capture && probe->capture->dropped;
            ++probe->ended;
            if (auto farewell = std::exchange(probe->farewell, std::nullopt)) {
                rx::publish_snapshot(*environment.slot, std::move(*farewell));
            }
        };
    }

    ScratchFolder m_folder;
};

// Waits until `condition` holds, for at most 20 s; false when it never did.
template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The slot of the receive thread that started as the `count`-th, once it runs.
inline std::shared_ptr<rx::ReceiveStatusSlot> running_slot(ReceiveProbe& probe, int count = 1) {
    const bool running = eventually([&] {
        std::lock_guard guard(probe.mutex);
        return probe.started >= count;
    });
    return running ? probe.current_slot() : nullptr;
}

// A rig handle without a worker, whose channel and status the test reads and writes.
inline RigHandle idle_rig_handle(RigState state) {
    RigHandle handle{std::make_shared<base::Channel<RigCommand>>(),
                     std::make_shared<base::Slot<RigStatus>>()};
    (void)handle.status->lock([state](RigStatus& status) { status.state = state; });
    return handle;
}

// Every command sent so far over `handle`'s channel.
inline std::vector<RigCommandKind> sent_commands(base::Channel<RigCommand>& channel) {
    std::vector<RigCommandKind> kinds;
    while (auto command = channel.try_receive()) {
        kinds.push_back(command->kind);
    }
    return kinds;
}

}  // namespace tessaron::app::testing
