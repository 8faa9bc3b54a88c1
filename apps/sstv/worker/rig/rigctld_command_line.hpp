// Whether a command line holds exactly one rigctld command. rigctld reads a line as a stream of
// white-space separated words: a command, then as many words as that command takes, then the next
// command, so "T 1 F 7000000" keys and tunes, "fT 1" reads the frequency and keys, and a command
// short of its arguments takes the next line's words. Only a line whose words are one command
// and its arguments, no more and no fewer, can be answered by exactly one reply.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessaron::app {

// What a command line may do to the transmitter once rigctld has run it.
enum class PttEffect : std::uint8_t {
    None,      // leaves it as it is
    Keys,      // may key it: set_ptt with anything but 0, morse, a voice memory, a raw rig command
    Releases,  // set_ptt 0
};

// Whether `line` (one line, trimmed) is one command that rigctld knows, written as its one-byte
// short name or a backslash and its long name, followed by exactly the arguments it reads: in VFO
// mode a VFO first for the commands that take one, then the command's own. A "?" in place of the
// first own argument asks rigctld for the choices and ends the command there; a command that reads
// the rest of the line ("b", "w") takes any words after it. Control characters never pass.
bool is_one_rigctld_command(std::string_view line, bool vfo_mode);

// What `line` may do to the transmitter, read as rigctld reads it: after any extended-form
// markers, the short name "T" (with or without a blank before its value) or "\set_ptt", with or
// without a VFO; its last word is the value, which releases only when it reads as the number 0
// (as "0", "+0" or "00"). A line that is no set_ptt but can make the rig send (morse, a voice
// memory, a raw command for the rig) counts as keying too.
PttEffect ptt_effect(std::string_view line);

}  // namespace tessaron::app
