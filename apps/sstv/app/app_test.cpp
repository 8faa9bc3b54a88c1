/*
 * Starts a whole App on the paths of a test harness and checks the state it comes up with, what a
 * first frame would save and how destroying it ends its workers. Files a test needs are written
 * before `harness.start()`, since the App reads them while it is built. `pump_workers` followed by
 * `save_changed_settings` stands in for a frame, and a false result from the latter means that
 * config.toml was left alone. Teardown is run by `app.reset()` while the harness is still alive,
 * so its probe can be read afterwards.
 */
#include "app/app.hpp"

#include "app/pump_workers.hpp"
#include "app/settings_sync.hpp"
#include "app/testing/app_harness.hpp"
#include "view_model/test_pattern.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessaron::app {
namespace {

using testing::AppHarness;

TEST(App, ConstructionStartsReceptionAndSetsUpTheInitialState) {
    AppHarness harness;
    // The two modes differ so that a mix-up shows: Martin 1 is 256 lines high and Robot 36 is 240,
    // so the height of 240 expected below can only come from the transmit mode. The QSO number is
    // text, trimmed of its blanks but keeping its leading zeros, and the volume of 0.5 is expected
    // as a gain of 0.25.
    testing::write_file(harness.paths.config_file,
                        "[qso]\nnumber = \"  007 \"\n[receive]\nmode = \"Martin 1\"\n"
                        "[transmit]\nmode = \"Robot 36\"\nvolume = 0.5\n");
    const auto app = harness.start();

    ASSERT_TRUE(app->audio_state.receiver);
    EXPECT_EQ(app->audio_state.selected_input->label, "Microphone");
    EXPECT_EQ(app->audio_state.selected_output->label, "Speakers");
    EXPECT_EQ(app->audio_state.receive.mode, rx::ModeSelection::vis_only());  // not yet pushed
    EXPECT_EQ(app->rx_modes.size(), 14u);
    EXPECT_EQ(app->tx_modes, app->rx_modes);
    EXPECT_FLOAT_EQ(app->output.gain->load(), 0.25f);
    EXPECT_EQ(app->settings.qso_number, "007");
    EXPECT_EQ(app->report_sent, "595");
    EXPECT_EQ(app->contact_callsign, "");
    EXPECT_EQ(app->rx_preview.width, 320u);
    // The receive preview starts as opaque black although `received_picture` already holds the
    // test card; the transmit preview shows its card at once, whose first pixel is white.
    EXPECT_EQ(app->rx_preview.image->pixels.front(), 0xFF000000u);
    EXPECT_EQ(app->tx_preview.height, 240u);
    EXPECT_EQ(app->tx_preview.image->pixels.front(), 0xFFFFFFFFu);
    EXPECT_EQ(*app->received_picture, test_pattern(sstv::SstvMode::Martin1));
    EXPECT_EQ(app->output.transmit_status.phase, TransmitPhase::Idle);
    EXPECT_EQ(app->rig_state, RigState::Disconnected);
    EXPECT_FALSE(app->notice());
}

TEST(App, TwoUnreadableLibraryFoldersGiveOneNotice) {
    AppHarness harness;
    // The folders have to go first, because a plain file cannot be written where a folder stands.
    // With a file in its place, the path exists but cannot be listed.
    std::filesystem::remove(harness.paths.templates_dir);
    std::filesystem::remove(harness.paths.stocks_dir);
    testing::write_file(harness.paths.templates_dir, "not a folder");
    testing::write_file(harness.paths.stocks_dir, "not a folder");
    // A band-plan problem is replaced by the library's.
    testing::write_file(harness.paths.config_file.parent_path() / "bands.toml", "not toml [");
    const auto app = harness.start();
    ASSERT_TRUE(app->notice());
    const std::string& notice = app->notice()->detail;
    const auto separator = notice.find("; ");
    ASSERT_NE(separator, std::string::npos) << notice;
    EXPECT_NE(notice.find("templates"), std::string::npos) << notice;
    // The search starts at the separator, so the stock problem has to be in the second half of the
    // joined text.
    EXPECT_NE(notice.find("Stocks", separator), std::string::npos) << notice;
    EXPECT_EQ(notice.find("bands.toml"), std::string::npos) << notice;
}

// Counterpart of the test above: the same broken band plan is reported when nothing replaces it,
// so its absence there is not because it goes unnoticed.
TEST(App, ABandPlanProblemStaysWhenTheLibrariesAreReadable) {
    AppHarness harness;
    testing::write_file(harness.paths.config_file.parent_path() / "bands.toml", "not toml [");
    const auto app = harness.start();
    ASSERT_TRUE(app->notice());
    EXPECT_NE(app->notice()->detail.find("bands.toml"), std::string::npos);
}

TEST(App, LibrarySelectionsFollowTheSettingsByNameOrFallBackToTheFirstEntry) {
    AppHarness harness;
    testing::write_file(harness.paths.templates_dir / "a.kdl", "");
    testing::write_file(harness.paths.templates_dir / "b.kdl", "");
    testing::write_file(harness.paths.config_file, "[library]\ntemplate = \"b.kdl\"\nstock = \"gone.png\"\n");
    const auto app = harness.start();
    // With a.kdl at 0 and b.kdl at 1, a result of 1 shows that the name was matched, as falling
    // back would give 0. No stock file is written here, so the unmatched gone.png ends as no
    // selection at all.
    EXPECT_EQ(app->library.template_selection, 1u);
    EXPECT_FALSE(app->library.stock_selection);
    // The unmatched name is not written back by the first frame.
    pump_workers(*app);
    EXPECT_FALSE(save_changed_settings(*app));
}

// Two names that are not UTF-8 and read the same once their stray bytes become U+FFFD: the one
// selected is the one selected again at the next start.
TEST(App, ATemplateWhoseNameIsNotUtf8IsSelectedAgainAtTheNextStart) {
    AppHarness harness;
    for (const char* name : {"a.kdl", "bad\xFF\xFE.kdl", "bad\xFF\xFD.kdl"}) {
        testing::write_file(harness.paths.templates_dir / name, "");
    }
    // Declared outside the block because the first App and its list are gone by the time the name
    // is compared. The block ends that App before the second one starts, so the selection can only
    // come back through the config file.
    std::string chosen;
    {
        const auto app = harness.start();
        const auto& list = app->library.template_list;
        ASSERT_EQ(list.size(), 3u);
        // Checks the premise: if the two readable names differed, a match by readable name would
        // pass as well and the test would prove nothing.
        ASSERT_EQ(list[1].name, list[2].name);
        // The later of the two, which a match by readable name would never find.
        app->library.template_selection = 2;
        chosen = list[2].path.filename().native();
        pump_workers(*app);
        ASSERT_TRUE(save_changed_settings(*app));
        EXPECT_FALSE(app->config.error.has_value()) << *app->config.error;
    }
    const auto app = harness.start();
    ASSERT_TRUE(app->library.template_selection.has_value());
    EXPECT_EQ(app->library.template_list[*app->library.template_selection].path.filename().native(), chosen);
    // A selection read back from the file must also compare equal to what the file holds, or each
    // start would write it again.
    pump_workers(*app);
    EXPECT_FALSE(save_changed_settings(*app));
}

// A scale of 9.0 is held at 3.0 in memory, but that alone must not count as a change: the user's
// file would be rewritten without any edit. Comparing the whole text also covers the comment line
// and the unclamped volume.
TEST(App, TheFirstFrameWritesNoSettingsEvenWhenValuesWereClamped) {
    AppHarness harness;
    const std::string text = "# mine\nui-scale = 9.0\n[transmit]\nvolume = 7\n";
    testing::write_file(harness.paths.config_file, text);
    const auto app = harness.start();
    EXPECT_FLOAT_EQ(app->settings.ui_scale, 3.0f);
    pump_workers(*app);
    EXPECT_FALSE(save_changed_settings(*app));
    EXPECT_EQ(harness.config_text(), text);
}

TEST(App, TeardownDropsTheCaptureStreamBeforeTheReceiveThreadIsJoinedAndUnkeysAKeyedRig) {
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "keyed" : "not keyed");
        AppHarness harness;
        auto app = harness.start();
        app->rig_handle = testing::idle_rig_handle(keyed ? RigState::Transmitting : RigState::Receiving);
        // Kept apart from the handle, which is destroyed with the App, so the queue can still be
        // inspected after the reset.
        const auto channel = app->rig_handle->commands;
        app->output.keyed = keyed;
        app.reset();

        std::lock_guard guard(harness.probe->mutex);
        // The receive thread has ended once, and the probe noted at that moment whether the
        // capture stream was already gone. That note is what proves the order; looking after the
        // reset would find both gone either way.
        EXPECT_EQ(harness.probe->ended, 1);
        EXPECT_TRUE(harness.probe->capture_dropped_at_end);
        // Unkey is queued before the channel closes, so the worker drains it before it ends.
        EXPECT_TRUE(channel->closed());
        EXPECT_EQ(testing::sent_commands(*channel),
                  keyed ? std::vector<RigCommandKind>{RigCommandKind::Unkey} : std::vector<RigCommandKind>{});
    }
}

// What the stand-in workers below wait for: opened by the test, or after a while by itself, so
// that a teardown that waits for them ends the test instead of hanging it.
struct Release {
    std::mutex mutex;
    std::condition_variable opened_signal;
    bool opened = false;
    std::atomic<int> finished{0};

    void wait_until_open(std::chrono::seconds at_most) {
        std::unique_lock lock(mutex);
        // The predicate makes the wait return at once when the release was opened beforehand and
        // ignores spurious wake-ups. Running out of time is not reported, as the caller goes on in
        // both cases.
        opened_signal.wait_for(lock, at_most, [this] { return opened; });
    }
    void open() {
        {
            // Set under the mutex so that a waiter cannot check the flag, miss the notification
            // and then sleep until its time runs out.
            std::lock_guard guard(mutex);
            opened = true;
        }
        opened_signal.notify_all();
    }
};

TEST(App, ClosingLeavesBehindAComposeOrRigThreadThatDoesNotEndInItsBound) {
    using namespace std::chrono_literals;
    // Closing has to take less than 5 s + 3 s = 8 s. Each worker is given 4 s, so waiting for one
    // after the other would take at least 8 s and fail, and a plain join would last the full 30 s.
    constexpr auto closing_bound = 5s;
    constexpr auto slack = 3s;
    constexpr auto waited_at_most = 30s;
    // Shared with both threads, since they outlive the App and may still run when a failed
    // assertion has left the test body.
    auto release = std::make_shared<Release>();
    AppHarness harness;
    // Both stand-ins ignore what would end them, and touch only what they share once released.
    harness.compose_body = [release, waited_at_most](ComposeMailbox&, ComposeResultSlot& results) {
        release->wait_until_open(waited_at_most);
        (void)results.lock([](std::optional<ComposeResult>& held) { held.reset(); });
        release->finished.fetch_add(1);
    };
    auto app = harness.start();
    RigHandle rig = testing::idle_rig_handle(RigState::Receiving);
    auto worker = base::WorkerHandle::start(
        base::WorkerSpec{"tessaron-rig", std::make_shared<std::atomic<bool>>(false), {}, {}},
        [release, waited_at_most, status = rig.status] {
            release->wait_until_open(waited_at_most);
            (void)status->lock([](RigStatus& held) { held.state = RigState::Disconnected; });
            release->finished.fetch_add(1);
        });
    ASSERT_TRUE(worker);
    rig.worker.emplace(std::move(*worker));
    app->rig_handle = std::move(rig);
    // The count covers the whole process, so only its growth says something about this App.
    const std::size_t left_before = base::threads_left_behind();

    ::testing::internal::CaptureStderr();
    const auto closing = std::chrono::steady_clock::now();
    app.reset();
    const auto took = std::chrono::steady_clock::now() - closing;
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Opened only after the time and the log were taken, so that no worker can end early and hide
    // a missing bound.
    release->open();

    EXPECT_LT(took, closing_bound + slack) << "closing waited for workers that would not end";
    EXPECT_NE(log.find("tessaron-sstv-compose did not end within 4 s and was left behind"), std::string::npos)
        << log;
    EXPECT_NE(log.find("tessaron-rig did not end within 4 s and was left behind"), std::string::npos) << log;
    EXPECT_EQ(base::threads_left_behind(), left_before + 2);
    // Waits until both threads are finished, so that neither runs on into the next test.
    EXPECT_TRUE(testing::eventually([&] { return release->finished.load() == 2; }));
}

}  // namespace
}  // namespace tessaron::app
