// Test support: a second client of a rigctld, as another program on the station would be, that
// reads the PTT, the frequency and the mode the rig shows.
#pragma once

#include "worker/rig/rigctld_connection.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaron::app::testing {

class RigObserver {
  public:
    explicit RigObserver(const std::string& address) : m_connection(*open_rigctld(address)) {}
    std::optional<std::uint64_t> ptt() { return number("t"); }
    std::optional<std::uint64_t> frequency() { return number("\\get_freq"); }
    std::string mode() { return rigctld_get_mode(m_connection).value_or(""); }

  private:
    std::optional<std::uint64_t> number(const char* command) {
        const auto lines = rigctld_transact(m_connection, command);
        return lines ? first_number(*lines) : std::nullopt;
    }
    RigctldConnection m_connection;
};

}  // namespace tessaron::app::testing
