// The failures of talking to rigctld: connecting, the line protocol and the port object's checks,
// each with its display text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tessaron::app {

enum class RigPortErrorKind : std::uint8_t {
    Address,        // address
    Connect,        // address, detail
    Transport,      // detail
    Closed,         //
    Refused,        // command, code
    Unreadable,     // command
    NotOneLine,     //
    NotOneCommand,  //
};

struct RigPortError {
    RigPortErrorKind kind = RigPortErrorKind::Closed;
    std::string address{};  // as written in the settings
    std::string detail{};   // the system's text for an I/O failure
    std::string command{};  // as sent, without the "+" and the line feed
    std::int32_t code = 0;

    static RigPortError bad_address(std::string address) {
        return {RigPortErrorKind::Address, std::move(address), {}, {}, 0};
    }
    static RigPortError connect(std::string address, std::string detail) {
        return {RigPortErrorKind::Connect, std::move(address), std::move(detail), {}, 0};
    }
    static RigPortError transport(std::string detail) {
        return {RigPortErrorKind::Transport, {}, std::move(detail), {}, 0};
    }
    static RigPortError refused(std::string command, std::int32_t code) {
        return {RigPortErrorKind::Refused, {}, {}, std::move(command), code};
    }
    static RigPortError unreadable(std::string command) {
        return {RigPortErrorKind::Unreadable, {}, {}, std::move(command), 0};
    }

    friend bool operator==(const RigPortError&, const RigPortError&) = default;
};

std::string to_string(const RigPortError& error);

}  // namespace tessaron::app
