/*
 * Runs short Lua chunks against a port object in the global `port` and compares the text they
 * return or the error they raise. PortScript connects to the fake daemon, hands the connection to
 * Lua and keeps the ports_broken cell for the test to watch. A chunk that uses pcall returns the
 * error as a string; otherwise run() renders it. Where sent bytes are compared, the PortScript is
 * destroyed first, which closes the connection.
 */
#include "worker/rig/rigctld_port.hpp"

#include "worker/rig/lua/lua_chunk.hpp"
#include "worker/rig/lua/lua_protected.hpp"
#include "worker/rig/lua/lua_state.hpp"
#include "worker/rig/testing/fake_rigctld.hpp"

#include <gtest/gtest.h>

#include <lua.hpp>

namespace tessaron::app {
namespace {

using testing::FakeRigctld;

// A safe-mode state with one port object in the global `port`, connected to `address`.
struct PortScript {
    LuaState lua;
    std::shared_ptr<bool> ports_broken = std::make_shared<bool>(false);

    explicit PortScript(const std::string& address) : lua(*LuaState::create()) {
        auto connection = RigctldConnection::open(address);
        // ASSERT macros cannot be used in a constructor, so a failed open is recorded and leaves
        // the script without a `port` global.
        if (!connection) {
            ADD_FAILURE() << to_string(connection.error());
            return;
        }
        // The gate comes from the member default, while the cell is shared, so a loss noticed
        // inside Lua shows up here.
        RigctldPort port{std::move(*connection), ports_broken};
        // Both calls can raise on a memory error and need protected mode. The type is registered
        // before an object of it is pushed.
        const auto made = run_protected(lua.get(), [&](lua_State* state) {
            register_rigctld_port(state);
            push_rigctld_port(state, std::move(port));
            lua_setglobal(state, "port");
        });
        EXPECT_TRUE(made) << to_string(made.error());
    }

    // The chunk's first result as text, or the rendered error.
    std::string run(const std::string& text) {
        lua_State* state = lua.get();
        const auto results = evaluate_chunk(state, text, "=rigcontrol.lua");
        if (!results) {
            return to_string(results.error());
        }
        // With two results, index -2 is the first. A number gives "", so chunks that check a count
        // turn it into a string. The text is copied before the stack is cleared.
        std::string shown =
            *results > 0 && lua_type(state, -*results) == LUA_TSTRING ? lua_tostring(state, -*results) : "";
        lua_settop(state, 0);
        return shown;
    }
};

TEST(RigctldPort, SendsOneTrimmedLineAndReturnsTheReplyLines) {
    FakeRigctld fake({{"set_ptt: 1\nRPRT 0\n"}, {"RPRT 0\n"}, {"RPRT 0\n"}});
    {
        PortScript script(fake.address());
        EXPECT_EQ(script.run("local r = port:send(' T 1 ') return #r .. r[1]"), "1set_ptt: 1");
        // The number 1 is accepted and sent as "1"; the result is a number, so run() shows
        // nothing.
        EXPECT_EQ(script.run("return #port:send(1)"), "");
        EXPECT_EQ(script.run("return tostring(#port:send('\\\\get_freq'))"), "0");
        // This line and the blank one below are refused before anything is sent, so three scripted
        // answers serve five calls.
        EXPECT_EQ(script.run("local ok, e = pcall(port.send, port, 'T 1\\nT 0') return tostring(e)"),
                  "a rig command has to be one non-empty line");
        EXPECT_EQ(script.run("local ok, e = pcall(port.send, port, '  ') return tostring(e)"),
                  "a rig command has to be one non-empty line");
        EXPECT_FALSE(*script.ports_broken);
    }
    EXPECT_EQ(fake.received(), "+T 1\n+1\n+\\get_freq\n");
}

TEST(RigctldPort, ReportsBadArgumentsAsTheBindingRendersThem) {
    // No answers are scripted, since arguments are checked before the connection is used.
    FakeRigctld fake({});
    PortScript script(fake.address());
    const struct {
        const char* chunk;
        const char* error;
    } cases[] = {
        {"port.send()",
         "bad argument `self` to `RigctldPort.send`: error converting Lua missing argument to userdata"},
        {"port.frequency(42)",
         "bad argument `self` to `RigctldPort.frequency`: error converting Lua number to userdata (expected "
         "RigctldPort)"},
        {"port:send()",
         "bad argument #2 to `RigctldPort.send`: error converting Lua nil to string (expected string or "
         "number)"},
        {"port:send({})",
         "bad argument #2 to `RigctldPort.send`: error converting Lua table to string (expected string or "
         "number)"},
        {"port.mode(io.stdout)",
         "bad argument `self` to `RigctldPort.mode`: error converting Lua userdata to userdata (expected "
         "RigctldPort)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(script.run(c.chunk), c.error) << c.chunk;
    }
}

TEST(RigctldPort, MarksTheHostBrokenOnlyWhenTheConnectionIsLost) {
    FakeRigctld fake({{"set_freq: abc\nRPRT -1\n"},
                      {"get_freq:\nFrequency: 14074000\nRPRT 0\n"},
                      {"", std::chrono::milliseconds(0), true}});
    PortScript script(fake.address());
    EXPECT_EQ(script.run("local ok, e = pcall(port.send, port, 'F abc') return tostring(e)"),
              "`F abc` was refused by the rig with status -1");
    // The refusal was read to its end, so the connection still works; the daemon closing it during
    // mode() is what sets the cell.
    EXPECT_FALSE(*script.ports_broken);
    EXPECT_EQ(script.run("return tostring(port:frequency())"), "14074000");
    EXPECT_EQ(script.run("port:mode()"), "rigctld closed the connection");
    EXPECT_TRUE(*script.ports_broken);
}

TEST(RigctldPort, ClosesItsConnectionWhenCollected) {
    FakeRigctld fake({});
    PortScript script(fake.address());
    // Dropping the global makes the object unreachable, and its finaliser closes the connection
    // while the Lua state is still alive.
    EXPECT_EQ(script.run("port = nil collectgarbage() collectgarbage()"), "");
    EXPECT_TRUE(fake.client_closed());
}

// lua_setmetatable for the test's own Lua code: a script may set no finaliser.
int raw_setmetatable(lua_State* state) {
    // With exactly two slots, setting the metatable pops the second and leaves the object on top
    // as the result.
    lua_settop(state, 2);
    lua_setmetatable(state, 1);
    return 1;
}

// Lua runs finalisers in the reverse order of their setting, so the holder's comes first and saves
// the port in `kept`. The port's own still runs, and the later call has to raise instead of using
// a destroyed connection.
TEST(RigctldPort, RefusesAFinalisedObject) {
    FakeRigctld fake({});
    PortScript script(fake.address());
    lua_register(script.lua.get(), "raw_setmetatable", raw_setmetatable);
    // A finaliser run before the port's, as the binding must expect from Lua code, hands it a
    // port whose own finaliser runs next.
    EXPECT_EQ(script.run("local holder = raw_setmetatable({p = port}, {__gc = function(t) kept = t.p end}) "
                         "holder = nil port = nil collectgarbage() collectgarbage() kept:mode()"),
              "bad argument `self` to `RigctldPort.mode`: the RigctldPort has been destructed");
    EXPECT_TRUE(fake.client_closed());
}

TEST(RigctldPort, SendsOneRigctldCommandPerLineAndNothingElse) {
    FakeRigctld fake({{"set_mode: USB 2400\nRPRT 0\n"}, {"RPRT 0\n"}});
    {
        PortScript script(fake.address());
        const std::string refused =
            "a rig command line has to hold one rigctld command with exactly its arguments";
        // Covers two commands on one line, joined commands, an unknown long name, a missing
        // argument, an embedded zero byte, and q, which would end the connection.
        for (const char* line : {"T 1 F 7000000", "M USB 2400 T 1 +\\\\get_freq", "fT 1", "\\\\foo T 1", "T",
                                 "F 7000000\\0T 1", "q"}) {
            EXPECT_EQ(script.run(std::string("local ok, e = pcall(port.send, port, '") + line +
                                 "') return tostring(e)"),
                      refused)
                << line;
        }
        EXPECT_EQ(script.run("return #port:send('M USB 2400')"), "");
        // The blanks in the Morse text do not split it into further arguments or commands.
        EXPECT_EQ(script.run("return tostring(#port:send('\\\\send_morse CQ CQ DE JA1ABC'))"), "0");
        EXPECT_FALSE(*script.ports_broken);
    }
    EXPECT_EQ(fake.received(), "+M USB 2400\n+\\send_morse CQ CQ DE JA1ABC\n");
}

}  // namespace
}  // namespace tessaron::app
