// Whether a command line holds exactly one rigctld command. rigctld reads a line as a stream of
// white-space separated words: a command, then as many words as that command takes, then the next
// command, so "T 1 F 7000000" keys and tunes, "fT 1" reads the frequency and keys, and a command
// short of its arguments takes the next line's words. Only a line whose words are one command
// and its arguments, no more and no fewer, can be answered by exactly one reply.
#pragma once

#include <string_view>

namespace tessaron::app {

// Whether `line` (one line, trimmed) is one command that rigctld knows, written as its one-byte
// short name or a backslash and its long name, followed by exactly the arguments it reads: in VFO
// mode a VFO first for the commands that take one, then the command's own. A "?" in place of the
// first own argument asks rigctld for the choices and ends the command there; a command that reads
// the rest of the line ("b", "w") takes any words after it. Control characters never pass.
bool is_one_rigctld_command(std::string_view line, bool vfo_mode);

}  // namespace tessaron::app
