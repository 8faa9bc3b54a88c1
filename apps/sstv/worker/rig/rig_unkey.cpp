/*
 * Opens a new connection for each port in turn, sends a release over it and logs the outcome,
 * sharing no state with the script's own connections.
 */
#include "worker/rig/rig_unkey.hpp"

#include "process/log.hpp"
#include "worker/rig/rigctld_connection.hpp"

#include <fmt/format.h>

namespace tessaron::app {

void unkey_on_fresh_connections(const std::map<std::string, std::string>& ports, RigctldTimeouts timeouts) {
    for (const auto& [name, address] : ports) {
        auto connection = open_rigctld(address, timeouts);
        // A failed open becomes this result's error, so it and a failed transaction share the one
        // log branch below.
        std::expected<std::vector<std::string>, RigPortError> released =
            connection ? rigctld_transact(*connection, connection->vfo_mode() ? "T currVFO 0" : "T 0")
                       : std::unexpected(std::move(connection.error()));
        if (released) {
            write_log(fmt::format("rig port `{}`: released the transmitter on a fresh connection", name));
        } else {
            // The loop goes on after a failure, so one unreachable port does not keep later ones
            // from being tried.
            write_log(
                fmt::format("rig port `{}`: could not release the transmitter on a fresh connection: {}",
                            name, to_string(released.error())));
        }
    }
}

}  // namespace tessaron::app
