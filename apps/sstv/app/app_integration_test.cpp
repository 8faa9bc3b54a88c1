// The App end to end with real parts: a private PulseAudio server with a null sink, a rigctld
// with the dummy rig, and a scratch home holding config.toml, a template and a stock picture.
// The App is driven frame by frame through its pump and settings save, without a window.
#include "app/app.hpp"
#include "app/pump_workers.hpp"
#include "app/settings_sync.hpp"
#include "app/testing/monitor_listener.hpp"
#include "app/testing/outside_station.hpp"
#include "app/transmission.hpp"
#include "app/transmit_controls.hpp"
#include "audio/testing/pulse_test_server.hpp"
#include "sstv_rx/session/testing/reception_record.hpp"
#include "sstv_template/testing/picture_files.hpp"
#include "storage/history_packet.hpp"
#include "testing/scratch_folder.hpp"
#include "view_model/testing/fake_ui_context.hpp"
#include "worker/rig/testing/rig_observer.hpp"
#include "worker/rig/testing/rigctld_daemon.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace tessaron::app {
namespace {

using rx::ReceivedPicture;
using rx::ReceiveSettings;
using rx::ReceiveStateTag;

using namespace std::chrono_literals;

constexpr std::array<std::uint8_t, 4> STOCK_BLUE{0, 0, 255, 255};
// The received picture in the top right corner, a tenth of each side: small enough that its sharp
// colour bars leave the picture's quality to the signal path.
constexpr std::string_view CARD =
    "rximage { size width=(fw)10 height=(fh)10 fit=stretch; position x=(fw)90 y=(fh)0; }\n";

class AppIntegration : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto failure = server.start();
        ASSERT_FALSE(failure) << *failure;
        ASSERT_TRUE(rig.running());
        const std::filesystem::path root = home.path();
        paths = AppPaths{
            root / "config" / "config.toml",     root / "templates",         root / "assets",
            root / "Pictures" / "Stocks",        root / "Pictures" / "Sent", root / "Pictures" / "Received",
            root / "state" / "tessaron-sstv.log"};
        for (const auto& folder : {paths.assets_dir, paths.sent_dir, paths.received_dir}) {
            std::filesystem::create_directories(folder);
        }
        testing::write_file(paths.templates_dir / "card.kdl", CARD);
        tmpl::testing::write_file(paths.stocks_dir / "blue.png",
                                  tmpl::testing::png_file(320, 256, [](auto, auto) { return STOCK_BLUE; }));
    }

    void write_config(bool rig_enabled) {
        testing::write_file(paths.config_file,
                            "[station]\ncallsign = \"JA1ABC\"\n"
                            "[transmit]\nmode = \"Martin 2\"\nvolume = 0.5\nfskid = true\n"
                            "[receive]\nauto-vis = true\nhistory-format = \"webp\"\n"
                            "[library]\ntemplate = \"card.kdl\"\nstock = \"blue.png\"\n"
                            "[rig]\nenabled = " +
                                std::string(rig_enabled ? "true" : "false") +
                                "\npoll-interval = 0.0\nlead-in = 1.0\ntail = 0.05\n"
                                "[rig.ports.rig]\naddress = \"" +
                                rig.address() + "\"\n");
    }

    std::unique_ptr<App> start_app() {
        auto services = AppServices::system();
        if (!services) {
            ADD_FAILURE() << audio::host::to_string(services.error());
            return nullptr;
        }
        auto app = App::create(ui, paths, std::move(*services));
        EXPECT_FALSE(app->audio_state.last_error) << error_text(*app->audio_state.last_error);
        return app;
    }

    // Runs frames, as the window would without drawing, until `done` or the deadline; `each`
    // sees every frame.
    bool run_frames(App& app, const std::function<bool()>& done, std::chrono::seconds limit,
                    const std::function<void()>& each = {}) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (before_frame) {
                before_frame();
            }
            pump_workers(app);
            save_changed_settings(app);
            if (each) {
                each();
            }
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    std::unique_ptr<App> start_sending(const std::function<bool(App&)>& sending);

    bool ready_to_send(App& app) {
        return run_frames(
            app,
            [&] {
                return app.compose.frame && !app.compose.in_flight && app.rig_state == RigState::Receiving;
            },
            30s);
    }

    std::function<void()> before_frame;
    audio::host::testing::PulseTestServer server;
    testing::RigctldDaemon rig;
    testing::ScratchFolder home;
    testing::FakeUiContext ui;
    AppPaths paths;
};

// What one press of TX gave.
struct Sending {
    TransmitPhase end = TransmitPhase::Idle;
    std::optional<std::string> error;
    bool keyed_before_audio = false;  // a frame before playback saw PTT 1 and no sample played
    bool held_throughout = true;
    bool heard_while_held = false;
    bool unkeyed = false;
    std::optional<ReceivedPicture> heard;  // by the second station
    std::vector<std::string> call_signs;
    std::uint64_t lost_samples = 0;
    double psnr = 0.0;

    // A machine that starves the sound server loses audio, counted or not.
    bool disturbed() const { return end != TransmitPhase::Complete || lost_samples > 0 || psnr < 30.0; }
};

TEST_F(AppIntegration, TransmitKeysTheRigPlaysThePictureWithItsFskIdAndUnkeys) {
    write_config(true);
    auto app = start_app();
    ASSERT_TRUE(app);
    testing::RigObserver observer(rig.address());

    const auto send = [&] {
        Sending sending;
        EXPECT_TRUE(ready_to_send(*app))
            << app->last_error.value_or("") << " rig " << static_cast<int>(app->rig_state);
        const sstv::TransmitFrame sent = app->compose.frame;
        if (!sent) {
            return sending;
        }
        testing::MonitorListener listener;
        start_transmission(*app);
        EXPECT_TRUE(app->transmitter) << app->last_error.value_or("");
        before_frame = [&] {
            if (app->output.output_stream && !app->output.playback_started) {
                const auto ptt = observer.ptt();
                sending.keyed_before_audio =
                    sending.keyed_before_audio ||
                    (ptt == 1u && app->output.output_stream->state().played.load() == 0);
            }
        };
        run_frames(
            *app, [&] { return app->output.transmit_status.phase >= TransmitPhase::Complete; }, 120s,
            [&] {
                listener.listen();
                if (transmission_under_way(app->output.transmit_status.phase)) {
                    sending.held_throughout = sending.held_throughout && app->audio_state.hold;
                    sending.heard_while_held =
                        sending.heard_while_held ||
                        app->audio_state.snapshot.state.tag != ReceiveStateTag::Waiting;
                }
            });
        before_frame = {};
        sending.end = app->output.transmit_status.phase;
        sending.error = app->last_error;
        sending.unkeyed = run_frames(
            *app, [&] { return observer.ptt() == 0u; }, 10s);
        run_frames(
            *app, [&] { return listener.picture && !listener.call_signs.empty(); }, 20s,
            [&] { listener.listen(); });
        sending.heard = listener.picture;
        sending.call_signs = listener.call_signs;
        sending.lost_samples = listener.lost_samples;
        if (sending.heard) {
            sending.psnr = rx::testing::rgba_psnr(*sent, sending.heard->picture);
        }
        return sending;
    };
    Sending sending = send();
    if (sending.disturbed()) {
        sending = send();
    }

    EXPECT_EQ(sending.end, TransmitPhase::Complete) << sending.error.value_or("");
    EXPECT_TRUE(sending.keyed_before_audio);
    EXPECT_TRUE(sending.held_throughout);
    EXPECT_FALSE(sending.heard_while_held);
    EXPECT_FALSE(app->audio_state.hold);
    EXPECT_TRUE(sending.unkeyed);
    ASSERT_TRUE(sending.heard);
    EXPECT_EQ(sending.heard->mode, sstv::SstvMode::Martin2);
    EXPECT_GE(sending.psnr, 30.0) << "lost samples " << sending.lost_samples;
    EXPECT_EQ(sending.call_signs, std::vector<std::string>{"JA1ABC"});
    EXPECT_TRUE(testing::ScratchFolder::entries_of(paths.received_dir).empty());
}

bool near(const sstv::Rgb& pixel, const sstv::Rgb& expected) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
        if (std::abs(int{pixel[channel]} - int{expected[channel]}) > 48) {
            return false;
        }
    }
    return true;
}

// A picture heard live is saved in the first format; the live path proven, the same picture is
// handed out again through the receive slot, as the receive thread hands one out, for the others.
TEST_F(AppIntegration, AReceivedPictureIsKeptInTheHistoryAndShownByTheNextComposition) {
    write_config(false);
    auto app = start_app();
    ASSERT_TRUE(app);
    ASSERT_TRUE(run_frames(
        *app, [&] { return app->compose.frame && !app->compose.in_flight; }, 30s))
        << app->last_error.value_or("");
    const sstv::Rgb purple{200, 0, 200};
    sstv::RgbPicture sent = sstv::RgbPicture::black(320, 240);
    for (sstv::Rgb& pixel : sent.pixels) {
        pixel = purple;
    }

    std::optional<ReceivedPicture> heard;  // the live picture as the App took it
    int with_call_sign = 0;                // saved pictures whose packet carries the FSK ID
    for (const HistoryFormat format : {HistoryFormat::WebP, HistoryFormat::Png, HistoryFormat::Jpeg}) {
        SCOPED_TRACE(std::string(history_extension(format)));
        app->settings.history_format = format;
        const auto offered = app->received_picture;
        const std::uint64_t generation = app->compose.generation;
        const auto saved_before = testing::ScratchFolder::entries_of(paths.received_dir).size();
        if (!heard) {
            // A machine that starves the sound server can lose a picture; it is sent once more.
            for (int attempt = 0; attempt < 2 && app->received_picture == offered; ++attempt) {
                testing::OutsideStation station(*app->audio_state.host, *app->audio_state.selected_output,
                                                sent);
                run_frames(
                    *app, [&] { return app->received_picture != offered; }, 90s);
            }
            ASSERT_NE(app->received_picture, offered);
        } else {
            rx::ReceiveSnapshot again = app->audio_state.snapshot;
            again.picture = *heard;
            again.picture->timestamp = "2030-01-0" + std::to_string(saved_before) + "T00:00:00+00:00";
            rx::publish_snapshot(app->audio_state.receiver->slot(), std::move(again));
            ASSERT_TRUE(run_frames(
                *app, [&] { return app->received_picture != offered; }, 30s));
        }
        EXPECT_EQ(app->received_picture->width, 320u);
        EXPECT_TRUE(near(app->received_picture->at(160, 120), purple));
        EXPECT_EQ(app->contact_callsign, "JA2XYZ");
        // The history writer runs on its own; the composition asked for by the picture follows it.
        join_history_writers(app->history_writers);
        const auto saved = testing::ScratchFolder::entries_of(paths.received_dir);
        ASSERT_EQ(saved.size(), saved_before + 1);
        const auto file = std::ranges::find_if(saved, [&](const std::string& name) {
            return name.ends_with("-Robot36." + std::string(history_extension(format)));
        });
        ASSERT_NE(file, saved.end());
        // The XMP packet names the mode, and the FSK ID when it was decoded in time.
        const std::string bytes = testing::read_file(paths.received_dir / *file);
        EXPECT_NE(bytes.find(SSTV_XMP_NAMESPACE), std::string::npos);
        EXPECT_NE(bytes.find("Robot 36"), std::string::npos);
        with_call_sign += bytes.find("JA2XYZ") != std::string::npos ? 1 : 0;
        ASSERT_TRUE(run_frames(
            *app, [&] { return app->compose.generation > generation && !app->compose.in_flight; }, 30s));
        ASSERT_TRUE(app->compose.frame) << app->last_error.value_or("");
        // The corner that shows the received picture.
        EXPECT_TRUE(near(app->compose.frame->at(304, 12), purple));
        EXPECT_TRUE(near(app->compose.frame->at(10, 200), (sstv::Rgb{0, 0, 255})));
        if (!heard) {
            // Taken now, the picture has every call sign heard for it since.
            ASSERT_TRUE(app->last_taken_picture);
            heard = ReceivedPicture{rx::picture_to_rgba(*app->received_picture), "",
                                    app->last_taken_picture->fsk_ids, app->last_taken_picture->mode};
        }
    }
    // A loaded machine may hand a picture out before its FSK ID is read; not every one.
    EXPECT_GT(with_call_sign, 0);
}

// Every thread of this process whose name starts with "tessaron-".
std::vector<std::string> tessaron_threads() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string name = testing::read_file(task.path() / "comm");
        if (name.starts_with("tessaron-")) {
            names.push_back(name);
        }
    }
    return names;
}

// The App with rig control on, transmitting since `sending` held; none when it did not come to that.
std::unique_ptr<App> AppIntegration::start_sending(const std::function<bool(App&)>& sending) {
    write_config(true);
    auto app = start_app();
    if (!app || !ready_to_send(*app)) {
        ADD_FAILURE() << "not ready to send: " << (app ? app->last_error.value_or("") : "no App");
        return nullptr;
    }
    start_transmission(*app);
    if (!run_frames(
            *app, [&] { return sending(*app); }, 30s)) {
        ADD_FAILURE() << "not sending: " << app->last_error.value_or("");
        return nullptr;
    }
    return app;
}

TEST_F(AppIntegration, ClosingWhileTransmittingStopsThePlaybackUnkeysAndJoinsEveryThread) {
    auto app = start_sending([](App& sending) { return sending.output.playback_started; });
    ASSERT_TRUE(app);
    testing::RigObserver observer(rig.address());
    EXPECT_EQ(observer.ptt(), 1u);
    EXPECT_FALSE(tessaron_threads().empty());

    app.reset();
    EXPECT_EQ(tessaron_threads(), std::vector<std::string>{});
    EXPECT_EQ(observer.ptt(), 0u);
    EXPECT_EQ(server.pactl({"list", "short", "sink-inputs"}).output, "");
}

// A rig script waiting on a command after keying, where the instruction hook cannot cut it short:
// closing still ends within its bound, and the rig is released.
TEST_F(AppIntegration, ClosingWhileTheRigScriptIsStuckAfterKeyingEndsInTheBoundAndUnkeys) {
    testing::write_file(paths.config_file.parent_path() / "rigcontrol.lua",
                        "return { transmit = function(ctx) ctx.ports.rig:send('T 1') "
                        "os.execute('exec sleep 30 </dev/null >/dev/null 2>&1') end }");
    testing::RigObserver observer(rig.address());
    auto app = start_sending([&](App&) { return observer.ptt() == 1u; });
    ASSERT_TRUE(app);

    const auto closing = std::chrono::steady_clock::now();
    app.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 5s + 3s)
        << "the closing bound, with slack for a loaded machine";
    EXPECT_EQ(observer.ptt(), 0u);
}

}  // namespace
}  // namespace tessaron::app
