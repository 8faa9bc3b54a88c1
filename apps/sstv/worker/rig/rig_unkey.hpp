// Releasing the transmitter without the script: "T 0" on a fresh connection to every rigctld of
// [rig.ports], for a worker that ends while the rig may still be keyed (a failed unkey, a broken
// connection after keying, a script it gave up on, a script that keyed it outside a transmission).
// Rig worker thread.
#pragma once

#include "worker/rig/rigctld_connection.hpp"

#include <map>
#include <string>

namespace tessaron::app {

// Connects to each port in name order and sends "T 0" ("T currVFO 0" in VFO mode); each outcome
// is logged. Nothing is reported back: the worker's own failure is what the status shows.
void unkey_on_fresh_connections(const std::map<std::string, std::string>& ports,
                                RigctldTimeouts timeouts = {});

}  // namespace tessaron::app
