/*
 * Words a rig control failure as one English line. The kind decides which of the error's other
 * fields are read: the address, the detail, the command or the status code, and the remaining
 * kinds have a fixed sentence.
 */
#include "values/rig_port_error.hpp"

namespace tessaron::app {

std::string to_string(const RigPortError& error) {
    switch (error.kind) {
        case RigPortErrorKind::Address:
            return "`" + error.address + "` is not an address rig control can reach";
        case RigPortErrorKind::Connect:
            return "rig control could not reach " + error.address + ": " + error.detail;
        case RigPortErrorKind::Transport:
            return "the connection to rig control failed: " + error.detail;
        case RigPortErrorKind::Closed:
            return "rigctld closed the connection";
        case RigPortErrorKind::Refused:
            return "`" + error.command + "` was refused by the rig with status " + std::to_string(error.code);
        case RigPortErrorKind::Unreadable:
            return "rigctld answered `" + error.command + "` with nothing rig control could read";
        case RigPortErrorKind::NotOneLine:
            return "a rig command has to be one non-empty line";
        case RigPortErrorKind::NotOneCommand:
            return "a rig command line has to hold one rigctld command with exactly its arguments";
    }
    // Reached only by a value that no case names. With no default in the switch, compilers can
    // warn about an enumerator left out.
    return "rig control failure";
}

}  // namespace tessaron::app
