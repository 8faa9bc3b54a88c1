/*
 * These tests load small Lua scripts into a real script host, call their functions through
 * call_rig_function or poll_rig_frequency, and compare the outcome as text, where "ok" or "loaded"
 * stands for success. The helpers below turn the expected values into such text, so error
 * messages, with the Lua line numbers in them, are checked word for word. Where a port is needed,
 * a fake rigctld gives one queued reply for each command, and the commands it took are compared
 * once the host is gone.
 */
#include "worker/rig/rig_script.hpp"

#include "worker/rig/built_in_rig_script.hpp"
#include "worker/rig/testing/fake_rigctld.hpp"

#include <gtest/gtest.h>

#include <lua.hpp>

namespace tessaron::app {
namespace {

using testing::FakeRigctld;

// Makes a new copy of the plan for each host. Tests that pass a band take its address from
// built_in_band_plan() itself, not from this copy.
std::shared_ptr<const BandPlan> built_in_plan() {
    return std::make_shared<const BandPlan>(built_in_band_plan());
}

// For the scripts that run into their deadline: short, so that the test waits little, and long
// enough for what runs before it on a loaded machine.
RigScriptLimits short_deadline() {
    return RigScriptLimits{.call_deadline = std::chrono::seconds(1)};
}

// Throws because a gtest ASSERT cannot leave a function that returns a value. The exception fails
// the test with the load error as its text, before an empty result is used.
RigScript load_or_fail(std::string_view text, const std::map<std::string, std::string>& ports = {},
                       std::shared_ptr<const BandPlan> plan = built_in_plan(), RigScriptLimits limits = {}) {
    auto script = load_rig_script(text, ports, std::move(plan), std::move(limits));
    if (!script) {
        throw std::runtime_error(to_string(script.error()));
    }
    // RigScript owns its cells through a unique_ptr and can only be moved, and a value inside the
    // expected is not moved out by a plain return.
    return std::move(*script);
}

// Loads without ports. The short deadline matters for the endless script in the table of cases,
// which otherwise would hold the test for the full default of 5 s.
std::string load_error(std::string_view text) {
    auto script = load_rig_script(text, {}, built_in_plan(), short_deadline());
    return script ? "loaded" : to_string(script.error());
}

std::string call_error(RigScript& script, RigFunction function, std::optional<std::uint64_t> frequency = {},
                       RigCallArgument argument = {}) {
    const auto called = call_rig_function(script, function, frequency, argument);
    return called ? "ok" : to_string(called.error());
}

// A bare table constructor is no valid Lua chunk, yet it has to load just like one with `return`.
// An empty text runs without error but yields no table, so it gets the same message as `return
// 42`. The text starting with the escape byte and "Lua" looks like precompiled code, which text
// mode refuses before anything runs.
TEST(RigScript, LoadsATableOrSaysWhyNot) {
    const struct {
        const char* text;
        const char* outcome;
    } cases[] = {
        {"return { transmit = function() end }", "loaded"},
        {"{ transmit = function() end }", "loaded"},
        {"local m = {} return m", "loaded"},
        {"", "rigcontrol.lua has to return a table of functions"},
        {"return 42", "rigcontrol.lua has to return a table of functions"},
        {"return {\n  transmit = function(\n}",
         "rigcontrol.lua: syntax error: rigcontrol.lua:3: <name> or '...' expected near '}'"},
        {"local x = nil\nreturn x.y",
         "rigcontrol.lua: runtime error: rigcontrol.lua:2: attempt to index a nil value "
         "(local 'x')"},
        {"\x1bLua", "rigcontrol.lua: syntax error: attempt to load a binary chunk (mode is 't')"},
        {"while true do end", "rigcontrol.lua: runtime error: the script ran for too long"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load_error(c.text), c.outcome) << c.text;
    }
}

TEST(RigScript, CallsFunctionsWithTheirContext) {
    RigScript script = load_or_fail(R"(
        seen = {}
        return {
          transmit = 7,
          set_frequency = function(ctx, hz) seen.hz = hz seen.frequency = ctx.frequency end,
          change_band = function(ctx, band)
            seen.band = band.name .. " " .. band.low .. " " .. band.high .. " " .. band.transmit_mode ..
                        " " .. tostring(band["transmit-mode"])
            seen.ctx_band = ctx.band and ctx.band.name
          end,
          receive = function(ctx) error("no receive") end,
          open = function(ctx) return ctx.ports.rig:send("T 1") end,
        })");
    EXPECT_EQ(call_error(script, RigFunction::Transmit), "ok")
        << "a number in place of a function does nothing";
    EXPECT_EQ(call_error(script, RigFunction::Close), "ok");
    // This is the largest 64-bit signed integer. A double cannot hold it and would round it up to
    // 9223372036854775808, so getting it back unchanged shows that the argument stays an integer
    // on its way into Lua.
    EXPECT_EQ(
        call_error(script, RigFunction::SetFrequency, 7'074'000, std::int64_t{9'223'372'036'854'775'807}),
        "ok");
    // Index 1 is the 40m band, 7000000 to 7300000. Its hyphenated keys reach the script with
    // underscores only: band.transmit_mode is PKTLSB, while band["transmit-mode"] is nil.
    EXPECT_EQ(call_error(script, RigFunction::ChangeBand, std::nullopt, &built_in_band_plan()[1]), "ok");
    EXPECT_EQ(call_error(script, RigFunction::Receive),
              "rigcontrol.lua receive: runtime error: rigcontrol.lua:11: no receive");
    // No port was given, but ctx.ports is still a table. Looking up `rig` in it yields nil, so the
    // error names the field `rig` and not `ports`.
    EXPECT_EQ(
        call_error(script, RigFunction::Open),
        "rigcontrol.lua open: runtime error: rigcontrol.lua:12: attempt to index a nil value (field 'rig')");
    lua_State* state = script.state();
    ASSERT_EQ(lua_getglobal(state, "seen"), LUA_TTABLE);
    // Each lua_getfield leaves its value on the stack, so the `seen` table sinks by one: it is at
    // -1 here, then at -2, then at -3.
    lua_getfield(state, -1, "hz");
    EXPECT_EQ(lua_tointeger(state, -1), 9'223'372'036'854'775'807);
    lua_getfield(state, -2, "frequency");
    EXPECT_EQ(lua_tointeger(state, -1), 7'074'000);
    lua_getfield(state, -3, "band");
    EXPECT_STREQ(lua_tostring(state, -1), "40m 7000000 7300000 PKTLSB nil");
    // Drops the table and the three values, leaving the stack empty as it was before this look
    // into the state.
    lua_settop(state, 0);
}

// ctx.log takes a number as well as a string, so 42 is logged as "42". A call without an argument
// is read as nil and fails as an error of the script's function.
TEST(RigScript, LogsThroughTheContext) {
    RigScript script = load_or_fail(
        "return { open = function(ctx) ctx.log(42) ctx.log('up') end,"
        "          close = function(ctx) ctx.log() end }");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(call_error(script, RigFunction::Open), "ok");
    // Ends the capture, so it has to come after the call that logs and before the checks that read
    // the text.
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find(" rig script: 42\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find(" rig script: up\n"), std::string::npos) << logged;
    EXPECT_EQ(
        call_error(script, RigFunction::Close),
        "rigcontrol.lua close: bad argument #1 to `log`: error converting Lua nil to string (expected string "
        "or number)");
}

// The loop in `receive` catches whatever its inner pcall raises and starts again. Raising the
// deadline's error once is therefore not enough: it has to come up again outside the inner pcall
// before the call can end.
TEST(RigScript, EndsRunawayCallsAtTheDeadline) {
    RigScript script = load_or_fail(R"(return {
          transmit = function() while true do end end,
          receive = function() while true do pcall(function() while true do end end) end end,
          open = function() return 1 end,
        })",
                                    {}, built_in_plan(), short_deadline());
    const std::string too_long = "runtime error: the script ran for too long";
    EXPECT_EQ(call_error(script, RigFunction::Transmit), "rigcontrol.lua transmit: " + too_long);
    EXPECT_EQ(call_error(script, RigFunction::Open), "ok") << "the next call has a fresh deadline";
    EXPECT_EQ(call_error(script, RigFunction::Receive), "rigcontrol.lua receive: " + too_long);
    EXPECT_EQ(call_error(script, RigFunction::Open), "ok");
}

// The module table is empty, so each function name goes through the __index metamethod, which is
// script code that can loop or fail before any function is called.
TEST(RigScript, BoundsTheFunctionsLookUpByTheDeadline) {
    RigScript script = load_or_fail(
        "return setmetatable({}, {__index = function(_, name)\n"
        "  if name == 'transmit' then while true do end end\n"
        "  if name == 'receive' then error('no such thing') end\n"
        "end})",
        {}, built_in_plan(), short_deadline());
    EXPECT_EQ(call_error(script, RigFunction::Transmit),
              "rigcontrol.lua transmit: runtime error: the script ran for too long");
    // `receive` raises an error in the look-up itself, not in a called function, and that counts
    // as having no such function.
    EXPECT_EQ(call_error(script, RigFunction::Receive), "ok") << "a look-up that fails is no function";
    base::Slot<RigStatus> status;
    std::optional<std::uint64_t> last;
    // For `poll_frequency` neither condition in __index holds, so it returns nothing and the poll
    // succeeds without a function.
    EXPECT_TRUE(poll_rig_frequency(script, status, last));
}

// A finaliser within reach of the script could be called on a value of another type, here
// io.stdout, and would treat foreign memory as its own object. The script tries this with the
// port's metatable and with that of the value its pcall of an empty send gives back; both times
// the __gc field has to read as nil.
TEST(RigScript, KeepsTheBindingsMetatablesAndFinalisersFromTheScript) {
    FakeRigctld fake({{"ChkVFO: 0\n"}, {"set_ptt: 1\nRPRT 0\n"}});
    {
        RigScript script = load_or_fail(R"(return {
              open = function(ctx) return getmetatable(ctx.ports.rig).__gc(io.stdout) end,
              close = function(ctx)
                local ok, e = pcall(ctx.ports.rig.send, ctx.ports.rig, '')
                return getmetatable(e).__gc(io.stdout)
              end,
              transmit = function(ctx) ctx.ports.rig:send('T 1') end,
            })",
                                        {{"rig", fake.address()}});
        const std::string no_finaliser =
            "runtime error: rigcontrol.lua:2: attempt to call a nil value (field '__gc')";
        EXPECT_EQ(call_error(script, RigFunction::Open), "rigcontrol.lua open: " + no_finaliser);
        EXPECT_EQ(call_error(script, RigFunction::Close),
                  "rigcontrol.lua close: runtime error: rigcontrol.lua:5: attempt to call a nil value (field "
                  "'__gc')");
        EXPECT_EQ(call_error(script, RigFunction::Transmit), "ok") << "the port still works";
    }
    // The first command comes from connecting the port. Nothing stands between it and the script's
    // `T 1`, so the empty send put nothing on the wire.
    EXPECT_EQ(fake.received(), "+\\chk_vfo\n+T 1\n");
}

// The table keeps each string alive, so collecting garbage cannot help. A billion strings of over
// 100 bytes would need more than 100 GB, so the cap is met long before the loop ends.
TEST(RigScript, CapsTheScriptsMemory) {
    // A deadline that a loaded machine filling the cap cannot reach first.
    auto loaded = load_rig_script(
        "return { open = function() local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 100) .. i end end "
        "}",
        {}, built_in_plan(), RigScriptLimits{.call_deadline = std::chrono::minutes(5)});
    ASSERT_TRUE(loaded.has_value());
    RigScript& script = *loaded;
    EXPECT_EQ(call_error(script, RigFunction::Open), "rigcontrol.lua open: memory error: not enough memory");
}

// A frequency may be a number or numeric text, and its fraction is cut off: '7074000.9' gives
// 7074000. A mode keeps its spaces, as in ' USB ', but one of spaces alone counts as missing. A
// frequency outside the plan, such as 5000000, still makes a reading, just without a band. 2^64 is
// one above the largest u64, and 0/0 is not a number, so both are out of range.
TEST(RigScript, TurnsThePollsAnswerIntoAReading) {
    const std::string wrong =
        "rigcontrol.lua poll_frequency: must return both frequency and mode, or neither";
    // A null error means that the poll has to succeed. The text "wrong" stands for the long
    // message above, and other texts are compared as they are.
    const struct {
        const char* returns;
        std::optional<RigReading> reading;
        const char* error;
    } cases[] = {
        {"7074000, 'USB'", RigReading{"USB", "40m", 7'074'000}, nullptr},
        {"'7074000.9', ' USB '", RigReading{" USB ", "40m", 7'074'000}, nullptr},
        {"5000000.5, 'FM'", RigReading{"FM", std::nullopt, 5'000'000}, nullptr},
        {"7074000, 14", RigReading{"14", "40m", 7'074'000}, nullptr},
        {"", std::nullopt, nullptr},
        {"nil, nil", std::nullopt, nullptr},
        {"7074000", std::nullopt, "wrong"},
        {"nil, 'USB'", std::nullopt, "wrong"},
        {"7074000, '  '", std::nullopt, "wrong"},
        {"-1, 'USB'", std::nullopt,
         "rigcontrol.lua poll_frequency: error converting Lua integer to u64 (out of range)"},
        {"0/0, 'USB'", std::nullopt,
         "rigcontrol.lua poll_frequency: error converting Lua number to u64 (out of range)"},
        {"2^64, 'USB'", std::nullopt,
         "rigcontrol.lua poll_frequency: error converting Lua number to u64 (out of range)"},
        {"'abc', 'USB'", std::nullopt,
         "rigcontrol.lua poll_frequency: error converting Lua string to u64 (expected number or string "
         "coercible "
         "to number)"},
        {"{}, 'USB'", std::nullopt,
         "rigcontrol.lua poll_frequency: error converting Lua table to u64 (expected number or string "
         "coercible "
         "to number)"},
        {"7074000, true", std::nullopt,
         "rigcontrol.lua poll_frequency: error converting Lua boolean to string (expected string or number)"},
    };
    for (const auto& c : cases) {
        RigScript script =
            load_or_fail(std::string("return { poll_frequency = function() return ") + c.returns + " end }");
        base::Slot<RigStatus> status;
        // An older reading is put in first, so that a poll that clears it can be told from one
        // that leaves it alone.
        const RigReading before{"LSB", "80m", 3'700'000};
        ASSERT_TRUE(status.lock([&](RigStatus& held) { held.reading = before; }).has_value());
        std::optional<std::uint64_t> last = 3'700'000;
        const auto polled = poll_rig_frequency(script, status, last);
        const auto reading = status.lock([](RigStatus& held) { return held.reading; }).value();
        if (c.error != nullptr) {
            ASSERT_FALSE(polled) << c.returns;
            EXPECT_EQ(to_string(polled.error()), std::string(c.error) == "wrong" ? wrong : c.error)
                << c.returns;
            // A failed poll changes neither the reading nor the last frequency; only a successful
            // one without values clears them.
            EXPECT_EQ(reading, before) << c.returns;
            EXPECT_EQ(last, 3'700'000u) << c.returns;
        } else {
            EXPECT_TRUE(polled) << c.returns;
            EXPECT_EQ(reading, c.reading) << c.returns;
            EXPECT_EQ(last, c.reading ? std::optional(c.reading->frequency) : std::nullopt) << c.returns;
        }
    }
}

// The poll answers USB, but ctx.band.receive_mode is LSB: the band is looked up in the plan by the
// last frequency, 7074000, and does not take over the polled mode. A failed assert in the script
// would show up as the call's error text.
TEST(RigScript, SeesTheLastFrequencyAndItsBandInTheNextCall) {
    RigScript script = load_or_fail(R"(return {
          poll_frequency = function(ctx) return 7074000, "USB" end,
          open = function(ctx) assert(ctx.frequency == 7074000 and ctx.band.name == "40m"
                                      and ctx.band.receive_mode == "LSB") end,
        })");
    base::Slot<RigStatus> status;
    std::optional<std::uint64_t> last;
    ASSERT_TRUE(poll_rig_frequency(script, status, last));
    EXPECT_EQ(call_error(script, RigFunction::Open, last), "ok");
}

TEST(RigScript, WithoutAPollFunctionForgetsTheReading) {
    RigScript script = load_or_fail("return {}");
    base::Slot<RigStatus> status;
    // Both the slot and `last` start with a value, since otherwise the checks below would pass
    // even if the poll did nothing.
    ASSERT_TRUE(status.lock([](RigStatus& held) {
                          held.reading = RigReading{"USB", std::nullopt, 1};
                      })
                    .has_value());
    std::optional<std::uint64_t> last = 1;
    EXPECT_TRUE(poll_rig_frequency(script, status, last));
    EXPECT_EQ(last, std::nullopt);
    EXPECT_EQ(status.lock([](RigStatus& held) { return held.reading; }).value(), std::nullopt);
}

// "receive-mode" and "receive_mode" both become receive_mode. The hyphen sorts before the
// underscore in ASCII, so the value "b" is stored last and wins.
TEST(RigScript, TurnsHyphensIntoUnderscoresAndKeepsTheLaterSortingKey) {
    const auto plan = std::make_shared<const BandPlan>(BandPlan{
        Band{"x",
             1,
             2,
             {{"amp-on", true}, {"receive-mode", std::string("a")}, {"receive_mode", std::string("b")}}}});
    RigScript script = load_or_fail(
        "return { change_band = function(ctx, band) assert(band.amp_on == true and band.receive_mode == 'b') "
        "end }",
        {}, plan);
    EXPECT_EQ(call_error(script, RigFunction::ChangeBand, std::nullopt, &plan->front()), "ok");
}

TEST(RigScript, ConnectsPortsInNameOrderAndStopsAtTheFirstFailure) {
    // Made before `gone` and alive beside it, so the two have different addresses and `b` cannot
    // be the one answering at the address `gone` gives up.
    FakeRigctld b({});
    std::string unreachable;
    {
        // Lives just long enough to yield an address; once it is destroyed, connecting there is
        // refused.
        FakeRigctld gone({});
        unreachable = gone.address();
    }
    const auto loaded =
        load_rig_script("return {}", {{"a", unreachable}, {"b", b.address()}}, built_in_plan());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(),
              RigScriptError::port_failure("a", RigPortError::connect(unreachable, "Connection refused")));
    // Port "a" comes first by name and fails, so loading ends before "b" is tried.
    EXPECT_FALSE(b.was_connected());
}

// The eight replies match the eight commands expected at the end, so a command more or less would
// shift the replies after it. Changing the band takes two commands, frequency and then mode, and
// so does the poll, while setting a frequency takes one and leaves the mode alone.
TEST(RigScript, BuiltInScriptDrivesTheRigPort) {
    FakeRigctld fake({{"ChkVFO: 0\n"},
                      {"set_ptt: 1\nRPRT 0\n"},
                      {"set_ptt: 0\nRPRT 0\n"},
                      {"set_freq: 7178000\nRPRT 0\n"},
                      {"set_mode: LSB 3000\nRPRT 0\n"},
                      {"set_freq: 14230000\nRPRT 0\n"},
                      {"get_freq:\nFrequency: 14230000\nRPRT 0\n"},
                      {"get_mode:\nMode: USB\nPassband: 3000\nRPRT 0\n"}});
    {
        RigScript script = load_or_fail(BUILT_IN_RIG_SCRIPT, {{"rig", fake.address()}});
        // Succeeds without sending: in the commands checked below, `T 1` follows directly on the
        // check made when connecting.
        EXPECT_EQ(call_error(script, RigFunction::Open), "ok");
        EXPECT_EQ(call_error(script, RigFunction::Transmit), "ok");
        EXPECT_EQ(call_error(script, RigFunction::Receive), "ok");
        EXPECT_EQ(call_error(script, RigFunction::ChangeBand, std::nullopt, &built_in_band_plan()[1]), "ok");
        EXPECT_EQ(call_error(script, RigFunction::SetFrequency, std::nullopt, std::int64_t{14'230'000}),
                  "ok");
        base::Slot<RigStatus> status;
        std::optional<std::uint64_t> last;
        EXPECT_TRUE(poll_rig_frequency(script, status, last));
        EXPECT_EQ(status.lock([](RigStatus& held) { return held.reading; }).value(),
                  (RigReading{"USB", "20m", 14'230'000}));
        EXPECT_FALSE(script.ports_broken());
    }
    EXPECT_EQ(fake.received(),
              "+\\chk_vfo\n+T 1\n+T 0\n+F 7178000\n+M LSB 3000\n+F 14230000\n+\\get_freq\n+\\get_mode\n");
}

// A band without a target gets only the mode command, with 0 for the missing passband, and a band
// without a mode gets only the frequency. The target 1.5 makes the call fail with nothing sent,
// which is why two replies after the connection check are enough for three calls.
TEST(RigScript, BuiltInScriptSendsOnlyWhatTheBandHas) {
    const auto plan = std::make_shared<const BandPlan>(BandPlan{
        Band{"no target", 1, 2, {{"receive-mode", std::string("USB")}}},
        Band{"no mode", 1, 2, {{"target", std::int64_t{2}}}},
        Band{"fraction", 1, 2, {{"target", 1.5}}},
    });
    FakeRigctld fake({{"ChkVFO: 0\n"}, {"RPRT 0\n"}, {"RPRT 0\n"}});
    {
        RigScript script = load_or_fail(BUILT_IN_RIG_SCRIPT, {{"rig", fake.address()}}, plan);
        EXPECT_EQ(call_error(script, RigFunction::ChangeBand, std::nullopt, &(*plan)[0]), "ok");
        EXPECT_EQ(call_error(script, RigFunction::ChangeBand, std::nullopt, &(*plan)[1]), "ok");
        EXPECT_NE(call_error(script, RigFunction::ChangeBand, std::nullopt, &(*plan)[2]), "ok");
    }
    EXPECT_EQ(fake.received(), "+\\chk_vfo\n+M USB 0\n+F 2\n");
}

}  // namespace
}  // namespace tessaron::app
