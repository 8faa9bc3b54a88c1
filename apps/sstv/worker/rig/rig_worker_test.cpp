/*
 * Runs a rig worker end to end: each test starts one through start_rig_worker, sends commands over
 * the handle's channel and waits for the state, error text or reading that the worker puts in the
 * shared status. The plain tests use small Lua scripts, a fake rigctld or an odd file in the
 * script's place. The RigWorkerIntegration tests put a rigctld daemon behind the worker and read
 * PTT, frequency and mode over a connection of their own, so the rig is checked apart from what
 * the worker reports. Waits are polled, since the worker runs on its own thread, and dropping a
 * handle closes the channel and joins that thread.
 */
#include "worker/rig/rig_handle.hpp"

#include "base/worker_handle.hpp"
#include "testing/fifo.hpp"
#include "worker/rig/rigctld_connection.hpp"
#include "worker/rig/testing/fake_rigctld.hpp"
#include "worker/rig/testing/misbehaving_rigctld.hpp"
#include "worker/rig/testing/process_probe.hpp"
#include "worker/rig/testing/rig_observer.hpp"
#include "worker/rig/testing/rig_worker_harness.hpp"
#include "worker/rig/testing/rigctld_daemon.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;
using namespace testing::rig_worker;

using Observer = testing::RigObserver;
using Reaction = testing::MisbehavingRigctld::Reaction;

// The bound within which closing the program has to be over, with slack for a loaded machine.
constexpr std::chrono::seconds CLOSING_BOUND{5 + 3};

// A call that waits on a command for `seconds`, out of the instruction hook's sight; the
// command's process id goes into `pid_file`.
std::string waiting_call(int seconds, const std::string& pid_file) {
    // The shell writes its own process id and then replaces itself with sleep through exec, so the
    // id in the file is that of the sleeping process and can later be used to check that it has
    // ended.
    return "os.execute('echo $$ > " + pid_file + "; exec sleep " + std::to_string(seconds) +
           " >/dev/null 2>&1')";
}

// The whole text is built because the tests compare it for equality; `function` is the script
// function that was running when time ran out.
std::string too_long_text(const char* function) {
    return std::string("rigcontrol.lua ") + function + ": runtime error: the script ran for too long";
}

TEST(RigWorker, FailsOnAScriptItCannotRead) {
    ConfigFolder folder;
    // A directory under the script's name does exist, so this is not the case of a missing script;
    // the expected text is the full path followed by the system's own error for reading a
    // directory.
    std::filesystem::create_directory(folder.path() / "rigcontrol.lua");
    RigHandle handle = start_rig_worker(setup_for(folder, {}));
    ASSERT_TRUE(reaches(handle, RigState::Failed));
    EXPECT_EQ(error_text_of(handle), folder.file("rigcontrol.lua") + ": Is a directory");
}

TEST(RigWorker, RefusesAScriptThatIsNotARegularFileWithoutWaitingOnIt) {
    ConfigFolder folder;
    // Opening a FIFO for reading normally blocks until something opens it for writing, and no
    // writer comes here, so a worker that opened it plainly would hang instead of failing.
    testing::Fifo fifo(folder.path() / "rigcontrol.lua");
    RigHandle handle = start_rig_worker(setup_for(folder, {}));
    const bool failed = reaches(handle, RigState::Failed);
    // This has to come before the ASSERT, which returns from the test: the handle's destruction
    // joins the worker, and a worker still blocked in open would hang the test there.
    if (!failed) {
        fifo.release_readers();
    }
    ASSERT_TRUE(failed) << "the worker waited in open for a writer";
    EXPECT_EQ(error_text_of(handle), folder.file("rigcontrol.lua") + ": not a regular file");
}

TEST(RigWorker, FailsAtTheDeadlineWhenLookingAFunctionUpNeverEnds) {
    ConfigFolder folder;
    // The table is empty, so fetching `open` from it already runs the endless __index function.
    // The deadline must therefore cover the lookup as well as the call, and the failure is still
    // reported under `open`.
    folder.write_script("return setmetatable({}, {__index = function() while true do end end})");
    RigWorkerSetup setup = setup_for(folder, {});
    setup.timings.call_deadline = std::chrono::seconds(1);  // what it waits out
    RigHandle handle = start_rig_worker(std::move(setup));
    ASSERT_TRUE(reaches(handle, RigState::Failed));
    EXPECT_EQ(error_text_of(handle), "rigcontrol.lua open: runtime error: the script ran for too long");
}

TEST(RigWorker, FailsWhenTheLoadOrOpenFails) {
    // The first script loads but returns a number, so the error names no function. The second
    // raises with level 0, which keeps Lua from putting a script position before the message, so
    // the text can be compared exactly.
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
    // Every note opens the file for appending and closes it again, so the file holds the calls in
    // the order they were made. `open` spins until the go file exists, which keeps the worker in
    // Connecting while the test fills the queue.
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
        // This is 2^64 - 1, above the largest Lua integer, 2^63 - 1; the script is expected to get
        // 9223372036854775807, not a negative number.
        handle.commands->send(RigCommand::set_frequency(18'446'744'073'709'551'615u));
        handle.commands->send(RigCommand::key());
        handle.commands->send(RigCommand::unkey());
        // Only now can `open` return, so all three commands were queued before the worker could
        // take the first of them.
        folder.touch("go");
        // The status is shared, and this copy keeps it readable after the handle has been emptied
        // on the next line.
        const auto status = handle.status;
        handle = RigHandle{};  // drops the old handle: closes the channel and joins
        EXPECT_EQ(status->lock([](RigStatus& held) { return held.state; }).value(), RigState::Disconnected);
        EXPECT_EQ(status->lock([](RigStatus& held) { return held.error.has_value(); }).value(), false);
    }
    // Reading is free of races because the worker has been joined. Closing the channel does not
    // drop what is queued: the three commands run in the order sent, and `close` comes last.
    EXPECT_EQ(folder.read("calls"), "set 9223372036854775807\ntransmit\nreceive\nclose\n");
}

TEST(RigWorker, ACaughtPortErrorStillEndsTheWorkerAtTheNextFailure) {
    // The two entries script the fake's side: a reply that says VFO mode is off, then an empty one
    // for the `f` that the script sends.
    testing::FakeRigctld fake({{"ChkVFO: 0\n"}, {"", 0ms, true}});
    ConfigFolder folder;
    // pcall hides the failed send from the worker's view of `open`, so the worker still gets to
    // Receiving. The later error in `transmit` then ends it, and the text shown is that later one,
    // not the port's.
    folder.write_script(
        "return { open = function(ctx) pcall(ctx.ports.rig.send, ctx.ports.rig, 'f') end,\n"
        "         transmit = function() error('no', 0) end }");
    RigHandle handle = start_rig_worker(setup_for(folder, {{"rig", fake.address()}}));
    ASSERT_TRUE(reaches(handle, RigState::Receiving)) << error_text_of(handle);
    handle.commands->send(RigCommand::key());
    ASSERT_TRUE(reaches(handle, RigState::Failed));
    EXPECT_EQ(error_text_of(handle), "rigcontrol.lua transmit: runtime error: no");
}

// Each test gets its own daemon and folder. A handle held as a local of the test body is destroyed
// before these members, so the worker is joined while its daemon and its script folder still
// exist.
class RigWorkerIntegration : public ::testing::Test {
  protected:
    // A missing daemon is recorded as a non-fatal failure, since a function that returns a value
    // cannot use ASSERT; the worker is started all the same.
    RigHandle start(RigWorkerSetup setup) {
        if (!daemon.running()) {
            ADD_FAILURE() << "no rigctld";
        }
        return start_rig_worker(std::move(setup));
    }
    // The key is the name under which scripts reach the connection, as in ctx.ports.rig.
    std::map<std::string, std::string> rig_port() const { return {{"rig", daemon.address()}}; }

    // A worker running `script` on the real rig, keyed: `observer` has read PTT 1.
    RigHandle keyed_by(const std::string& script, Observer& observer) {
        // The script has to be in place before the worker starts, because the worker loads it
        // then.
        folder.write_script(script);
        RigHandle handle = start(setup_for(folder, rig_port()));
        EXPECT_TRUE(reaches(handle, RigState::Receiving)) << error_text_of(handle);
        handle.commands->send(RigCommand::key());
        // Waits for the rig's PTT and not for Transmitting: the scripts passed in block inside
        // `transmit` after sending T 1, so the call has not returned when the rig is already
        // keyed.
        EXPECT_TRUE(eventually([&] { return observer.ptt() == 1u; }));
        return handle;
    }

    testing::RigctldDaemon daemon;
    ConfigFolder folder;
};

TEST_F(RigWorkerIntegration, KeysAndUnkeysTheRealRig) {
    RigHandle handle = start(setup_for(folder, rig_port()));
    ASSERT_TRUE(reaches(handle, RigState::Receiving)) << error_text_of(handle);
    Observer observer(daemon.address());
    ASSERT_TRUE(handle.commands->send(RigCommand::key()));
    ASSERT_TRUE(reaches(handle, RigState::Transmitting)) << error_text_of(handle);
    // Read once, without polling: by the time Transmitting is shown, the rig must already be
    // keyed.
    EXPECT_EQ(observer.ptt(), 1u);

    const auto before = observer.frequency();
    // Both tuning commands are queued ahead of the unkey, so the worker has dealt with them by the
    // time it is back in Receiving, and the frequency can then be compared with the one read
    // before.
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
    // No poll interval is set, so the reading awaited here comes from the band change itself. It
    // is compared as a whole, and its band name is the plan's spelling, "40m".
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
    // Waiting for a first reading shows that polling works before the daemon is stopped, so the
    // failure that follows belongs to a later poll and not to connecting. Just the start of its
    // text is checked, as the rest depends on how the connection broke.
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
    // Takes the channel and the worker out of the handle and leaves the status, which is why the
    // state can still be awaited on the same handle afterwards.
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
    // Whether a client is dropped depends on timing, so a single round could pass by luck. Each
    // round's handle goes at the end of the loop body, which joins that worker before the next
    // visit to the daemon.
    for (int round = 0; round < 12; ++round) {
        (void)RigctldConnection::open(daemon.address());
        RigHandle handle = start(setup_for(folder, rig_port()));
        ASSERT_TRUE(reaches(handle, RigState::Receiving)) << error_text_of(handle);
        handle.commands->send(RigCommand::key());
        ASSERT_TRUE(reaches(handle, RigState::Transmitting))
            << "round " << round << ": " << error_text_of(handle);
    }
}

// Stop TX while the script waits on a command after keying: the command is ended at the call's
// deadline, the call fails as one that ran too long, and the rig is released; nothing of the
// script goes on or runs on.
TEST_F(RigWorkerIntegration, StopTxReleasesTheRigWhileTheScriptWaitsOnACommand) {
    // The script writes this file right after the waiting command, so its existence would show
    // that `transmit` went on after the command had been ended.
    const std::string marker = folder.file("resumed");
    const std::string pid_file = folder.file("child");
    Observer observer(daemon.address());
    // The count covers the whole process and may not be zero already, so it is compared with its
    // value from before the worker started.
    const std::size_t left_before = base::threads_left_behind();
    RigHandle handle = keyed_by(
        "return { transmit = function(ctx)\n"
        "  ctx.ports.rig:send('T 1')\n  " +
            waiting_call(8, pid_file) +
            "\n"
            "  local f = io.open('" +
            marker +
            "', 'w') f:write('resumed') f:close()\n"
            "end }",
        observer);
    // Queued while `transmit` is still held up by the command, so the worker cannot act on it
    // until that call has ended.
    handle.commands->send(RigCommand::unkey());
    ASSERT_TRUE(reaches(handle, RigState::Failed));
    EXPECT_EQ(error_text_of(handle), too_long_text("transmit"));
    EXPECT_EQ(observer.ptt(), 0u);
    EXPECT_TRUE(eventually([&] { return testing::process_ended(testing::pid_in(pid_file)); }));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(base::threads_left_behind(), left_before);
}

TEST_F(RigWorkerIntegration, ClosingWhileTheScriptWaitsOnACommandEndsInItsBoundAndUnkeys) {
    const std::string pid_file = folder.file("child");
    Observer observer(daemon.address());
    // Thirty seconds is far beyond the 8 second closing bound, so ending in time shows that the
    // command was cut short and not waited out.
    RigHandle handle = keyed_by("return { transmit = function(ctx) ctx.ports.rig:send('T 1') " +
                                    waiting_call(30, pid_file) + " end }",
                                observer);
    const std::size_t left_before = base::threads_left_behind();
    EXPECT_TRUE(end_rig_worker(handle, std::chrono::steady_clock::now() + CLOSING_BOUND));
    // Failed and not Disconnected, because closing had to cut off a running call; the rig is
    // released all the same.
    EXPECT_EQ(status_of(handle).state, RigState::Failed);
    EXPECT_EQ(error_text_of(handle), too_long_text("transmit"));
    EXPECT_EQ(observer.ptt(), 0u);
    EXPECT_TRUE(eventually([&] { return testing::process_ended(testing::pid_in(pid_file)); }));
    EXPECT_EQ(base::threads_left_behind(), left_before) << "the script's thread ended with the command";
}

// Once Key has been sent the rig may be keyed: a worker that ends on a failure releases it on a
// fresh connection first, and a refused release is shown as a failure.
TEST_F(RigWorkerIntegration, ReleasesTheRigOnAFreshConnectionWhenKeyingOrUnkeyingFails) {
    const struct {
        const char* label;
        std::string misbehaving_on;
        Reaction reaction;
        bool unkey;
        std::string error;
    } cases[] = {
        {"T 1 answered after the time-out", "T 1", Reaction::late(std::chrono::milliseconds(2500)), false,
         "rigcontrol.lua transmit: the connection to rig control failed: "},
        {"the connection closed after keying", "T 1", Reaction::pass_then_close(), false,
         "rigcontrol.lua transmit: rigctld closed the connection"},
        {"T 0 refused", "T 0", Reaction::answer_with("RPRT -9\n"), true,
         "rigcontrol.lua receive: `T 0` was refused by the rig with status -9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Sits between the worker and the daemon and misbehaves for client 0 alone, the worker's
        // first connection, so the release on client 1 gets through. The observer talks to the
        // daemon directly and takes no client number here.
        testing::MisbehavingRigctld rigctld(
            daemon.address(), [&](std::size_t client, const std::string& command) {
                return client == 0 && command == c.misbehaving_on ? c.reaction : Reaction::pass();
            });
        RigHandle handle = start(setup_for(folder, {{"rig", rigctld.address()}}));
        ASSERT_TRUE(reaches(handle, RigState::Receiving)) << error_text_of(handle);
        Observer observer(daemon.address());
        handle.commands->send(RigCommand::key());
        // Only the refused T 0 needs a keying that succeeded first; in the other cases `transmit`
        // itself fails, so waiting for Transmitting would fail the test.
        if (c.unkey) {
            ASSERT_TRUE(reaches(handle, RigState::Transmitting)) << error_text_of(handle);
            handle.commands->send(RigCommand::unkey());
        }
        ASSERT_TRUE(reaches(handle, RigState::Failed));
        EXPECT_TRUE(error_text_of(handle).starts_with(c.error)) << error_text_of(handle);
        EXPECT_EQ(observer.ptt(), 0u);
        // The second connection asks for the VFO mode and then sends T 0, with nothing else in
        // between or after.
        EXPECT_EQ(rigctld.commands_of(1), (std::vector<std::string>{"\\chk_vfo", "T 0"}));
    }
}

// rigctld runs every command of a line, so a band value with more words must not reach it: the
// rig stays unkeyed and on its frequency, and the failure is shown.
TEST_F(RigWorkerIntegration, RefusesABandValueThatWouldBeMoreThanOneCommand) {
    RigWorkerSetup setup = setup_for(folder, rig_port());
    // set_mode takes two words, so sent as it stands this value would set USB 2400, then key the
    // rig with T 1, then ask for the frequency.
    setup.band_plan = std::make_shared<const BandPlan>(BandPlan{Band{
        "40m",
        7'000'000,
        7'300'000,
        {{"receive-mode", std::string("USB 2400 T 1 +\\get_freq")}, {"target", std::int64_t{7'100'000}}}}});
    Observer observer(daemon.address());
    const auto before = observer.frequency();
    RigHandle handle = start(std::move(setup));
    ASSERT_TRUE(reaches(handle, RigState::Receiving)) << error_text_of(handle);
    handle.commands->send(RigCommand::change_band("40m"));
    // Waits on the error text because the state is no signal here: it is Receiving before and
    // after.
    ASSERT_TRUE(eventually([&] { return !error_text_of(handle).empty(); }));
    EXPECT_EQ(error_text_of(handle),
              "rigcontrol.lua change_band: runtime error: band 40m: receive-mode \"USB 2400 T 1 "
              "+\\\\get_freq\" has to be one word");
    // An error raised by the script's own check leaves the worker running, unlike the broken
    // connections above, which end it in Failed.
    EXPECT_EQ(status_of(handle).state, RigState::Receiving);
    EXPECT_EQ(observer.ptt(), 0u);
    EXPECT_EQ(observer.frequency(), before);
}

}  // namespace
}  // namespace tessaron::app
