/*
 * Pins the exact texts that to_string gives for rig port errors and rig script errors. Each test
 * walks a table that pairs an error, built through its named constructor or from its kind alone,
 * with the whole text expected.
 */
#include "values/rig_port_error.hpp"
#include "values/rig_script_error.hpp"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

TEST(RigPortError, DisplayTexts) {
    struct Case {
        RigPortError error;
        const char* text;
    };
    // Kinds that carry no detail are built from the kind alone and have a fixed text. The others
    // put their address, command, reason or status into it, as the refused command does with both
    // `\set_freq 7074000` and -11.
    const Case cases[] = {
        {RigPortError::bad_address("radio:99999"), "`radio:99999` is not an address rig control can reach"},
        {RigPortError::connect("127.0.0.1:4532", "Connection refused"),
         "rig control could not reach 127.0.0.1:4532: Connection refused"},
        {RigPortError::transport("connection timed out"),
         "the connection to rig control failed: connection timed out"},
        {{RigPortErrorKind::Closed}, "rigctld closed the connection"},
        {RigPortError::refused("\\set_freq 7074000", -11),
         "`\\set_freq 7074000` was refused by the rig with status -11"},
        {RigPortError::unreadable("\\get_freq"),
         "rigctld answered `\\get_freq` with nothing rig control could read"},
        {{RigPortErrorKind::NotOneLine}, "a rig command has to be one non-empty line"},
        {{RigPortErrorKind::NotOneCommand},
         "a rig command line has to hold one rigctld command with exactly its arguments"},
    };
    // The whole text is compared, so a change of wording or punctuation in to_string has to be
    // made here too.
    for (const Case& c : cases) {
        EXPECT_EQ(to_string(c.error), c.text);
    }
}

TEST(RigScriptError, DisplayTexts) {
    struct Case {
        RigScriptError error;
        const char* text;
    };
    // A port failure wraps the port error's own text: "rig port `a`: " is followed by exactly what
    // the connect error gives in the test above. A read failure starts with the full path, while
    // the script and call failures name just rigcontrol.lua.
    const Case cases[] = {
        {RigScriptError::read("/home/op/.config/tessaron/sstv/rigcontrol.lua",
                              "stream did not contain valid UTF-8"),
         "/home/op/.config/tessaron/sstv/rigcontrol.lua: stream did not contain valid UTF-8"},
        {RigScriptError::script("syntax error: [string \"rigcontrol.lua\"]:3: unexpected symbol"),
         "rigcontrol.lua: syntax error: [string \"rigcontrol.lua\"]:3: unexpected symbol"},
        {{RigScriptErrorKind::NotATable}, "rigcontrol.lua has to return a table of functions"},
        {RigScriptError::port_failure("a", RigPortError::connect("127.0.0.1:4532", "Connection refused")),
         "rig port `a`: rig control could not reach 127.0.0.1:4532: Connection refused"},
        {RigScriptError::call("poll_frequency", "must return both frequency and mode, or neither"),
         "rigcontrol.lua poll_frequency: must return both frequency and mode, or neither"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_string(c.error), c.text);
    }
}

}  // namespace
}  // namespace tessaron::app
