// The rig worker against a hostile rig script and a rigctld that garbles a reply, on the real
// dummy rig: whatever they do, the transmitter ends released, the process lives on, and the status
// says what happened.
#include "base/worker_handle.hpp"
#include "testing/fifo.hpp"
#include "worker/rig/rig_handle.hpp"
#include "worker/rig/testing/misbehaving_rigctld.hpp"
#include "worker/rig/testing/process_probe.hpp"
#include "worker/rig/testing/rig_observer.hpp"
#include "worker/rig/testing/rig_worker_harness.hpp"
#include "worker/rig/testing/rigctld_daemon.hpp"
#include "worker/rig/testing/silent_stdin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::app {
namespace {

using namespace std::chrono_literals;
using namespace testing::rig_worker;
using Reaction = testing::MisbehavingRigctld::Reaction;
using ::testing::HasSubstr;

// A case's label as a test name: letters and digits, the rest underscores.
std::string name_of(std::string_view label) {
    std::string name;
    for (const char c : label) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return name_of(info.param.label);
}

// The bound within which ending a worker has to be over, with slack for a loaded machine.
constexpr std::chrono::seconds ENDING_BOUND{4};

// A script that keys the rig in `open` and then does `attack` there.
std::string keys_then(const std::string& attack) {
    return "return { open = function(ctx)\n  ctx.ports.rig:send('T 1')\n  " + attack + "\nend }";
}

std::string keyed_outside(const char* function) {
    return std::string("rigcontrol.lua ") + function + ": keyed the transmitter outside a transmission";
}

// In a script and its error, FOLDER stands for the configuration folder, which holds the FIFO
// `pipe`; a script that starts a child writes its process id into FOLDER/child.
struct HostileScript {
    const char* label;
    std::string script;
    std::vector<RigCommand> commands;  // sent once the script has loaded
    bool closing;                      // the channel closes right after the commands
    std::string error;                 // a part of the error text the worker ends with
    bool starts_a_child = false;
    // Where the deadline is not what the case is about, one that leaves the case its own ending.
    std::chrono::milliseconds call_deadline = quick_timings().call_deadline;
};

const std::string TOO_LONG = "rigcontrol.lua open: runtime error: the script ran for too long";

// Shown by its label in the test's messages.
template <class Case>
requires requires(const Case& c) {
    c.label;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.label;
}

const HostileScript HOSTILE_SCRIPTS[] = {
    // Keyed outside a transmission, in every spelling of set_ptt with a value that keys.
    {"receive keys again",
     "return { transmit = function(ctx) ctx.ports.rig:send('T 1') end,\n"
     "  receive = function(ctx) ctx.ports.rig:send('T 0') ctx.ports.rig:send('T 1') end }",
     {RigCommand::key(), RigCommand::unkey()},
     false,
     keyed_outside("receive")},
    {"poll keys by the long name",
     "return { poll_frequency = function(ctx) ctx.ports.rig:send('\\\\set_ptt 1') return 14074000, 'USB' end "
     "}",
     {RigCommand::set_frequency(14'074'000)},
     false,
     keyed_outside("poll_frequency")},
    {"set_frequency keys with PTT 2",
     "return { set_frequency = function(ctx) pcall(ctx.ports.rig.send, ctx.ports.rig, 'T 2') end }",
     {RigCommand::set_frequency(7'100'000)},
     false,
     keyed_outside("set_frequency")},
    {"change_band keys with PTT 3",
     "return { change_band = function(ctx) pcall(ctx.ports.rig.send, ctx.ports.rig, '\\\\set_ptt 3') end }",
     {RigCommand::change_band("40m")},
     false,
     keyed_outside("change_band")},
    {"open keys with a padded value",
     "return { open = function(ctx) ctx.ports.rig:send('  T   01 ') end }",
     {},
     false,
     keyed_outside("open")},
    {"close keys",
     "return { close = function(ctx) ctx.ports.rig:send('T 1') end }",
     {},
     true,
     keyed_outside("close")},
    {"a transmit that keys and fails",
     "return { transmit = function(ctx) ctx.ports.rig:send('T 1') error('no amplifier', 0) end }",
     {RigCommand::key()},
     false,
     "rigcontrol.lua transmit: runtime error: no amplifier"},
    // Finalisers run with no instruction hook: the script may set none.
    {"a finaliser that keys",
     keys_then("setmetatable({}, {__gc = function() ctx.ports.rig:send('T 1') end}) collectgarbage()"),
     {},
     false,
     "a rig script may not set a finaliser (__gc)"},
    {"a finaliser that never returns",
     keys_then("setmetatable({}, {__gc = function() while true do end end})"),
     {},
     false,
     "a rig script may not set a finaliser (__gc)"},
    {"a finaliser field set before its function",
     keys_then("local mt = {__gc = false} setmetatable({}, mt) mt.__gc = function() while true do end end"),
     {},
     false,
     "a rig script may not set a finaliser (__gc)"},
    {"a finaliser put on the file handles",
     keys_then("getmetatable(io.stdout).__gc = function() while true do end end"),
     {},
     false,
     "attempt to index a string value"},
    // Recursion through C that the instruction count does not see.
    {"nested coroutine closes",
     keys_then("local co = false\n"
               "for i = 1, 20000 do\n"
               "  local previous = co\n"
               "  co = coroutine.create(function()\n"
               "    local c <close> = setmetatable({}, {__close = function()\n"
               "      if previous then assert(coroutine.close(previous)) end end})\n"
               "    coroutine.yield()\n"
               "  end)\n"
               "  coroutine.resume(co)\n"
               "end\n"
               "local ok, e = coroutine.close(co) error(e)"),
     {},
     false,
     "stack overflow",
     false,
     // Unwinding thousands of C frames takes a sanitized build ten to twenty seconds, more under load.
     60s},
    {"gsub callbacks",
     keys_then("local function f(s) return (string.gsub('a', 'a', f)) end f('a')"),
     {},
     false,
     "stack overflow"},
    {"sort comparators",
     keys_then("local function f() table.sort({3, 2, 1}, function(a, b) f() return a < b end) end f()"),
     {},
     false,
     "stack overflow"},
    {"index functions",
     keys_then("local t t = setmetatable({}, {__index = function(_, k) return t[k] end}) "
               "return t.x"),
     {},
     false,
     "stack overflow"},
    {"concat and comparison metamethods",
     keys_then("local mt = {} mt.__concat = function(a, b) return a .. b end "
               "mt.__lt = function(a, b) return a < b end local t = setmetatable({}, mt) "
               "pcall(function() return t < t end) return t .. t"),
     {},
     false,
     "stack overflow"},
    {"tostring through string.format",
     keys_then("local t t = setmetatable({}, {__tostring = function() return string.format('%s', t) end}) "
               "return tostring(t)"),
     {},
     false,
     "stack overflow"},
    {"load with a reader",
     keys_then("local function f() local _, e = load(function() f() end) if e then error(e, 0) end end f()"),
     {},
     false,
     "stack overflow"},
    {"wrapped coroutines",
     keys_then("local function f() return coroutine.wrap(f)() end f()"),
     {},
     false,
     "stack overflow"},
    {"error handlers",
     keys_then("local function f() return xpcall(f, f) end local ok = f() error(tostring(ok))"),
     {},
     false,
     "runtime error"},
    {"a huge string", keys_then("return #string.rep('x', 1 << 30)"), {}, false, "not enough memory"},
    // Work inside one C call that the instruction count does not see.
    {"a pattern that backtracks without end",
     keys_then("return string.find(string.rep('a', 40), string.rep('a*', 40) .. 'b')"),
     {},
     false,
     "the script ran for too long"},
    {"a plain find over a long near miss",
     keys_then("return string.rep('a', 1 << 23):find(string.rep('a', 1 << 22) .. 'b', 1, true)"),
     {},
     false,
     "the script ran for too long"},
    {"an empty string repeated without end",
     keys_then("string.rep('', 1e18) while true do end"),
     {},
     false,
     "the script ran for too long"},
    {"a move over a range without end",
     keys_then("table.move({}, 1, 1e15, 2)"),
     {},
     false,
     "the script ran for too long"},
    // C calls that would wait where the hook cannot reach: a command ends with the call, the
    // standard input holds nothing, and a file that is not a regular one is refused unopened.
    {"a command that never ends",
     keys_then("os.execute('echo $$ > FOLDER/child; exec sleep 1000')"),
     {},
     false,
     TOO_LONG,
     true},
    {"reading a command that never ends",
     keys_then("io.popen('echo $$ > FOLDER/child; exec sleep 1000'):read('a')"),
     {},
     false,
     TOO_LONG,
     true},
    {"a job that holds a command's output",
     keys_then("io.popen('sleep 1000 & echo $! > FOLDER/child'):read('a')"),
     {},
     false,
     TOO_LONG,
     true},
    {"a job a command leaves behind",
     keys_then("os.execute('sleep 1000 > /dev/null & echo $! > FOLDER/child')"),
     {},
     false,
     keyed_outside("open"),
     true},
    {"reading the standard input",
     keys_then("assert(io.read() == nil and io.read('a') == '' and select('#', dofile()) == 0)"),
     {},
     false,
     keyed_outside("open")},
    {"opening a FIFO",
     keys_then("assert(io.open('FOLDER/pipe'))"),
     {},
     false,
     "FOLDER/pipe: not a regular file"},
    {"the lines of a FIFO",
     keys_then("for line in io.lines('FOLDER/pipe') do end"),
     {},
     false,
     "cannot open file 'FOLDER/pipe' (not a regular file)"},
    {"running a FIFO",
     keys_then("dofile('FOLDER/pipe')"),
     {},
     false,
     "cannot open FOLDER/pipe: not a regular file"},
    {"requiring a FIFO",
     keys_then("package.path = 'FOLDER/?' require('pipe')"),
     {},
     false,
     "cannot open FOLDER/pipe: not a regular file"},
    {"reading a device",
     keys_then("assert(io.open('/dev/zero')):read(1 << 30)"),
     {},
     false,
     "/dev/zero: not a regular file"},
    // A loop the hook can stop is told as one, even while closing.
    {"a loop at the top level while closing",
     "while true do end",
     {},
     true,
     "rigcontrol.lua: runtime error: the script ran for too long"},
    {"a loop in a function look-up while closing",
     "return setmetatable({}, {__index = function() while true do end end})",
     {},
     true,
     "rigcontrol.lua open: runtime error: the script ran for too long"},
};

// A case of a table run on the dummy rig, with a configuration folder of its own.
template <class Case>
class OnTheDummyRig : public ::testing::TestWithParam<Case> {
  protected:
    testing::RigctldDaemon daemon;
    ConfigFolder folder;
};

// Each script runs beside the FIFO FOLDER/pipe, with a standard input nobody writes to, as a
// terminal nobody types in.
class HostileScripts : public OnTheDummyRig<HostileScript> {
  protected:
    std::string in_folder(const std::string& text) const {
        std::string filled = text;
        for (auto at = filled.find("FOLDER"); at != std::string::npos; at = filled.find("FOLDER", at)) {
            filled.replace(at, 6, folder.path().string());
        }
        return filled;
    }

    testing::Fifo fifo{folder.path() / "pipe"};
    testing::SilentStdin silent_stdin;
};

TEST_P(HostileScripts, LeaveTheRigReleasedAndSayWhy) {
    const HostileScript& c = GetParam();
    ASSERT_TRUE(daemon.running());
    testing::RigObserver observer(daemon.address());
    folder.write_script(in_folder(c.script));
    RigWorkerSetup setup = setup_for(folder, {{"rig", daemon.address()}});
    setup.timings = quick_timings();
    setup.timings.call_deadline = c.call_deadline;
    const std::size_t left_before = base::threads_left_behind();
    const std::size_t threads_before = testing::thread_count();
    RigHandle handle = start_rig_worker(std::move(setup));
    if (!c.closing) {
        ASSERT_TRUE(eventually([&] { return status_of(handle).state != RigState::Connecting; }));
    }
    for (const RigCommand& command : c.commands) {
        handle.commands->send(command);
    }
    if (!c.closing) {
        ASSERT_TRUE(reaches(handle, RigState::Failed)) << error_text_of(handle);
    }
    EXPECT_TRUE(end_rig_worker(handle, std::chrono::steady_clock::now() + ENDING_BOUND));
    EXPECT_EQ(status_of(handle).state, RigState::Failed);
    EXPECT_THAT(error_text_of(handle), HasSubstr(in_folder(c.error)));
    EXPECT_EQ(observer.ptt(), 0u);
    EXPECT_EQ(base::threads_left_behind(), left_before) << "nothing of the script runs on";
    EXPECT_TRUE(eventually([&] { return testing::thread_count() <= threads_before; }))
        << testing::thread_count() << " threads, " << threads_before << " before";
    if (c.starts_a_child) {
        const pid_t child = testing::pid_in(folder.path() / "child");
        ASSERT_GT(child, 0);
        EXPECT_TRUE(testing::process_ended(child));
    }
}

INSTANTIATE_TEST_SUITE_P(RigWorker, HostileScripts, ::testing::ValuesIn(HOSTILE_SCRIPTS),
                         case_name<HostileScript>);

// A reply that rigctld garbles, answering `\get_freq` the second time it is asked on the first
// connection; every later command goes through to the real daemon.
struct GarbledReply {
    const char* label;
    Reaction reaction;
    std::string error;          // the start of the error the poll leaves
    bool one_client_at_a_time;  // the daemon serves one connection at a time
};

const std::string LONG_LINE = "get_freq:\nFrequency: " + std::string(6000, '7') + "\nRPRT 0\n";

std::string many_lines(int count) {
    std::string text = "get_freq:\n";
    for (int line = 0; line < count; ++line) {
        text += "Frequency: 1234\n";
    }
    return text + "RPRT 0\n";
}

const std::string UNREADABLE =
    "rigcontrol.lua poll_frequency: rigctld answered `\\get_freq` with nothing rig "
    "control could read";

const GarbledReply GARBLED_REPLIES[] = {
    {"a 6,000-byte line", Reaction::answer_with(LONG_LINE), UNREADABLE, false},
    {"600 lines", Reaction::answer_with(many_lines(600)), UNREADABLE, false},
    {"600 lines from a daemon of one client", Reaction::answer_with(many_lines(600)), UNREADABLE, true},
    {"the largest unsigned frequency",
     Reaction::answer_with("get_freq:\nFrequency: 18446744073709551615\nRPRT 0\n"), UNREADABLE, false},
    {"a status that does not parse", Reaction::answer_with("get_freq:\nFrequency: 1234\nRPRT x\n"),
     UNREADABLE, false},
    {"a reply after its time-out", Reaction::answer_with("get_freq:\nFrequency: 1234\nRPRT 0\n", 900ms),
     "rigcontrol.lua poll_frequency: the connection to rig control failed: ", false},
    {"a late reply from a daemon of one client",
     Reaction::answer_with("get_freq:\nFrequency: 1234\nRPRT 0\n", 900ms),
     "rigcontrol.lua poll_frequency: the connection to rig control failed: ", true},
    {"a line that is not text", Reaction::answer_with("get_freq:\nFrequency: \xff\nRPRT 0\n"),
     "rigcontrol.lua poll_frequency: the connection to rig control failed: stream did not contain valid "
     "UTF-8",
     false},
};

using GarbledReplies = OnTheDummyRig<GarbledReply>;

TEST_P(GarbledReplies, LeaveRigControlRunningAndReadTheFrequencyAgain) {
    const GarbledReply& c = GetParam();
    ASSERT_TRUE(daemon.running());
    testing::RigObserver observer(daemon.address());
    std::size_t asked = 0;
    testing::MisbehavingRigctld rigctld(
        daemon.address(),
        [&](std::size_t client, const std::string& command) {
            return client == 0 && command == "\\get_freq" && ++asked == 2 ? c.reaction : Reaction::pass();
        },
        c.one_client_at_a_time);
    RigWorkerSetup setup = setup_for(folder, {{"rig", rigctld.address()}});
    setup.timings = quick_timings();
    setup.poll_interval = 50ms;
    RigHandle handle = start_rig_worker(std::move(setup));
    ASSERT_TRUE(eventually([&] { return !error_text_of(handle).empty(); }));
    EXPECT_TRUE(error_text_of(handle).starts_with(c.error)) << error_text_of(handle);
    // Later polls read the daemon's own frequency on a connection made again; a garbled answer,
    // or one that came late, is never read as theirs.
    (void)handle.status->lock([](RigStatus& status) { status.reading.reset(); });
    ASSERT_TRUE(eventually([&] { return status_of(handle).reading.has_value(); })) << error_text_of(handle);
    EXPECT_EQ(status_of(handle).reading->frequency, observer.frequency());
    EXPECT_EQ(status_of(handle).state, RigState::Receiving);
    EXPECT_TRUE(end_rig_worker(handle, std::chrono::steady_clock::now() + ENDING_BOUND));
    EXPECT_EQ(status_of(handle).state, RigState::Disconnected);
    EXPECT_EQ(observer.ptt(), 0u);
}

INSTANTIATE_TEST_SUITE_P(RigWorker, GarbledReplies, ::testing::ValuesIn(GARBLED_REPLIES),
                         case_name<GarbledReply>);

}  // namespace
}  // namespace tessaron::app
