// Following a transmission or tone from its start to its end, once per frame: the worker's status
// copied, playback started once the audio is buffered and the radio keyed, completion and every
// failure detected (a lost output device and a sound server that stopped taking samples among
// them), a tone ended at its deadline, and reception held meanwhile. UI thread.
#pragma once

#include "worker/transmit/transmit_status.hpp"

namespace tessaron::app {

class App;

// Closes the stream, stops and joins the worker, unkeys the rig when keyed, sets `phase` and sends
// a compose request that was held back.
void end_transmission(App& app, TransmitPhase phase);

// The tone deadline, the status copy and the playback decisions of this frame.
void follow_transmission(App& app);

// Holds reception while a transmission or tone is under way; writes the receiver's flag only
// when the wanted value changes.
void hold_reception_while_sending(App& app);

}  // namespace tessaron::app
