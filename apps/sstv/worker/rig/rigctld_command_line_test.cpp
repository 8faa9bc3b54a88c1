/*
 * Checks both rigctld_command_line functions against tables of sample lines. The first table asks
 * whether a line is exactly one command, with and without VFO mode. The second asks what a line
 * may do to the transmitter. Rows share no state, so a new case is one more row in the table it
 * belongs to.
 */
#include "worker/rig/rigctld_command_line.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessaron::app {
namespace {

// The mode flag decides some rows alone: "T currVFO 1" is one command in VFO mode and one word too
// many without it, while "T 1" is complete without VFO mode and lacks its value with it.
TEST(RigctldCommandLine, TakesOneCommandWithExactlyItsArguments) {
    const struct {
        // A std::string, not a char pointer, so that the row with an embedded NUL keeps all of it:
        // 9 characters, the NUL and 3 more make the 13 given there.
        std::string line;
        bool vfo_mode;
        bool one;
    } cases[] = {
        {"T 1", false, true},
        {"\\set_ptt 1", false, true},
        {"f", false, true},
        {"\\get_freq", false, true},
        {"M USB 2400", false, true},
        {"M\tUSB\v2400", false, true},
        {"L RFPOWER 0.5", false, true},
        {"M ?", false, true},
        {"b CQ CQ DE JA1ABC", false, true},
        {"\\send_morse CQ", false, true},
        {"W FA; 3", false, true},
        {"1", false, true},
        {"T currVFO 1", true, true},
        {"\\get_freq currVFO", true, true},
        {"M currVFO ?", true, true},
        {"V VFOA", true, true},
        // More words than the command takes: the rest is a second command.
        {"T 1 F 7000000", false, false},
        {"F 7000000 T 1", false, false},
        {"M USB 2400 T 1 +\\get_freq", false, false},
        {"M ? T 1", false, false},
        {"T 1 1", false, false},
        {"T currVFO 1", false, false},
        // Fewer: rigctld takes the next line's words.
        {"T", false, false},
        {"M USB", false, false},
        {"T 1", true, false},
        // One word holding two commands, or no command rigctld knows.
        {"fT 1", false, false},
        {"F7000000", false, false},
        {"\\foo T 1", false, false},
        {"\\get_freqT", false, false},
        {"+T 1", false, false},
        {"q", false, false},
        {"5", false, false},
        {"b", false, false},
        // Control characters.
        {std::string("F 7000000\0T 1", 13), false, false},
        {"T 1\x1b", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        // EXPECT lets the loop go on after a failure, so one run reports each failing row by its
        // line and mode.
        EXPECT_EQ(is_one_rigctld_command(c.line, c.vfo_mode), c.one)
            << c.line << (c.vfo_mode ? " (VFO mode)" : "");
    }
}

// The value counts as a number, not as text: "00" and "+0" release like "0", while "01" keys. A
// value that is no number, such as "on", counts as keying. A set_ptt with no value, or with "?",
// has no effect.
TEST(RigctldCommandLine, TellsWhatALineMayDoToTheTransmitter) {
    const struct {
        std::string line;
        PttEffect effect;
    } cases[] = {
        {"T 1", PttEffect::Keys},
        {"T 2", PttEffect::Keys},
        {"T 3", PttEffect::Keys},
        {"T 01", PttEffect::Keys},
        {"T -1", PttEffect::Keys},
        {"T on", PttEffect::Keys},
        {"T1", PttEffect::Keys},
        {"\\set_ptt 1", PttEffect::Keys},
        {"+T 1", PttEffect::Keys},
        {";\\set_ptt 1", PttEffect::Keys},
        {"T currVFO 1", PttEffect::Keys},
        {"\\set_ptt VFOA 2", PttEffect::Keys},
        {"b CQ", PttEffect::Keys},
        {"\\send_voice_mem 1", PttEffect::Keys},
        {"w TX1;", PttEffect::Keys},
        {"\\send_raw icom 0xfe", PttEffect::Keys},
        {"T 0", PttEffect::Releases},
        {"T 00", PttEffect::Releases},
        {"T +0", PttEffect::Releases},
        {"T currVFO 0", PttEffect::Releases},
        {"\\set_ptt 0", PttEffect::Releases},
        {"T0", PttEffect::Releases},
        {"T ?", PttEffect::None},
        {"T", PttEffect::None},
        {"t", PttEffect::None},
        {"\\get_ptt", PttEffect::None},
        {"F 14074000", PttEffect::None},
        {"M USB 2400", PttEffect::None},
        {"", PttEffect::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ptt_effect(c.line), c.effect) << c.line;
    }
}

}  // namespace
}  // namespace tessaron::app
