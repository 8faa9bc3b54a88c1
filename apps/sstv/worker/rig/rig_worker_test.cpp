#include "worker/rig/rig_handle.hpp"

#include "worker/rig/rigctld_connection.hpp"
#include "worker/rig/testing/fake_rigctld.hpp"
#include "worker/rig/testing/rig_observer.hpp"
#include "worker/rig/testing/rigctld_daemon.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;

class ConfigFolder {
  public:
    ConfigFolder()
        : m_path(std::filesystem::temp_directory_path() /
                 ("tessaron-rig-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ConfigFolder() { std::filesystem::remove_all(m_path); }

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const char* name) const { return (m_path / name).string(); }
    void write_script(const std::string& text) const { std::ofstream(m_path / "rigcontrol.lua") << text; }
    void touch(const char* name) const { std::ofstream(m_path / name) << ""; }
    std::string read(const char* name) const {
        std::ifstream in(m_path / name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    std::filesystem::path m_path;
};

RigWorkerSetup setup_for(const ConfigFolder& folder, std::map<std::string, std::string> ports) {
    RigWorkerSetup setup;
    setup.config_directory = folder.path();
    setup.lead_in = 100ms;
    setup.tail = 100ms;
    setup.band_plan = std::make_shared<const BandPlan>(built_in_band_plan());
    setup.ports = std::move(ports);
    return setup;
}

RigStatus status_of(const RigHandle& handle) {
    return handle.status->lock_ignoring_poison([](RigStatus& status) { return status; });
}

// Readiness, not timing: waits up to 30 s for `condition`.
bool eventually(const std::function<bool()>& condition) {
    for (int tries = 0; tries < 3000; ++tries) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

bool reaches(const RigHandle& handle, RigState state) {
    return eventually([&] { return status_of(handle).state == state; });
}

std::string error_text_of(const RigHandle& handle) {
    const auto status = status_of(handle);
    return status.error ? to_string(*status.error) : "";
}

using Observer = testing::RigObserver;

TEST(RigWorker, FailsOnAScriptItCannotRead) {
    ConfigFolder folder;
    std::filesystem::create_directory(folder.path() / "rigcontrol.lua");
    RigHandle handle = start_rig_worker(setup_for(folder, {}));
    ASSERT_TRUE(reaches(handle, RigState::Failed));
    EXPECT_EQ(error_text_of(handle), folder.file("rigcontrol.lua") + ": Is a directory");
}

TEST(RigWorker, FailsWhenTheLoadOrOpenFails) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"return 1", "rigcontrol.lua has to return a table of functions"},
        {"return { open = function() error('no rig', 0) end }", "rigcontrol.lua open: runtime error: no rig"},
    };
    for (const auto& c : cases) {
        ConfigFolder folder;
        folder.write_script(c.script);
        RigHandle handle = start_rig_worker(setup_for(folder, {}));
        ASSERT_TRUE(reaches(handle, RigState::Failed)) << c.script;
        EXPECT_EQ(error_text_of(handle), c.error);
    }
}

TEST(RigWorker, RunsQueuedCommandsThenCloseWhenTheChannelCloses) {
    ConfigFolder folder;
    const std::string record = folder.file("calls");
    folder.write_script("local function note(what) local f = io.open('" + record +
                        "', 'a') f:write(what, '\\n') "
                        "f:close() end\n"
                        "return {\n"
                        "  open = function() while not io.open('" +
                        folder.file("go") +
                        "') do end end,\n"
                        "  transmit = function() note('transmit') end,\n"
                        "  receive = function() note('receive') end,\n"
                        "  set_frequency = function(ctx, hz) note('set ' .. hz) end,\n"
                        "  close = function() note('close') end,\n"
                        "}\n");
    {
        RigHandle handle = start_rig_worker(setup_for(folder, {}));
        EXPECT_EQ(status_of(handle).state, RigState::Connecting) << "open waits for the go file";
        handle.commands->send(RigCommand::set_frequency(18'446'744'073'709'551'615u));
        handle.commands->send(RigCommand::key());
        handle.commands->send(RigCommand::unkey());
        folder.touch("go");
        const auto status = handle.status;
        handle = RigHandle{};  // drops the old handle: closes the channel and joins
        EXPECT_EQ(status->lock([](RigStatus& held) { return held.state; }).value(), RigState::Disconnected);
        EXPECT_EQ(status->lock([](RigStatus& held) { return held.error.has_value(); }).value(), false);
    }
    EXPECT_EQ(folder.read("calls"), "set 9223372036854775807\ntransmit\nreceive\nclose\n");
}

TEST(RigWorker, ACaughtPortErrorStillEndsTheWorkerAtTheNextFailure) {
    testing::FakeRigctld fake({{"ChkVFO: 0\n"}, {"", 0ms, true}});
    ConfigFolder folder;
    folder.write_script(
        "return { open = function(ctx) pcall(ctx.ports.rig.send, ctx.ports.rig, 'T 1') end,\n"
        "         transmit = function() error('no', 0) end }");
    RigHandle handle = start_rig_worker(setup_for(folder, {{"rig", fake.address()}}));
    ASSERT_TRUE(reaches(handle, RigState::Receiving)) << error_text_of(handle);
    handle.commands->send(RigCommand::key());
    ASSERT_TRUE(reaches(handle, RigState::Failed));
    EXPECT_EQ(error_text_of(handle), "rigcontrol.lua transmit: runtime error: no");
}

class RigWorkerIntegration : public ::testing::Test {
  protected:
    RigHandle start(RigWorkerSetup setup) {
        if (!daemon.running()) {
            ADD_FAILURE() << "no rigctld";
        }
        return start_rig_worker(std::move(setup));
    }
    std::map<std::string, std::string> rig_port() const { return {{"rig", daemon.address()}}; }

    testing::RigctldDaemon daemon;
    ConfigFolder folder;
};

TEST_F(RigWorkerIntegration, KeysAndUnkeysTheRealRig) {
    RigHandle handle = start(setup_for(folder, rig_port()));
    ASSERT_TRUE(reaches(handle, RigState::Receiving)) << error_text_of(handle);
    Observer observer(daemon.address());
    ASSERT_TRUE(handle.commands->send(RigCommand::key()));
    ASSERT_TRUE(reaches(handle, RigState::Transmitting)) << error_text_of(handle);
    EXPECT_EQ(observer.ptt(), 1u);

    const auto before = observer.frequency();
    handle.commands->send(RigCommand::set_frequency(14'074'000));
    handle.commands->send(RigCommand::change_band("20m"));
    handle.commands->send(RigCommand::unkey());
    ASSERT_TRUE(reaches(handle, RigState::Receiving)) << error_text_of(handle);
    EXPECT_TRUE(eventually([&] { return observer.ptt() == 0u; }));
    EXPECT_EQ(observer.frequency(), before) << "tuning while keyed is ignored";
    EXPECT_EQ(status_of(handle).reading, std::nullopt) << "nothing polled without a poll interval";
    EXPECT_EQ(error_text_of(handle), "");
}

TEST_F(RigWorkerIntegration, ChangesBandFromThePlan) {
    RigHandle handle = start(setup_for(folder, rig_port()));
    ASSERT_TRUE(reaches(handle, RigState::Receiving)) << error_text_of(handle);
    handle.commands->send(RigCommand::change_band("40M"));
    handle.commands->send(RigCommand::change_band("40m"));
    ASSERT_TRUE(eventually([&] { return status_of(handle).reading.has_value(); })) << error_text_of(handle);
    EXPECT_EQ(status_of(handle).reading, (RigReading{"LSB", "40m", 7'178'000}));
    Observer observer(daemon.address());
    EXPECT_EQ(observer.frequency(), 7'178'000u);
    EXPECT_EQ(observer.mode(), "LSB");
}

TEST_F(RigWorkerIntegration, PollsOnItsIntervalAndFailsWhenRigctldDies) {
    RigWorkerSetup setup = setup_for(folder, rig_port());
    setup.poll_interval = 50ms;
    Observer(daemon.address()).frequency();
    RigHandle handle = start(std::move(setup));
    ASSERT_TRUE(eventually([&] { return status_of(handle).reading.has_value(); })) << error_text_of(handle);
    daemon.stop();
    ASSERT_TRUE(reaches(handle, RigState::Failed));
    EXPECT_TRUE(error_text_of(handle).starts_with("rigcontrol.lua poll_frequency: "))
        << error_text_of(handle);
}

TEST_F(RigWorkerIntegration, StoppingWhileKeyedUnkeysFirst) {
    RigHandle handle = start(setup_for(folder, rig_port()));
    ASSERT_TRUE(reaches(handle, RigState::Receiving)) << error_text_of(handle);
    handle.commands->send(RigCommand::key());
    ASSERT_TRUE(reaches(handle, RigState::Transmitting)) << error_text_of(handle);
    std::vector<RigStopper> stoppers;
    stop_rig_worker(handle, stoppers);
    EXPECT_FALSE(handle.commands);
    EXPECT_FALSE(handle.worker);
    ASSERT_TRUE(reaches(handle, RigState::Disconnected));
    EXPECT_EQ(Observer(daemon.address()).ptt(), 0u);
    // The join is kept, not detached: once it is done the stopper can be released.
    ASSERT_EQ(stoppers.size(), 1u);
    ASSERT_TRUE(eventually([&] { return stoppers.front().finished(); }));
    release_finished_rig_stoppers(stoppers);
    EXPECT_TRUE(stoppers.empty());
}

// rigctld can drop a client it accepts while another client's connection is ending, as a
// station program's short visit to the daemon does: the worker that connects then still keys.
TEST_F(RigWorkerIntegration, KeysWhenAnotherClientHasJustLeft) {
    for (int round = 0; round < 12; ++round) {
        (void)RigctldConnection::open(daemon.address());
        RigHandle handle = start(setup_for(folder, rig_port()));
        ASSERT_TRUE(reaches(handle, RigState::Receiving)) << error_text_of(handle);
        handle.commands->send(RigCommand::key());
        ASSERT_TRUE(reaches(handle, RigState::Transmitting))
            << "round " << round << ": " << error_text_of(handle);
    }
}

}  // namespace
}  // namespace tessaron::app
