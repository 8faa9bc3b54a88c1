// Starting and stopping a picture transmission or a tuning tone, as the TX and tone buttons do:
// the output stream opened without playing, the rig keyed, the worker thread started; and the
// stop that tears the same down. The pump takes a started transmission on from here. UI thread.
#pragma once

#include "app/transmit_preconditions.hpp"
#include "worker/transmit/transmit_worker.hpp"

#include <optional>
#include <string_view>

namespace tessaron::app {

class App;

// The FSK ID a TX press sends: none when `send_fskid` is off or the call sign breaks the rule;
// with contest on, the QSO number upper-cased without anything below '0' as the extension when
// that leaves 1 to 8 bytes from 0x30 to 0x5F.
std::optional<FskIdChoice> transmit_fskid(bool send_fskid, bool contest, std::string_view callsign,
                                          std::string_view qso_number);

// The parts of the App that decide whether TX and the tone may start.
TransmitView transmit_view(const App& app);

// Whether a picture is being sent (phase 1 to 3, no tone) or a tone runs.
bool picture_being_sent(const App& app);
bool tone_running(const App& app);

// The reason the tone cannot start, or none.
std::optional<std::string> tone_blocker(const App& app);

// Starts a picture transmission of the current frame; a blocker's reason or a failure to open the
// stream goes to `last_error` instead.
void start_transmission(App& app);

// Starts the 1,750 Hz tone, which the pump ends after 30 s; refused as start_transmission is.
void start_tone(App& app);

// Stops the picture or tone under way: stream closed, worker joined, rig unkeyed, phase 5 and a
// held compose request sent. `last_error` and the copied failure stay.
void stop_transmission(App& app);

}  // namespace tessaron::app
