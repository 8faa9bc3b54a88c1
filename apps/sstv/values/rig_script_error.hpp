// The failures of the rig-control script host: reading and loading the script, its ports, and
// calling its functions, each with its display text.
#pragma once

#include "values/rig_port_error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tessaron::app {

enum class RigScriptErrorKind : std::uint8_t {
    Read,       // path, detail
    Script,     // detail: the rendered Lua error
    NotATable,  //
    Port,       // port, port_error
    Call,       // function, detail
};

struct RigScriptError {
    RigScriptErrorKind kind = RigScriptErrorKind::NotATable;
    std::string path{};      // the script file, as displayed
    std::string detail{};    // the I/O error's or the Lua error's text
    std::string port{};      // the port's name in the settings
    std::string function{};  // one of the script's seven function names
    std::optional<RigPortError> port_error{};

    static RigScriptError read(std::string path, std::string detail) {
        return {RigScriptErrorKind::Read, std::move(path), std::move(detail), {}, {}, std::nullopt};
    }
    static RigScriptError script(std::string detail) {
        return {RigScriptErrorKind::Script, {}, std::move(detail), {}, {}, std::nullopt};
    }
    static RigScriptError port_failure(std::string port, RigPortError error) {
        return {RigScriptErrorKind::Port, {}, {}, std::move(port), {}, std::move(error)};
    }
    static RigScriptError call(std::string function, std::string detail) {
        return {RigScriptErrorKind::Call, {}, std::move(detail), {}, std::move(function), std::nullopt};
    }

    friend bool operator==(const RigScriptError&, const RigScriptError&) = default;
};

std::string to_string(const RigScriptError& error);

}  // namespace tessaron::app
